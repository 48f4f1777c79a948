#pragma once
// The vector units this processor offers the engine's kernels that are
// chosen at run time. Such a kernel is allowed only where its results are
// proven and tested identical to the plain code's (see the build rule in the
// top CMakeLists.txt).

enum class VectorUnits { Baseline, Avx2, Avx512 };

// The widest units this processor runs and its system saves the registers
// of, asked once: AVX2 with FMA, or AVX-512 F, VL, DQ and BW with FMA.
VectorUnits Processor_VectorUnits();

// True when this processor runs kernels built for `units`.
bool Processor_Runs(VectorUnits units);
