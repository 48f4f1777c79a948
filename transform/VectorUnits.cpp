/*
 * The processor is queried on first use and the answer kept, so every later check compares against
 * that one stored value.
 */
#include "transform/VectorUnits.h"

namespace {

VectorUnits AskTheProcessor()
{
#if defined(__x86_64__)
    // The processor's own report, which also tells whether the system saves
    // the wide registers.
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq")
        && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("fma"))
        return VectorUnits::Avx512;
    // A processor with AVX-512F but without AVX512BW, say, lands here and still gets Avx2 if it
    // has FMA.
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
        return VectorUnits::Avx2;
#elif defined(__aarch64__)
    return VectorUnits::AdvancedSimd;
#endif
    return VectorUnits::Baseline;
}

} // namespace

VectorUnits Processor_VectorUnits()
{
    // C++ initialises a local static once even when threads race here.
    static const VectorUnits widest = AskTheProcessor();
    return widest;
}

bool Processor_Runs(VectorUnits units)
{
    const VectorUnits widest = Processor_VectorUnits();
    switch (units) {
    case VectorUnits::Baseline:
        return true;
    case VectorUnits::Avx2:
        // An ordered comparison such as widest >= units would wrongly let AdvancedSimd, the
        // highest enumerator, run AVX2 kernels.
        return widest == VectorUnits::Avx2 || widest == VectorUnits::Avx512;
    case VectorUnits::Avx512:
        return widest == VectorUnits::Avx512;
    case VectorUnits::AdvancedSimd:
        return widest == VectorUnits::AdvancedSimd;
    }
    return false;
}
