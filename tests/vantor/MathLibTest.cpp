/*
 * Checks the math helpers by their results and by what they print: polar conversion both ways,
 * integer combinatorics, the signed cube root and the polynomial solvers. Standard output is
 * captured around calls that must report, and the exact assertion and log text is matched. Solve
 * wraps the three solvers with a sentinel-filled root buffer, so a solver that writes past the
 * count it returns fails the test.
 */
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MathLib.h"
#include "core/Exceptions.h"

namespace
{

using namespace Vantor::Math;

TEST(MathLib, CartesianToPolarInDegrees)
{
    // Expected angles are in degrees, and both -45 (for 1, -1) and 270 (for 0, -5) appear, so each
    // quadrant and axis pins its own range convention.
    const struct
    {
        float x, y, Phi, r;
    } Cases[] = {
        {1, 1, 45, std::sqrt(2.0f)},
        {-1, 1, 135, std::sqrt(2.0f)},
        {-1, -1, 225, std::sqrt(2.0f)},
        {1, -1, -45, std::sqrt(2.0f)},
        {0, 5, 90, 5},
        {0, -5, 270, 5},
        {-3, 0, 180, 3},
        {3, 4, 53.130102f, 5},
    };
    for (const auto& c : Cases)
    {
        float Phi = -1, r = -1;
        CartesianToPolar(c.x, c.y, &Phi, &r);
        EXPECT_NEAR(Phi, c.Phi, 1e-4) << c.x << ", " << c.y;
        EXPECT_NEAR(r, c.r, 1e-6) << c.x << ", " << c.y;
    }
}

TEST(MathLib, PolarToCartesianRoundTrip)
{
    float x = 1, y = 1;
    PolarToCartesian(90, 2, &x, &y);
    EXPECT_NEAR(x, 0, 1e-6);
    EXPECT_EQ(y, 2);
    for (float Phi : {-45.0f, 30.0f, 135.0f, 225.0f})
    {
        float Back = 0, r = 0;
        PolarToCartesian(Phi, 3, &x, &y);
        CartesianToPolar(x, y, &Back, &r);
        // Adding 720 before fmod folds an angle returned in another turn onto zero: Phi 225
        // returned as -135 gives -360 + 720 = 360, and fmod(360, 360) is 0.
        EXPECT_NEAR(std::fmod(Back - Phi + 720, 360), 0, 1e-3) << Phi;
        EXPECT_NEAR(r, 3, 1e-5);
    }
}

TEST(MathLib, NullOutputsAreReportedAndSkipped)
{
    float Value = 7;
    testing::internal::CaptureStdout();
    CartesianToPolar(1, 1, nullptr, &Value);
    PolarToCartesian(0, 1, &Value, nullptr);
    const std::string Out = testing::internal::GetCapturedStdout();
    // Value ends as the x of angle 0 and radius 1, which is 1: the call with a null y still writes
    // x, over the r that the first call stored.
    EXPECT_EQ(Value, 1);
    EXPECT_NE(Out.find("Assertion failed: phi in File MathLib.cpp, Line #"), std::string::npos)
        << Out;
    EXPECT_NE(Out.find(", void Vantor::Math::CartesianToPolar(float, float, float*, float*)\n"),
              std::string::npos);
    EXPECT_NE(Out.find("Assertion failed: y in File MathLib.cpp"), std::string::npos) << Out;
}

TEST(MathLib, FactorialBinomialGcd)
{
    EXPECT_EQ(Factorial(0), 1u);
    EXPECT_EQ(Factorial(1), 1u);
    EXPECT_EQ(Factorial(5), 120u);
    EXPECT_EQ(Factorial(6), 720u);
    EXPECT_EQ(Factorial(20), 2432902008176640000u);

    const struct
    {
        uint64_t n, k, Expected;
    } Binomials[] = {
        {5, 2, 10},
        {6, 3, 20},
        {7, 0, 1},
        {7, 7, 1},
        {0, 0, 1},
        {20, 10, 184756},
        // Outside n <= 20 the factorials wrap; the coefficient must not.
        {21, 10, 352716},
        {66, 33, 7219428434016265740u},
        {3, 5, 0},
        {100, 50, std::numeric_limits<uint64_t>::max()},
    };
    // k > n gives 0, and 100 over 50, which does not fit in 64 bits, is expected to saturate at
    // the largest uint64_t.
    for (const auto& c : Binomials)
        EXPECT_EQ(Binomial(c.n, c.k), c.Expected) << c.n << " over " << c.k;

    const struct
    {
        uint64_t a, b, Expected;
    } Gcds[] = {{12, 18, 6}, {18, 12, 6}, {7, 7, 7}, {17, 5, 1},
                {12, 0, 12}, {0, 12, 12}, {0, 0, 0}, {1ull << 63, 1ull << 40, 1ull << 40}};
    for (const auto& c : Gcds)
        EXPECT_EQ(Gcd(c.a, c.b), c.Expected) << c.a << ", " << c.b;
}

TEST(MathLib, CubeRootKeepsTheSign)
{
    EXPECT_NEAR(CubeRoot(-8), -2, 1e-15);
    EXPECT_NEAR(CubeRoot(27), 3, 1e-15);
    EXPECT_EQ(CubeRoot(0), 0);
}

struct PolyCase
{
    std::vector<double> Coefficients;
    std::vector<double> Roots;
    const char* Log;
};

std::vector<double> Solve(const std::vector<double>& c)
{
    // -999 marks slots that no root was written to; the loop below checks that every slot past the
    // returned count still holds it.
    double Roots[3] = {-999, -999, -999};
    int n = 0;
    // Coefficients run from the highest power down, and their count picks the solver: two for
    // linear, three for quadratic, four for cubic.
    if (c.size() == 2)
        n = PolySolve1(c[0], c[1], Roots);
    else if (c.size() == 3)
        n = PolySolve2(c[0], c[1], c[2], Roots);
    else
        n = PolySolve3(c[0], c[1], c[2], c[3], Roots);
    std::vector<double> Result(Roots, Roots + n);
    for (int i = n; i < 3; ++i)
        EXPECT_EQ(Roots[i], -999) << "wrote beyond the count";
    return Result;
}

TEST(MathLib, PolynomialRootsInTheirOrder)
{
    // Roots are compared in the order returned: x^3-6x^2+11x-6 must give 3, 1, 2, a double root
    // appears once, (x-1)^3 gives 1 twice, and a zero leading coefficient logs and solves the
    // lower degree.
    const PolyCase Cases[] = {
        {{2, -4}, {2}, nullptr},
        {{1, -3, 2}, {2, 1}, nullptr},
        {{1, 2, 1}, {-1}, nullptr},
        {{1, 0, 1}, {}, nullptr},
        {{0, 2, -4}, {2}, "Not a polynomial of degree 2."},
        {{1, -6, 11, -6}, {3, 1, 2}, nullptr},
        {{1, 0, 0, -8}, {2}, nullptr},
        {{1, -3, 3, -1}, {1, 1}, nullptr},
        {{0, 1, -3, 2}, {2, 1}, "Not a polynomial of 3rd degree."},
    };
    for (const PolyCase& c : Cases)
    {
        testing::internal::CaptureStdout();
        const std::vector<double> Roots = Solve(c.Coefficients);
        const std::string Out = testing::internal::GetCapturedStdout();
        ASSERT_EQ(Roots.size(), c.Roots.size())
            << c.Coefficients.size() << " " << c.Coefficients[1];
        for (size_t i = 0; i < Roots.size(); ++i)
            EXPECT_NEAR(Roots[i], c.Roots[i], 1e-9) << i;
        if (c.Log)
        {
            EXPECT_EQ(Out.rfind("Log in MathLib.cpp, line #", 0), 0u) << Out;
            EXPECT_NE(Out.find(std::string(": ") + c.Log + "\n"), std::string::npos) << Out;
        }
        else
            EXPECT_EQ(Out, "");
    }
}

TEST(MathLib, LinearWithoutSlopeReportsAndGivesTheIeeeQuotient)
{
    double Root = 0;
    testing::internal::CaptureStdout();
    EXPECT_EQ(PolySolve1(0, 3, &Root), 1);
    const std::string Out = testing::internal::GetCapturedStdout();
    // With a zero slope the root is 3 / 0 in floating point, which is infinite, and it is still
    // counted as one root.
    EXPECT_TRUE(std::isinf(Root));
    EXPECT_EQ(Out.rfind("Assertion failed: a != 0.0 in File MathLib.cpp, Line #", 0), 0u) << Out;
}

TEST(MathLib, NotImplementedHelpersThrow)
{
    try
    {
        PtLineDist2d(0, 0, 1, 1, 2, 2);
        FAIL() << "no exception";
    }
    catch (const Vantor::ExNotImplemented& e)
    {
        EXPECT_EQ(e.m_File, "MathLib.cpp");
        EXPECT_EQ(e.m_Function,
                  "float Vantor::Math::PtLineDist2d(float, float, float, float, float, float)");
    }
    try
    {
        ThrowNotImplemented();
    }
    catch (const char* Text)
    {
        EXPECT_STREQ(Text, "Not implemented.");
    }
}

} // namespace
