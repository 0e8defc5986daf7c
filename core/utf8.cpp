/*
 * Checks and escapes UTF-8: SequenceLength sorts a lead byte by the length it starts,
 * Utf8SequenceAt decodes the sequence there and rejects overlong, surrogate and out-of-range
 * forms, and IsUtf8 and EscapedText both step through text by the lengths it returns.
 */
#include "utf8.h"

#include <cstdint>

namespace fluxel {

namespace {

// The bytes of the sequence a lead byte starts; 0 for a byte that starts
// none (continuation bytes, and leads of overlong or too large forms).
std::size_t SequenceLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    // 0xC0 and 0xC1 are left out, as every two-byte sequence they start encodes a value below
    // 0x80.
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

} // namespace

std::size_t Utf8SequenceAt(std::string_view text, std::size_t at)
{
    static constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = SequenceLength(lead);
    // at must be below text.size(), since text[at] is read before this test; with that, the
    // subtraction cannot wrap.
    if (length == 0 || text.size() - at < length)
        return 0;
    // Keeps the lead's payload bits: for length 3, 0xFF >> 4 is 0x0F, its low four bits.
    std::uint32_t codePoint = length == 1 ? lead : lead & (0xFF >> (length + 1));
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[at + k]);
        if ((next & 0xC0) != 0x80)
            return 0;
        codePoint = codePoint << 6 | (next & 0x3F);
    }
    // Catches overlong forms the lead test lets through: E0 80 80 decodes to 0, below 0x800.
    if (codePoint < kSmallest[length] || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return 0;
    return length;
}

bool IsUtf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = Utf8SequenceAt(text, i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

std::string EscapedText(std::string_view text)
{
    static constexpr char kHexDigits[] = "0123456789abcdef";
    std::string escaped;
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const std::size_t length = Utf8SequenceAt(text, i);
        // A bad byte is escaped alone and the scan resumes at the next byte, so each byte of a
        // cut-short sequence becomes its own \xNN.
        if (length == 0 || (byte < ' ' && byte != '\t') || byte == 0x7F) {
            escaped += {'\\', 'x', kHexDigits[byte >> 4], kHexDigits[byte & 15]};
            ++i;
            continue;
        }
        // Doubled so that a literal \x41 in the text stays apart from an escape.
        if (byte == '\\')
            escaped += '\\';
        escaped.append(text.substr(i, length));
        i += length;
    }
    return escaped;
}

} // namespace fluxel
