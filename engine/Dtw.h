#pragma once
// Dynamic time warping of two feature matrices.

#include "Records.h"

// Euclidean distance over the first min(dim_a, dim_b) coefficients.
float DTW_DistEuclidian(const float* a, const float* b, unsigned long dim_a, unsigned long dim_b);

// Normalised DTW distance (vertical/diagonal/horizontal steps weigh 1/2/1,
// divided by rows + cols); the longer sequence lies along the rows. Always a
// distance: NaN only for two empty sequences, or when not even two rows of
// the cost matrix can be obtained.
float DTW_Compare(const s_wVector* first, const s_wVector* second);
