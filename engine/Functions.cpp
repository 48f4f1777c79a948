#include "engine/Functions.h"

#include <cmath>

// Every value is stored in single precision; each expression is carried in
// double (explicit casts: the float overloads of log10/pow/cos would change
// the feature bits).

float FrequencyToMel(float f)
{
    return static_cast<float>(2595.037 * std::log10(1.0 + static_cast<double>(f) / 700.0));
}

float MelToFrequency(float m)
{
    const double exponent = static_cast<double>(m) / 2595.037;
    return static_cast<float>(700.0 * (std::pow(10.0, exponent) - 1.0));
}

float WindowPonder(unsigned long a, unsigned long b)
{
    const float fa = static_cast<float>(a);
    const float fb = static_cast<float>(b);
    const double angle = 6.283185307179586 * static_cast<double>(fa) / static_cast<double>(fb);
    return static_cast<float>(0.54 - 0.46 * std::cos(angle));
}
