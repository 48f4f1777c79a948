#pragma once
// The vector units this processor offers the engine's kernels that are
// chosen at run time. Such a kernel is allowed only where its results are
// proven and tested identical to the plain code's (see the build rule in the
// top CMakeLists.txt).

// Baseline: no unit beyond the plain instruction set of x86-64.
// AdvancedSimd: 64-bit Arm's vector unit, part of every AArch64 processor
// (so it needs no run-time check: an AArch64 build always has it).
enum class VectorUnits { Baseline, Avx2, Avx512, AdvancedSimd };

// The widest units this processor runs and its system saves the registers
// of, asked once: AVX2 with FMA, or AVX-512 F, VL, DQ and BW with FMA, on
// x86-64; Advanced SIMD on AArch64.
VectorUnits Processor_VectorUnits();

// True when this processor runs kernels built for `units`.
bool Processor_Runs(VectorUnits units);
