// Small arithmetic and geometry helpers of the imaging library: polar coordinates in degrees,
// factorial, binomial coefficient and gcd in 64 bits, a sign-keeping cube root and the real
// roots of polynomials of degree 1 to 3 (coefficients highest power first).
#pragma once

#include <cstdint>

namespace Vantor
{
namespace Math
{

void CartesianToPolar(float x, float y, float* phi, float* r);
void PolarToCartesian(float phi, float r, float* x, float* y);

// Exact up to 20!; wraps modulo 2^64 above.
uint64_t Factorial(uint64_t n);
// Exact for k <= n <= 20 and wherever the result fits 64 bits; 0 for k > n; saturates at the
// largest 64-bit value when the coefficient does not fit.
uint64_t Binomial(uint64_t n, uint64_t k);
// A zero argument gives the other one.
uint64_t Gcd(uint64_t a, uint64_t b);

// Not implemented: always throws ExNotImplemented.
float PtLineDist2d(float, float, float, float, float, float);

double CubeRoot(double x);

// Each writes at most its degree's number of roots and returns how many it wrote.
int PolySolve1(double a, double b, double* roots);
int PolySolve2(double a, double b, double c, double* roots);
int PolySolve3(double a, double b, double c, double d, double* roots);

// Throws the plain text "Not implemented.".
[[noreturn]] void ThrowNotImplemented();

} // namespace Math
} // namespace Vantor
