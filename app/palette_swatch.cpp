/*
 * Renders a palette as a horizontal strip of entries 1 to 255, and draws that strip at the right
 * end of list rows, narrowing the item's text to leave room.
 */
#include "palette_swatch.h"

#include <QPainter>

namespace {

constexpr int kGap = 3;

} // namespace

QImage PaletteSwatch(const fluxel::Palette& palette, int width, int height)
{
    QImage swatch(width, height, QImage::Format_RGB32);
    for (int x = 0; x < width; ++x) {
        // Maps x from 0 to width-1 onto entries 1 to 255 with rounding: for width 48, x=0 gives 1,
        // x=47 gives 255, and x=24 gives 1+(6096+23)/47=131. The max keeps width 1 from dividing
        // by zero.
        const int entry = 1 + (x * 254 + (width - 1) / 2) / std::max(1, width - 1);
        const QRgb colour = qRgb(palette[std::size_t(3 * entry)], palette[std::size_t(3 * entry + 1)],
                                 palette[std::size_t(3 * entry + 2)]);
        for (int y = 0; y < height; ++y)
            swatch.setPixel(x, y, colour);
    }
    return swatch;
}

void PaletteSwatchDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QImage swatch = index.data(SwatchRole).value<QImage>();
    QStyleOptionViewItem name = option;
    if (!swatch.isNull())
        name.rect.setRight(option.rect.right() - SwatchWidth - 2 * kGap);
    QStyledItemDelegate::paint(painter, name, index);
    if (!swatch.isNull())
        painter->drawImage(QRect(option.rect.right() - SwatchWidth - kGap, option.rect.top() + 2, SwatchWidth,
                                 std::max(1, option.rect.height() - 4)),
                           swatch);
}

QSize PaletteSwatchDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem name = option;
    initStyleOption(&name, index);
    const QSize designed = QStyledItemDelegate::sizeHint(option, index);
    // The width is the text's advance plus the swatch and four gaps; the height comes from the
    // default hint.
    return {name.fontMetrics.horizontalAdvance(name.text) + 4 * kGap + SwatchWidth, designed.height()};
}

// The rows show the strip, not the closed box's small swatch.
void PaletteSwatchDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    option->features &= ~QStyleOptionViewItem::HasDecoration;
    option->icon = {};
}
