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

std::int64_t DetectTargets()
{
    // The fallbacks run anywhere.
    std::int64_t targets = HWY_SCALAR | HWY_EMU128;
#if defined(__x86_64__) || defined(__i386__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    const bool f16c = __get_cpuid(1, &eax, &ebx, &ecx, &edx) && (ecx & bit_F16C) != 0;
    const bool ssse3 = __builtin_cpu_supports("sse2") && __builtin_cpu_supports("ssse3");
    const bool sse4 = ssse3 && __builtin_cpu_supports("sse4.1") && __builtin_cpu_supports("sse4.2") &&
                      __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("aes");
    const bool avx2 = sse4 && __builtin_cpu_supports("avx") && __builtin_cpu_supports("avx2") &&
                      __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
                      __builtin_cpu_supports("fma") && f16c;
    const bool avx3 = avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
                      __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512bw");
    targets |= (ssse3 ? HWY_SSSE3 : 0) | (sse4 ? HWY_SSE4 : 0) | (avx2 ? HWY_AVX2 : 0) | (avx3 ? HWY_AVX3 : 0);
#elif defined(__aarch64__) && defined(__linux__)
    targets |= HWY_NEON;
    if (getauxval(AT_HWCAP) & HWCAP_SVE)
        targets |= HWY_SVE;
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
