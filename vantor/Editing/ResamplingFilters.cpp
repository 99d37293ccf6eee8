// The sixteen kernels. Every formula is evaluated exactly as written, in plain double precision
// and left to right (t^2 is t*t, t^3 is (t*t)*t): a different order changes output bytes.
#include "Editing/ImageResampling.h"

#include <cmath>

namespace Vantor
{

namespace
{
const double Pi = 3.141592653589793;
const double TwoPi = 6.283185307179586;

// pi*u is formed once and serves both as the sine's argument and as the divisor.
double Sinc(double u)
{
    // Returns exactly 1 when pi*u is zero, which avoids 0/0 at the centre. Every other argument
    // takes sin(pi*u)/(pi*u) with the same product in both places.
    const double PiU = Pi * u;
    if (PiU == 0.0)
        return 1.0;
    return std::sin(PiU) / PiU;
}
} // namespace

// Evaluates 2t^3 - 3t^2 + 1 as t^2*(2t - 3) + 1. For example, t = 0 gives 1, and t = 0.5 gives
// 0.25*(-2) + 1 = 0.5. At t = 1 it falls to the zero branch, which is also the polynomial's value
// there.
double ImHermiteFilter::Evaluate(double x)
{
    const double t = std::fabs(x);
    if (t < 1.0)
        return (t * t) * (2.0 * t - 3.0) + 1.0;
    return 0.0;
}

double ImBoxFilter::Evaluate(double x)
{
    const double t = std::fabs(x);
    // The test is inclusive, so x = -0.5 and x = 0.5 both return 1.
    if (t <= 0.5)
        return 1.0;
    return 0.0;
}

double ImTriangleFilter::Evaluate(double x)
{
    const double t = std::fabs(x);
    if (t < 1.0)
        return 1.0 - t;
    return 0.0;
}

double ImBellFilter::Evaluate(double x)
{
    const double t = std::fabs(x);
    if (t < 0.5)
        return 0.75 - t * t;
    // The pieces meet at t = 0.5, where 0.75 - 0.25 = 0.5 and 0.5*(-1)^2 = 0.5. At t = 1.5, u = 0
    // gives 0.
    if (t < 1.5)
    {
        const double u = t - 1.5;
        return 0.5 * (u * u);
    }
    return 0.0;
}

double ImGaussianFilter::Evaluate(double x)
{
    const double t = std::fabs(x);
    if (t < 3.0)
    {
        const double Exponent = -(t * t) * 0.5;
        // The division comes after exp. At t = 0 it gives 1/2.5066... ≈ 0.3989, and the tail is
        // cut to zero from t = 3.
        return std::exp(Exponent) / 2.5066282746310002;
    }
    return 0.0;
}

double ImQuadraticBSplineFilter::Evaluate(double x)
{
    const double t = std::fabs(x);
    if (t <= 0.5)
        return 0.75 - t * t;
    // This is Bell's 0.5*(t - 1.5)^2 expanded, so the two kernels may round differently. At t =
    // 1.5 it gives 1.125 - 2.25 + 1.125 = 0.
    if (t <= 1.5)
        return 0.5 * (t * t) - 1.5 * t + 1.125;
    return 0.0;
}

double ImCubicBSplineFilter::Evaluate(double x)
{
    const double t = std::fabs(x);
    // At t = 1 this gives 0.5 - 1 + 0.6667 = 0.1667, equal to the outer piece with u = 1.
    if (t < 1.0)
        return 0.5 * ((t * t) * t) - t * t + 0.6666666666666666;
    if (t < 2.0)
    {
        const double u = 2.0 - t;
        return ((u * u) * u) * 0.16666666666666666;
    }
    return 0.0;
}

double ImLanczos3Filter::Evaluate(double x)
{
    const double t = std::fabs(x);
    // t/3.0 is a true division, which can round differently from multiplying by a rounded third.
    if (t < 3.0)
        return Sinc(t) * Sinc(t / 3.0);
    return 0.0;
}

double ImLanczos8Filter::Evaluate(double x)
{
    const double t = std::fabs(x);
    // Multiplying by 0.125 equals dividing by 8 exactly for normal doubles, as both only change
    // the exponent.
    if (t < 8.0)
        return Sinc(t) * Sinc(t * 0.125);
    return 0.0;
}

double ImMitchellFilter::Evaluate(double x)
{
    const double t = std::fabs(x);
    const double t2 = t * t;
    const double t3 = t2 * t;
    // At t = 0 this gives 5.3333/6 ≈ 0.8889. At t = 1 both pieces give 0.3333/6 ≈ 0.0556.
    if (t < 1.0)
        return (7.0 * t3 - 12.0 * t2 + 5.333333333333333) / 6.0;
    if (t < 2.0)
        return (-2.3333333333333335 * t3 + 12.0 * t2 - 20.0 * t + 10.666666666666666) / 6.0;
    return 0.0;
}

double ImCosineFilter::Evaluate(double x)
{
    // fabs is not needed because cosine is even. At x = ±1, cos(±pi) = -1 gives 0.
    if (x >= -1.0 && x <= 1.0)
        return (std::cos(Pi * x) + 1.0) * 0.5;
    return 0.0;
}

double ImCatmullRomFilter::Evaluate(double x)
{
    const double t = std::fabs(x);
    const double t2 = t * t;
    const double t3 = t2 * t;
    if (t <= 1.0)
        return 1.5 * t3 - 2.5 * t2 + 1.0;
    if (t <= 2.0)
        return -0.5 * t3 + 2.5 * t2 - 4.0 * t + 2.0;
    return 0.0;
}

double ImQuadraticFilter::Evaluate(double x)
{
    const double t = std::fabs(x);
    const double t2 = t * t;
    if (t <= 0.5)
        return 1.0 - 2.0 * t2;
    if (t <= 1.5)
        return t2 - 2.5 * t + 1.5;
    return 0.0;
}

double ImCubicConvolutionFilter::Evaluate(double x)
{
    const double t = std::fabs(x);
    const double t2 = t * t;
    const double t3 = t2 * t;
    // Every join is zero. For example, t = 1 gives 1.3333 - 2.3333 + 1 = 0, and t = 3 gives 2.25 -
    // 6 + 5.25 - 1.5 = 0.
    if (t <= 1.0)
        return 1.3333333333333333 * t3 - 2.3333333333333335 * t2 + 1.0;
    if (t <= 2.0)
        return -0.5833333333333334 * t3 + 3.0 * t2 - 4.916666666666667 * t + 2.5;
    if (t <= 3.0)
        return 0.08333333333333333 * t3 - 0.6666666666666666 * t2 + 1.75 * t - 1.5;
    return 0.0;
}

// Only the cosine term is windowed by sinc: 0.54 + (0.46*cos(2*pi*x))*sinc(x).
double ImHammingFilter::Evaluate(double x)
{
    // At x = 0 this gives 0.54 + 0.46 = 1. At x = 0.5, cos(pi) = -1 and Sinc(0.5) ≈ 0.6366 give
    // about 0.2472.
    if (x >= -0.5 && x <= 0.5)
        return 0.54 + (0.46 * std::cos(TwoPi * x)) * Sinc(x);
    return 0.0;
}

// Both cosine terms use cos(2*pi*x); that is what makes the ends of the interval negative.
double ImBlackmanFilter::Evaluate(double x)
{
    if (x >= -0.5 && x <= 0.5)
    {
        const double c = std::cos(TwoPi * x);
        // At x = 0 the sum is 1. At x = ±0.5, c = -1 gives 0.42 - 0.5 - 0.08 = -0.16.
        return 0.42 + 0.5 * c + 0.08 * c;
    }
    return 0.0;
}

} // namespace Vantor
