// The two functions of Highway's run-time library that the row kernels'
// dispatch calls, for the programs: loading libhwy costs each process some
// 6 ms, spent calibrating a benchmark timer the programs never use. The
// tests link libhwy itself, whose SetSupportedTargetsForTest forces each
// target in turn; listed before this library, it leaves this one unused.
//
// A target is supported where the processor (and the system, for the
// vector registers' state) has every instruction set Highway compiles it
// for.

#include <hwy/targets.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#elif defined(__aarch64__) && defined(__linux__)
#include <asm/hwcap.h>
#include <sys/auxv.h>
#endif

namespace hwy {

namespace {

#if defined(__x86_64__) || defined(__i386__)
// A feature bit the compiler's __builtin_cpu_supports does not name in
// every version: leaf and subleaf of CPUID, then its ECX (or EAX) bit.
enum class Register { Eax, Ecx };
bool CpuidBit(unsigned leaf, unsigned subleaf, Register in, unsigned bit)
{
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid_count(leaf, subleaf, &eax, &ebx, &ecx, &edx))
        return false;
    return ((in == Register::Eax ? eax : ecx) & bit) != 0;
}
#endif

std::int64_t DetectTargets()
{
    // The fallbacks run anywhere.
    std::int64_t targets = HWY_SCALAR | HWY_EMU128;
#if defined(__x86_64__) || defined(__i386__)
    const bool f16c = CpuidBit(1, 0, Register::Ecx, 1u << 29);
    const bool ssse3 = __builtin_cpu_supports("sse2") && __builtin_cpu_supports("ssse3");
    const bool sse4 = ssse3 && __builtin_cpu_supports("sse4.1") && __builtin_cpu_supports("sse4.2") &&
                      __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("aes");
    const bool avx2 = sse4 && __builtin_cpu_supports("avx") && __builtin_cpu_supports("avx2") &&
                      __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
                      __builtin_cpu_supports("fma") && f16c;
    const bool avx3 = avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
                      __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512bw");
    const bool avx3WithByteOperations =
        avx3 && __builtin_cpu_supports("vpclmulqdq") && __builtin_cpu_supports("avx512vbmi") &&
        __builtin_cpu_supports("avx512vbmi2") && CpuidBit(7, 0, Register::Ecx, 1u << 9) /* VAES */ &&
        CpuidBit(7, 1, Register::Eax, 1u << 4) /* AVX-VNNI */ &&
        __builtin_cpu_supports("avx512bitalg") && __builtin_cpu_supports("avx512vpopcntdq");
    targets |= (ssse3 ? HWY_SSSE3 : 0) | (sse4 ? HWY_SSE4 : 0) | (avx2 ? HWY_AVX2 : 0) | (avx3 ? HWY_AVX3 : 0) |
               (avx3WithByteOperations ? HWY_AVX3_DL : 0);
#elif defined(__aarch64__) && defined(__linux__)
    // The targets for one vector length alone (SVE_256, SVE2_128) are left
    // to the general ones.
    targets |= HWY_NEON;
    if (getauxval(AT_HWCAP) & HWCAP_SVE)
        targets |= HWY_SVE;
    if (getauxval(AT_HWCAP2) & HWCAP2_SVE2)
        targets |= HWY_SVE2;
#else
    targets |= HWY_STATIC_TARGET;
#endif
    return targets;
}

} // namespace

std::int64_t SupportedTargets()
{
    static const std::int64_t targets = DetectTargets();
    return targets;
}

ChosenTarget& GetChosenTarget()
{
    static ChosenTarget chosen;
    return chosen;
}

} // namespace hwy
