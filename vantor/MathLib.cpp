/*
 * Helpers for converting between cartesian and polar coordinates in degrees, for integer
 * combinatorics and for the real roots of polynomials up to degree three. The solvers write their
 * roots into the caller's array and return how many they wrote. A zero leading coefficient drops
 * to the next lower degree, PolySolve3 to PolySolve2 to PolySolve1, so an array of three roots
 * serves every call. Nothing is shared but the constants.
 */
#include "MathLib.h"

#include <cmath>
#include <limits>

#include "core/Debug.h"
#include "core/Exceptions.h"

namespace Vantor
{
namespace Math
{

namespace
{
const double Pi = 3.141592653589793;
const double OneThird = 0.3333333333333333;
const double TwoPiThirds = 2.0943951023931953;
const double FourPiThirds = 4.1887902047863905;
} // namespace

// Angles in degrees: x > 0 gives (-90, 90), x < 0 gives (90, 270), the y axis 90 and 270.
void CartesianToPolar(float x, float y, float* phi, float* r)
{
    VANTOR_ASSERT(phi);
    VANTOR_ASSERT(r);
    double Angle = 0.0;
    if (x != 0.0f)
    {
        // The arctangent gives (-90, 90); adding 180 for negative x moves the angle into the left
        // half-plane, e.g. x = -1, y = 1: -45 + 180 = 135.
        Angle = std::atan(static_cast<double>(y) / x) * 180.0f / Pi;
        if (x < 0.0f)
            Angle = Angle + 180.0f;
    }
    else if (y > 0.0f)
        Angle = 90.0f;
    else if (y < 0.0f)
        Angle = 270.0f;
    // A null output is reported above and then skipped rather than written through.
    if (phi)
        *phi = static_cast<float>(Angle);
    if (r)
        *r = static_cast<float>(std::sqrt(static_cast<double>(x) * x + static_cast<double>(y) * y));
}

void PolarToCartesian(float phi, float r, float* x, float* y)
{
    VANTOR_ASSERT(x);
    VANTOR_ASSERT(y);
    const double t = Pi * phi / 180.0f;
    if (x)
        *x = static_cast<float>(std::cos(t) * r);
    if (y)
        *y = static_cast<float>(std::sin(t) * r);
}

uint64_t Factorial(uint64_t n)
{
    uint64_t Result = 1;
    // n of 0 or 1 returns 1; products beyond 20! wrap modulo 2^64.
    for (uint64_t i = 2; i <= n; ++i)
        Result *= i;
    return Result;
}

// The multiplicative form gives the same values as n!/((n-k)! k!) where that is exact, and
// neither divides by a wrapped-to-zero factorial nor overflows for larger n.
uint64_t Binomial(uint64_t n, uint64_t k)
{
    if (k > n)
        return 0;
    // C(n, k) equals C(n, n - k), so the smaller k shortens the loop: C(10, 8) runs as k = 2,
    // giving 10 / 1 = 10, then 10 * 9 / 2 = 45.
    if (k > n - k)
        k = n - k;
    // While Result fits in 64 bits, Result * (n - i) fits in 128, so no step overflows before the
    // check below.
    unsigned __int128 Result = 1;
    for (uint64_t i = 0; i < k; ++i)
    {
        // Result * (n - i) is (i + 1) * C(n, i + 1), so the division is exact.
        Result = Result * (n - i) / (i + 1);
        // Results past the 64-bit range saturate at its maximum.
        if (Result > std::numeric_limits<uint64_t>::max())
            return std::numeric_limits<uint64_t>::max();
    }
    return static_cast<uint64_t>(Result);
}

uint64_t Gcd(uint64_t a, uint64_t b)
{
    uint64_t Dividend = a > b ? a : b;
    uint64_t Divisor = a > b ? b : a;
    // Gcd(a, 0) is a, and Gcd(0, 0) is 0.
    if (Divisor == 0)
        return Dividend;
    for (;;)
    {
        // Euclid's remainders, e.g. (18, 12): 18 % 12 = 6, then 12 % 6 = 0, giving 6.
        const uint64_t Rest = Dividend % Divisor;
        if (Rest == 0)
            return Divisor;
        Dividend = Divisor;
        Divisor = Rest;
    }
}

float PtLineDist2d(float, float, float, float, float, float)
{
    VANTOR_THROW(ExNotImplemented);
}

double CubeRoot(double x)
{
    // std::pow of a negative base with a fractional exponent yields NaN, so the sign is taken off
    // and put back.
    if (x < 0.0)
        return -std::pow(-x, OneThird);
    return std::pow(x, OneThird);
}

int PolySolve1(double a, double b, double* roots)
{
    VANTOR_ASSERT(a != 0.0);
    roots[0] = -b / a;
    return 1;
}

int PolySolve2(double a, double b, double c, double* roots)
{
    if (a == 0.0)
    {
        VANTOR_LOG("Not a polynomial of degree 2.");
        return PolySolve1(b, c, roots);
    }
    const double D = b * b - 4.0 * a * c;
    if (D < 0.0)
        return 0;
    if (D == 0.0)
    {
        roots[0] = b / (-2.0 * a);
        return 1;
    }
    const double s = std::sqrt(D);
    // For a > 0, roots[0] is the larger root.
    roots[0] = (s - b) / (2.0 * a);
    roots[1] = (-b - s) / (2.0 * a);
    return 2;
}

// Cardano's method; three real roots take the trigonometric form.
int PolySolve3(double a, double b, double c, double d, double* roots)
{
    if (a == 0.0)
    {
        VANTOR_LOG("Not a polynomial of 3rd degree.");
        return PolySolve2(b, c, d, roots);
    }
    const double A = b / a;
    const double B = c / a;
    const double C = d / a;
    // With the cubic made monic, x = t - A/3 leaves t^3 + p t + q, whose roots shift back by A/3.
    const double p = B - A * A / 3.0;
    const double q = C + (2.0 * (A * A * A) / 27.0 - A * B / 3.0);
    const double p3 = p / 3.0;
    const double q2 = q / 2.0;
    const double D = q2 * q2 + p3 * p3 * p3;
    if (D < 0.0)
    {
        // D < 0 forces p < 0, so the radicand is positive.
        const double m = std::sqrt(-(p3 * p3 * p3));
        const double Theta = std::acos(-q / (2.0 * m));
        const double s = 2.0 * CubeRoot(m);
        roots[0] = s * std::cos(Theta / 3.0) - A / 3.0;
        roots[1] = s * std::cos(Theta / 3.0 + TwoPiThirds) - A / 3.0;
        roots[2] = s * std::cos(Theta / 3.0 + FourPiThirds) - A / 3.0;
        return 3;
    }
    const double u = CubeRoot(-q / 2.0 + std::sqrt(D));
    const double v = CubeRoot(-q / 2.0 - std::sqrt(D));
    roots[0] = u + v - A / 3.0;
    if (D > 0.0)
        return 1;
    // With D == 0, u equals v and this is the double root.
    roots[1] = -(u + v) / 2.0 - A / 3.0;
    return 2;
}

void ThrowNotImplemented()
{
    throw "Not implemented.";
}

} // namespace Math
} // namespace Vantor
