// The run-time half of Highway's dispatch: which of its targets this
// processor runs, and the one chosen; and where its checks end the program. Highway's shared library provides
// these too, but loading it measures its timer for some 5 ms, which
// doubled a 600x588 picture's whole fluxel-render run; its headers do the
// rest.
#include <hwy/targets.h>

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#if HWY_ARCH_X86_64
#include <cpuid.h>
#elif HWY_ARCH_ARM_A64 && defined(__linux__)
#include <asm/hwcap.h>
#include <sys/auxv.h>
#endif

namespace hwy {

namespace {

std::atomic<std::int64_t> targetsForTest{0};

#if HWY_ARCH_X86_64
// A bit of ECX for a CPUID leaf (subleaf 0), for the features that not
// every compiler's __builtin_cpu_supports names.
bool CpuidEcxBit(unsigned leaf, unsigned bit)
{
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    return __get_cpuid_count(leaf, 0, &eax, &ebx, &ecx, &edx) && (ecx >> bit & 1) != 0;
}
#endif

// Each target needs the instruction sets its code is compiled for (its
// HWY_TARGET_STR); the processor's checks include the system's support
// for the wider registers. For AVX-512 with byte permutes, AVX-512's VNNI
// stands in for the VEX-coded AVX-VNNI of its list: the target is made for
// Ice Lake, which lacks it (as Zen 4 does), and no kernel here uses either.
std::int64_t DetectTargets()
{
    std::int64_t targets = HWY_STATIC_TARGET | HWY_SCALAR | HWY_EMU128;
#if HWY_ARCH_X86_64
    __builtin_cpu_init();
    const bool ssse3 = __builtin_cpu_supports("ssse3");
    const bool sse4 = ssse3 && __builtin_cpu_supports("sse4.1") && __builtin_cpu_supports("sse4.2") &&
                      __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("aes");
    // (F16C and VAES use the registers whose support AVX and AVX-512 check.)
    const bool avx2 = sse4 && __builtin_cpu_supports("avx") && __builtin_cpu_supports("avx2") &&
                      __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
                      __builtin_cpu_supports("fma") && CpuidEcxBit(1, 29);
    const bool avx3 = avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
                      __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512bw");
    const bool avx3dl = avx3 && __builtin_cpu_supports("vpclmulqdq") && __builtin_cpu_supports("avx512vbmi") &&
                        __builtin_cpu_supports("avx512vbmi2") && CpuidEcxBit(7, 9) &&
                        __builtin_cpu_supports("avx512vnni") && __builtin_cpu_supports("avx512bitalg") &&
                        __builtin_cpu_supports("avx512vpopcntdq");
    targets |= (ssse3 ? HWY_SSSE3 : 0) | (sse4 ? HWY_SSE4 : 0) | (avx2 ? HWY_AVX2 : 0) | (avx3 ? HWY_AVX3 : 0) |
               (avx3dl ? HWY_AVX3_DL : 0);
#elif HWY_ARCH_ARM_A64 && defined(__linux__)
    // NEON is the baseline. The targets for one vector length alone
    // (SVE_256, SVE2_128) are left to the general ones.
    if (getauxval(AT_HWCAP) & HWCAP_SVE)
        targets |= HWY_SVE;
    if (getauxval(AT_HWCAP2) & HWCAP2_SVE2)
        targets |= HWY_SVE2;
#endif
    return targets;
}

} // namespace

std::int64_t SupportedTargets()
{
    if (const std::int64_t forTest = targetsForTest; forTest != 0)
        return forTest;
    static const std::int64_t detected = DetectTargets();
    return detected;
}

void SetSupportedTargetsForTest(std::int64_t targets)
{
    targetsForTest = targets;
    // The next dispatch chooses again.
    GetChosenTarget().DeInit();
}

ChosenTarget& GetChosenTarget()
{
    static ChosenTarget chosen;
    return chosen;
}

// Where Highway's own checks fail: they are compiled in with the
// sanitizers (an index of a lane's table look-up out of range, say).
void Abort(const char* file, int line, const char* format, ...)
{
    std::fprintf(stderr, "Abort at %s:%d: ", file, line);
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
    std::fputc('\n', stderr);
    std::abort();
}

} // namespace hwy
