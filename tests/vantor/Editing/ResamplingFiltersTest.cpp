/*
 * Checks every resampling kernel in isolation, reaching each one by name through the
 * ResamplerReference list. The tests fix each kernel's support radius and its values at break
 * points and landmarks. Between landmarks they require bit-exact values for the polynomial kernels
 * and allow two ulps for the rest. They also check that each kernel is even and gives zero past
 * its support. FilterNamed is the lookup shared by the name-based tests, and each lookup builds a
 * fresh filter.
 */
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "ResamplerReference.h"

namespace
{

// Linear search comparing the name with each FilterName entry; the first match builds a new
// filter, which the caller owns through the unique_ptr.
std::unique_ptr<Vantor::ImResamplingFilter> FilterNamed(const std::string& Name)
{
    for (int i = 0; i < ResamplerReference::kFilterCount; ++i)
        if (Name == ResamplerReference::FilterName(i))
            return ResamplerReference::MakeFilter(i);
    // ADD_FAILURE records a non-fatal failure naming the unknown kernel, and the test goes on.
    ADD_FAILURE() << "no filter " << Name;
    return nullptr;
}

TEST(ResamplingFilters, SupportRadii)
{
    // Radii are compared with EXPECT_EQ, so each must be exactly the listed double, e.g. 0.5 for
    // Box and 8.0 for Lanczos8.
    const struct
    {
        const char* Name;
        double Support;
    } Cases[] = {{"Hermite", 1.0},      {"Box", 0.5},
                 {"Triangle", 1.0},     {"Bell", 1.5},
                 {"Gaussian", 3.0},     {"QuadraticBSpline", 1.5},
                 {"CubicBSpline", 2.0}, {"Lanczos3", 3.0},
                 {"Lanczos8", 8.0},     {"Mitchell", 2.0},
                 {"Cosine", 1.0},       {"CatmullRom", 2.0},
                 {"Quadratic", 1.5},    {"CubicConvolution", 3.0},
                 {"Hamming", 0.5},      {"Blackman", 0.5}};
    for (const auto& c : Cases)
        EXPECT_EQ(FilterNamed(c.Name)->m_Support, c.Support) << c.Name;
}

// Values at the break points and landmarks of each kernel; the comparisons at the break points
// (< or <=) decide which piece applies there.
TEST(ResamplingFilters, ValuesAtLandmarks)
{
    // Box gives 1 at both 0.5 and -0.5 but 0 at the next double above 0.5, so the endpoints of its
    // support belong to the kernel. Hamming and Blackman are probed at 0.6, just past their 0.5
    // support, and Lanczos3 at 4.0, past its 3.0.
    const struct
    {
        const char* Name;
        double x;
        double Expected;
        double Tolerance; // 0: exact
    } Cases[] = {
        {"Hermite", 0.0, 1.0, 0},
        {"Hermite", 0.5, 0.5, 0},
        {"Hermite", 1.0, 0.0, 0},
        {"Box", 0.5, 1.0, 0},
        {"Box", -0.5, 1.0, 0},
        {"Box", 0.5000000000000001, 0.0, 0},
        {"Triangle", 0.0, 1.0, 0},
        {"Triangle", 0.5, 0.5, 0},
        {"Triangle", 1.0, 0.0, 0},
        {"Bell", 0.0, 0.75, 0},
        {"Bell", 0.5, 0.5, 0},
        {"Bell", 1.5, 0.0, 0},
        {"QuadraticBSpline", 0.0, 0.75, 0},
        {"QuadraticBSpline", 0.5, 0.5, 0},
        {"QuadraticBSpline", 1.5, 0.0, 0},
        {"Gaussian", 0.0, 0.3989422804014327, 0},
        {"Gaussian", 3.0, 0.0, 0},
        {"CubicBSpline", 0.0, 0.6666666666666666, 0},
        {"CubicBSpline", 1.0, 0.16666666666666666, 0},
        {"CubicBSpline", 2.0, 0.0, 0},
        {"Lanczos3", 0.0, 1.0, 0},
        {"Lanczos3", 0.5, 0.6079271018540267, 1e-15},
        {"Lanczos3", 3.0, 0.0, 0},
        {"Lanczos3", 4.0, 0.0, 0},
        {"Lanczos8", 0.0, 1.0, 0},
        {"Lanczos8", 3.5, -0.0649, 1e-4},
        {"Lanczos8", 8.0, 0.0, 0},
        {"Mitchell", 0.0, 0.8888888888888888, 0},
        {"Mitchell", 2.0, 0.0, 0},
        {"Cosine", 0.0, 1.0, 0},
        {"Cosine", 1.0, 0.0, 0},
        {"Cosine", -1.0, 0.0, 0},
        {"CatmullRom", 0.0, 1.0, 0},
        {"CatmullRom", 1.0, 0.0, 0},
        {"CatmullRom", 2.0, 0.0, 0},
        {"Quadratic", 0.0, 1.0, 0},
        {"Quadratic", 0.5, 0.5, 0},
        {"Quadratic", 1.5, 0.0, 0},
        {"CubicConvolution", 0.0, 1.0, 0},
        {"Hamming", 0.0, 1.0, 0},
        {"Hamming", 0.5, 0.24715490471091256, 1e-15},
        {"Hamming", -0.5, 0.24715490471091256, 1e-15},
        {"Hamming", 0.6, 0.0, 0},
        {"Blackman", 0.0, 1.0, 1e-15},
        {"Blackman", 0.5, -0.16, 1e-15},
        {"Blackman", -0.5, -0.16, 1e-15},
        {"Blackman", 0.6, 0.0, 0},
    };
    for (const auto& c : Cases)
    {
        const double Value = FilterNamed(c.Name)->Evaluate(c.x);
        // A tolerance of 0 means a bit-for-bit EXPECT_EQ; otherwise EXPECT_NEAR allows that
        // absolute error, such as 1e-4 for the Lanczos8 value at 3.5, which is given to four
        // places.
        if (c.Tolerance == 0)
            EXPECT_EQ(Value, c.Expected) << c.Name << " at " << c.x;
        else
            EXPECT_NEAR(Value, c.Expected, c.Tolerance) << c.Name << " at " << c.x;
    }
}

// Between the landmarks, the bits depend on the order of evaluation (t*t*t as (t*t)*t, terms
// added left to right, no Horner form): these values follow that order exactly. Kernels built
// on sin, cos or exp are held to two ulps, since they rest on the C library's functions.
TEST(ResamplingFilters, ValuesBetweenLandmarksFollowTheWrittenOrder)
{
    // Expected values are hex floating literals, so each one names a single exact double with no
    // decimal rounding in between.
    const struct
    {
        const char* Name;
        double x;
        double Expected;
    } Cases[] = {
        {"Hermite", 0.35, 0x1.6fbe76c8b4396p-1},
        {"Hermite", 0.45, 0x1.2645a1cac0830p-1},
        {"Box", 0.35, 0x1.0000000000000p+0},
        {"Box", 0.45, 0x1.0000000000000p+0},
        {"Triangle", 0.35, 0x1.4cccccccccccdp-1},
        {"Triangle", 0.45, 0x1.199999999999ap-1},
        {"Bell", 0.35, 0x1.4147ae147ae15p-1},
        {"Bell", 0.45, 0x1.1851eb851eb85p-1},
        {"Bell", 1.3, 0x1.47ae147ae1478p-6},
        {"Gaussian", 0.35, 0x1.803f0168977e5p-2},
        {"Gaussian", 0.45, 0x1.712dfae4655fap-2},
        {"Gaussian", 1.3, 0x1.5ef67f134153ep-3},
        {"Gaussian", 1.7, 0x1.81399af8d7df0p-4},
        {"Gaussian", 2.45, 0x1.4503e51685e76p-6},
        {"QuadraticBSpline", 0.35, 0x1.4147ae147ae15p-1},
        {"QuadraticBSpline", 0.45, 0x1.1851eb851eb85p-1},
        {"QuadraticBSpline", 1.3, 0x1.47ae147ae1480p-6},
        {"CubicBSpline", 0.35, 0x1.2196de8ca11c0p-1},
        {"CubicBSpline", 0.45, 0x1.04fb38a94d242p-1},
        {"CubicBSpline", 1.3, 0x1.d44f3078263a9p-5},
        {"CubicBSpline", 1.7, 0x1.26e978d4fdf3dp-8},
        {"Lanczos3", 0.35, 0x1.95a9bc2b5d49bp-1},
        {"Lanczos3", 0.45, 0x1.589d3a6fbe782p-1},
        {"Lanczos3", 1.3, -0x1.237dfa8dfe847p-3},
        {"Lanczos3", 1.7, -0x1.54ea25ec0c709p-4},
        {"Lanczos3", 2.45, 0x1.be4fb756cd0abp-6},
        {"Lanczos8", 0.35, 0x1.9d95bccb1ccd5p-1},
        {"Lanczos8", 0.45, 0x1.63d9242350207p-1},
        {"Lanczos8", 1.3, -0x1.844be77801ebbp-3},
        {"Lanczos8", 1.7, -0x1.1fb2a3a479786p-3},
        {"Lanczos8", 2.45, 0x1.c03138ba827f4p-4},
        {"Lanczos8", 5.5, -0x1.6d083eaf7c8dcp-6},
        {"Mitchell", 0.35, 0x1.63482296a44b8p-1},
        {"Mitchell", 0.45, 0x1.2e2ee05ea9c1ap-1},
        {"Mitchell", 1.3, -0x1.ea9c1a657d655p-6},
        {"Mitchell", 1.7, -0x1.3f7ced9168900p-6},
        {"Cosine", 0.35, 0x1.7438b8ad13780p-1},
        {"Cosine", 0.45, 0x1.280c16cf50a6fp-1},
        {"CatmullRom", 0.35, 0x1.8420c49ba5e36p-1},
        {"CatmullRom", 0.45, 0x1.42c8b43958106p-1},
        {"CatmullRom", 1.3, -0x1.2d0e560418940p-4},
        {"CatmullRom", 1.7, -0x1.020c49ba5e380p-5},
        {"Quadratic", 0.35, 0x1.828f5c28f5c29p-1},
        {"Quadratic", 0.45, 0x1.30a3d70a3d70ap-1},
        {"Quadratic", 1.3, -0x1.eb851eb851ea0p-5},
        {"CubicConvolution", 0.35, 0x1.8aec33e1f6715p-1},
        {"CubicConvolution", 0.45, 0x1.4c49ba5e353f7p-1},
        {"CubicConvolution", 1.3, -0x1.a6e978d4fdf80p-4},
        {"CubicConvolution", 1.7, -0x1.bc6a7ef9db400p-5},
        {"CubicConvolution", 2.45, 0x1.73b645a1cad00p-7},
        {"Hamming", 0.35, 0x1.489a646c11a87p-2},
        {"Hamming", 0.45, 0x1.dff3e3d119c0cp-3},
        {"Blackman", 0.35, 0x1.43ee2a3a20acap-4},
        {"Blackman", 0.45, -0x1.0d8b003bd4013p-3},
    };
    // Spaces on both sides of each name let the search below match whole names only, so a name
    // that is a prefix or suffix of a listed one never matches by accident.
    const std::string Transcendental = " Gaussian Lanczos3 Lanczos8 Cosine Hamming Blackman ";
    for (const auto& c : Cases)
    {
        const double Value = FilterNamed(c.Name)->Evaluate(c.x);
        // Kernels not in the list must match exactly. Listed ones may differ by twice the gap
        // between Expected and its neighbour toward zero, that is, two units in the last place at
        // that magnitude.
        if (Transcendental.find(std::string(" ") + c.Name + " ") == std::string::npos)
            EXPECT_EQ(Value, c.Expected) << c.Name << " at " << c.x;
        else
            EXPECT_NEAR(Value, c.Expected,
                        2 * std::fabs(std::nextafter(c.Expected, 0.0) - c.Expected))
                << c.Name << " at " << c.x;
    }
}

// Runs over all kFilterCount kernels by index rather than by name, so every kernel in the list is
// covered even if its name does not match.
TEST(ResamplingFilters, EveryKernelIsEvenAndVanishesBeyondItsSupport)
{
    for (int f = 0; f < ResamplerReference::kFilterCount; ++f)
    {
        const auto pFilter = ResamplerReference::MakeFilter(f);
        const double Support = pFilter->m_Support;
        for (int k = 0; k <= 400; ++k)
        {
            // 401 points spaced 0.0237 apart reach 9.48, past the largest support of 8.0.
            const double x = k * 0.0237;
            // EXPECT_EQ demands bit-identical values at x and -x, not merely close ones.
            EXPECT_EQ(pFilter->Evaluate(x), pFilter->Evaluate(-x))
                << ResamplerReference::FilterName(f) << " at " << x;
        }
        // The first probe is the next double above Support, so the kernel must be exactly 0
        // immediately past its edge; the other probes go further out, up to 1e9.
        for (double x : {std::nextafter(Support, 100.0), Support + 0.25, 2 * Support + 1, 1e9})
        {
            // Both signs are checked at each distance, so a cut-off that holds on one side only
            // fails.
            EXPECT_EQ(pFilter->Evaluate(x), 0.0)
                << ResamplerReference::FilterName(f) << " at " << x;
            EXPECT_EQ(pFilter->Evaluate(-x), 0.0)
                << ResamplerReference::FilterName(f) << " at -" << x;
        }
    }
}

} // namespace
