/*
 * Checks the controller that keeps pixel size, print size, resolution and their units in step
 * under an optional aspect lock, with no window involved. Most checks are table-driven: each row's
 * steps run on a fresh controller, then every getter is compared exactly, floats included, so
 * expected values are the exact float results. Further tests cover what a new source keeps, the
 * unit conversion table, broken preconditions that print an assertion line and carry on, an
 * unknown resolution unit that throws before any change, an unsupported unit pair that shows an
 * error box, and pixel counts that saturate at INT_MAX.
 */
#include "dialog/SkalvexDlgController.h"
#include "WxTestSupport.h"

#include "core/Exceptions.h"

#include <gtest/gtest.h>
#include <wx/msgdlg.h>

#include <climits>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace
{
typedef SkalvexDlgController Ctl;

// One table row: the name doubles as the test name, steps set the controller up, and the other
// fields are what every getter must then return exactly.
struct SizeCase
{
    const char* name;
    std::function<void(Ctl&)> steps;
    unsigned int pixelWidth, pixelHeight;
    float imageSizeH, imageSizeV;
    float resolution;
    Ctl::eResolutionUnit resolutionUnit;
    Ctl::eSizeUnit sizeUnit; // of both axes
};

// At the default 72 pixels per inch this gives a print size of 800 / 72 = 11.111 by 600 / 72 =
// 8.333 inches, the base of most rows.
void Load800x600(Ctl& c)
{
    c.SetOriginalSize(800, 600);
}

// Expected floats are the single-precision values nearest to the exact results, written with
// nine significant digits.
const SizeCase kSizeCases[] = {
    {"Fresh", [](Ctl&) {}, 0, 0, 0.0f, 0.0f, 72.0f, Ctl::PixelsPerInch, Ctl::Inches},
    {"Loaded800x600", Load800x600, 800, 600, 11.1111107f, 8.33333302f, 72.0f, Ctl::PixelsPerInch,
     Ctl::Inches},
    // The print size is stored as float, so 11.1111107 x 72 is just below 800: it must not
    // lose a pixel.
    {"SameResolutionKeepsPixels",
     [](Ctl& c)
     {
         Load800x600(c);
         c.SetResolution(72.0f);
     },
     800, 600, 11.1111107f, 8.33333302f, 72.0f, Ctl::PixelsPerInch, Ctl::Inches},
    {"HigherResolutionTruncates",
     [](Ctl& c)
     {
         Load800x600(c);
         // 11.1111107 x 300 = 3333.33 truncates to 3333, while 8.33333302 x 300 = 2499.99991 lies
         // within float noise of 2500 and so gives 2500.
         c.SetResolution(300.0f);
     },
     3333, 2500, 11.1111107f, 8.33333302f, 300.0f, Ctl::PixelsPerInch, Ctl::Inches},
    {"LockedPrintWidthTruncatesBothAxes",
     [](Ctl& c)
     {
         Load800x600(c);
         // Locked, the height becomes 2.51 x 600 / 800 = 1.8825, stored as 1.88249993; then 2.51 x
         // 72 = 180.72 and 1.8825 x 72 = 135.54 truncate to 180 and 135.
         c.SetImageSizeH(2.51f);
     },
     180, 135, 2.51f, 1.88249993f, 72.0f, Ctl::PixelsPerInch, Ctl::Inches},
    // 999.99358 is near 1000 but far outside float noise: truncated as usual.
    {"NearIntegerButNotNoiseTruncates",
     [](Ctl& c)
     {
         Load800x600(c);
         c.SetProportional(false);
         // Unlocked, so the height stays 600, and 13.8888 x 72 = 999.9936 gives 999.
         c.SetImageSizeH(13.8888f);
     },
     999, 600, 13.8888f, 8.33333302f, 72.0f, Ctl::PixelsPerInch, Ctl::Inches},
    {"LockedPixelWidthRoundsHalfUp",
     [](Ctl& c)
     {
         c.SetOriginalSize(800, 400);
         // With a ratio of 400 / 800 = 0.5 the height is 5 x 0.5 = 2.5, rounded half up to 3; the
         // print sizes are 5 / 72 and 3 / 72 inches.
         c.SetPixelWidth(5);
     },
     5, 3, 0.0694444478f, 0.0416666679f, 72.0f, Ctl::PixelsPerInch, Ctl::Inches},
    {"LockedPixelHeightDividesByRatio",
     [](Ctl& c)
     {
         c.SetOriginalSize(800, 400);
         c.SetPixelWidth(5);
         // The width follows by dividing: 3 / 0.5 = 6, and 6 / 72 = 0.0833 inches.
         c.SetPixelHeight(3);
     },
     6, 3, 0.0833333358f, 0.0416666679f, 72.0f, Ctl::PixelsPerInch, Ctl::Inches},
    {"UnlockedPixelHeightLeavesWidth",
     [](Ctl& c)
     {
         Load800x600(c);
         c.SetProportional(false);
         // Only the height and its print size change: 100 / 72 = 1.389 inches.
         c.SetPixelHeight(100);
     },
     800, 100, 11.1111107f, 1.38888884f, 72.0f, Ctl::PixelsPerInch, Ctl::Inches},
    {"RelockRestoresSourceRatio",
     [](Ctl& c)
     {
         Load800x600(c);
         c.SetProportional(false);
         c.SetPixelHeight(100);
         // Turning the lock back on recomputes the height from the width with the source's 600 /
         // 800, not with the 100 / 800 the unlocked edit left.
         c.SetProportional(true);
     },
     800, 600, 11.1111107f, 8.33333302f, 72.0f, Ctl::PixelsPerInch, Ctl::Inches},
    {"ResolutionUnitConvertsValueOnly",
     [](Ctl& c)
     {
         Load800x600(c);
         // Only the resolution value is rescaled, 72 / 2.54 = 28.3464565; pixels and print size
         // stay.
         c.SetResolutionUnit(Ctl::PixelsPerCentimeter);
     },
     800, 600, 11.1111107f, 8.33333302f, 28.3464565f, Ctl::PixelsPerCentimeter, Ctl::Inches},
    {"ResolutionUnitRoundTripIsExact",
     [](Ctl& c)
     {
         Load800x600(c);
         c.SetResolutionUnit(Ctl::PixelsPerCentimeter);
         // Back in inches, 28.3464565 x 2.54 must give exactly 72 again, not a neighbouring float.
         c.SetResolutionUnit(Ctl::PixelsPerInch);
     },
     800, 600, 11.1111107f, 8.33333302f, 72.0f, Ctl::PixelsPerInch, Ctl::Inches},
    {"PixelsPerCentimeterRecomputesThroughInches",
     [](Ctl& c)
     {
         Load800x600(c);
         c.SetResolutionUnit(Ctl::PixelsPerCentimeter);
         // 100 pixels per centimetre are 254 per inch: 11.1111107 x 254 = 2822.2 and 8.33333302 x
         // 254 = 2116.7 truncate to 2822 and 2116, while the print size stays in inches.
         c.SetResolution(100.0f);
     },
     2822, 2116, 11.1111107f, 8.33333302f, 100.0f, Ctl::PixelsPerCentimeter, Ctl::Inches},
    {"SizeUnitConvertsBothAxes",
     [](Ctl& c)
     {
         Load800x600(c);
         c.SetImageSizeHUnit(Ctl::Centimeters);
         // Both axes end in centimetres, 11.111 x 2.54 = 28.222 and 8.333 x 2.54 = 21.167, with
         // the pixels unchanged.
         c.SetImageSizeVUnit(Ctl::Centimeters);
     },
     800, 600, 28.2222214f, 21.166666f, 72.0f, Ctl::PixelsPerInch, Ctl::Centimeters},
    {"PixelWidthInCentimeters",
     [](Ctl& c)
     {
         Load800x600(c);
         c.SetImageSizeHUnit(Ctl::Centimeters);
         c.SetImageSizeVUnit(Ctl::Centimeters);
         // Locked, 1000 pixels wide gives 750 high; 1000 / 72 x 2.54 = 35.278 cm and 750 / 72 x
         // 2.54 = 26.458 cm.
         c.SetPixelWidth(1000);
     },
     1000, 750, 35.2777786f, 26.458334f, 72.0f, Ctl::PixelsPerInch, Ctl::Centimeters},
    // A failed load leaves the ratio at 0: the lock must neither divide by it nor copy it.
    {"ZeroRatioPixelWidth",
     [](Ctl& c)
     {
         c.SetOriginalSize(0, 0);
         // Only the width changes, 100 / 72 = 1.389 inches; the height stays 0.
         c.SetPixelWidth(100);
     },
     100, 0, 1.38888884f, 0.0f, 72.0f, Ctl::PixelsPerInch, Ctl::Inches},
    {"ZeroRatioPrintWidth",
     [](Ctl& c)
     {
         c.SetOriginalSize(0, 0);
         // 2 x 72 = 144 pixels wide, with the height kept at 0.
         c.SetImageSizeH(2.0f);
     },
     144, 0, 2.0f, 0.0f, 72.0f, Ctl::PixelsPerInch, Ctl::Inches},
    {"ZeroRatioPrintHeightLeavesWidth",
     [](Ctl& c)
     {
         c.SetOriginalSize(0, 0);
         c.SetImageSizeH(2.0f);
         // With no usable ratio the height is set on its own, 3 x 72 = 216, and the width stays
         // 144.
         c.SetImageSizeV(3.0f);
     },
     144, 216, 2.0f, 3.0f, 72.0f, Ctl::PixelsPerInch, Ctl::Inches},
};

// Lets gtest name a failing parameter by its name instead of dumping the struct's bytes.
void PrintTo(const SizeCase& c, std::ostream* os)
{
    *os << c.name;
}

class SizeCaseTest : public ::testing::TestWithParam<SizeCase>
{
};

TEST_P(SizeCaseTest, PixelAndPrintSizeAgree)
{
    const SizeCase& tc = GetParam();
    // A new controller per case keeps one row's steps from leaking into the next.
    Ctl c;
    tc.steps(c);
    EXPECT_EQ(c.GetPixelWidth(), tc.pixelWidth);
    EXPECT_EQ(c.GetPixelHeight(), tc.pixelHeight);
    EXPECT_EQ(c.GetImageSizeH(), tc.imageSizeH);
    EXPECT_EQ(c.GetImageSizeV(), tc.imageSizeV);
    EXPECT_EQ(c.GetResolution(), tc.resolution);
    EXPECT_EQ(c.GetResolutionUnit(), tc.resolutionUnit);
    EXPECT_EQ(c.GetImageSizeHUnit(), tc.sizeUnit);
    EXPECT_EQ(c.GetImageSizeVUnit(), tc.sizeUnit);
}

// The row names become the test names, so each must be unique and a valid gtest name.
INSTANTIATE_TEST_SUITE_P(SkalvexDlgController, SizeCaseTest, ::testing::ValuesIn(kSizeCases),
                         [](const ::testing::TestParamInfo<SizeCase>& info)
                         { return std::string(info.param.name); });

// Lock, method and units chosen before a source is loaded survive SetOriginalSize, which replaces
// only the size: the pixels become the new 400 x 300.
TEST(SkalvexDlgController, NewSourceKeepsUserChoices)
{
    Ctl c;
    // Defaults: the aspect lock on and Resample as method.
    EXPECT_TRUE(c.IsProportional());
    EXPECT_EQ(c.GetMethod(), Ctl::Resample);

    c.SetProportional(false);
    c.SetMethod(Ctl::Retarget);
    c.SetResolutionUnit(Ctl::PixelsPerCentimeter);
    c.SetImageSizeHUnit(Ctl::Millimeters);
    c.SetImageSizeVUnit(Ctl::Points);
    c.SetOriginalSize(400, 300);

    EXPECT_FALSE(c.IsProportional());
    EXPECT_EQ(c.GetMethod(), Ctl::Retarget);
    EXPECT_EQ(c.GetResolutionUnit(), Ctl::PixelsPerCentimeter);
    EXPECT_EQ(c.GetImageSizeHUnit(), Ctl::Millimeters);
    EXPECT_EQ(c.GetImageSizeVUnit(), Ctl::Points);
    EXPECT_EQ(c.GetPixelWidth(), 400u);
    EXPECT_EQ(c.GetPixelHeight(), 300u);
}

// One conversion: a value in unit from and the float expected in unit to, compared exactly.
struct ConversionCase
{
    Ctl::eSizeUnit from, to;
    float value, expected;
};

// The inputs are chosen so that double-precision constants, or rounding to float after each
// step, would give a different float.
const ConversionCase kConversions[] = {
    {Ctl::Inches, Ctl::Centimeters, 0.015f, 0.0380999967f},
    {Ctl::Inches, Ctl::Millimeters, 0.323f, 8.20419979f},
    {Ctl::Inches, Ctl::Points, 7.0f, 504.0f},
    {Ctl::Centimeters, Ctl::Inches, 0.036f, 0.0141732283f},
    {Ctl::Centimeters, Ctl::Millimeters, 7.0f, 70.0f},
    {Ctl::Centimeters, Ctl::Points, 0.015f, 0.425196856f},
    {Ctl::Millimeters, Ctl::Inches, 0.001f, 3.9370083e-05f},
    {Ctl::Millimeters, Ctl::Centimeters, 7.0f, 0.699999988f},
    {Ctl::Millimeters, Ctl::Points, 0.085f, 0.240944892f},
    {Ctl::Points, Ctl::Inches, 7.0f, 0.0972222239f},
    {Ctl::Points, Ctl::Centimeters, 0.078f, 0.00275166659f},
    {Ctl::Points, Ctl::Millimeters, 0.043f, 0.0151694445f},
    {Ctl::Millimeters, Ctl::Millimeters, 0.043f, 0.043f},
};

TEST(SkalvexDlgController, ConvertUnitTable)
{
    Ctl c;
    for (const ConversionCase& tc : kConversions)
    {
        // Names the failing row; the units print as their enum numbers.
        SCOPED_TRACE(testing::Message() << tc.from << " -> " << tc.to << " of " << tc.value);
        // For example 7 points are 7 / 72 = 0.0972222239 inches, and a conversion to the same unit
        // returns the value as is.
        EXPECT_EQ(c.ConvertUnit(tc.from, tc.to, tc.value), tc.expected);
    }
}

// Returns every line printed to standard output while Steps runs.
std::vector<std::string> PrintedLines(const std::function<void()>& Steps)
{
    testing::internal::CaptureStdout();
    Steps();
    std::string out = testing::internal::GetCapturedStdout();
    std::vector<std::string> lines;
    // Splits at each newline: a final newline adds no empty line, so a, newline, b, newline gives
    // two lines, while an empty line in between is kept.
    for (size_t start = 0; start < out.size();)
    {
        size_t end = out.find('\n', start);
        if (end == std::string::npos)
            end = out.size();
        lines.push_back(out.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// An expected assertion line: the failed condition as text and the function signature as printed.
struct Assertion
{
    const char* expr;
    const char* function;
};

// Each printed line must be the assertion line for the expected condition and signature, in
// order; the line number is whatever the source has.
testing::AssertionResult PrintsAssertions(const std::function<void()>& Steps,
                                          const std::vector<Assertion>& Expected)
{
    const std::vector<std::string> lines = PrintedLines(Steps);
    // A count mismatch fails at once, before any line is compared.
    if (lines.size() != Expected.size())
        return testing::AssertionFailure()
               << lines.size() << " lines printed, expected " << Expected.size();
    for (size_t i = 0; i < lines.size(); ++i)
    {
        const std::string head = std::string("Assertion failed: ") + Expected[i].expr +
                                 " in File app/dialog/SkalvexDlgController.cpp, Line #";
        const std::string tail = std::string(", ") + Expected[i].function;
        const std::string& line = lines[i];
        // The line must start with head, end with tail and hold only digits, at least one, in
        // between: find_first_not_of from the end of head must land exactly where tail begins, as
        // in "...Line #123, void ...".
        const bool ok =
            line.size() > head.size() + tail.size() && line.compare(0, head.size(), head) == 0 &&
            line.compare(line.size() - tail.size(), tail.size(), tail) == 0 &&
            line.find_first_not_of("0123456789", head.size()) == line.size() - tail.size();
        if (!ok)
            return testing::AssertionFailure() << "unexpected line: " << line;
    }
    return testing::AssertionSuccess();
}

// Each broken precondition prints one assertion line to standard output, and the call goes on and
// stores the bad value.
TEST(SkalvexDlgController, BrokenPreconditionsPrintAndCarryOn)
{
    Ctl c;
    c.SetOriginalSize(800, 600);
    EXPECT_TRUE(
        PrintsAssertions([&] { c.SetPixelWidth(0); },
                         {{"W > 0", "void SkalvexDlgController::SetPixelWidth(unsigned int)"}}));
    // The zero width is stored and, locked, the height follows: 0 x 600 / 800 = 0.
    EXPECT_EQ(c.GetPixelWidth(), 0u);
    EXPECT_EQ(c.GetPixelHeight(), 0u);

    // Reloading brings back 800 x 600 after the zero width emptied both axes.
    c.SetOriginalSize(800, 600);
    EXPECT_TRUE(
        PrintsAssertions([&] { c.SetPixelHeight(0); },
                         {{"H > 0", "void SkalvexDlgController::SetPixelHeight(unsigned int)"}}));

    // A resolution of 0 is stored and gives a pixel size of 0.
    c.SetOriginalSize(800, 600);
    // A zero resolution trips two checks, the setter's and then the recompute's, in that order.
    EXPECT_TRUE(
        PrintsAssertions([&] { c.SetResolution(0.0f); },
                         {{"Value > 0.0", "void SkalvexDlgController::SetResolution(float)"},
                          {"ppi > 0.0f", "void SkalvexDlgController::RecomputePixelSize()"}}));
    EXPECT_EQ(c.GetResolution(), 0.0f);
    EXPECT_EQ(c.GetPixelWidth(), 0u);
    EXPECT_EQ(c.GetPixelHeight(), 0u);

    // Back to 72 so the print-size calls below meet no resolution check.
    c.SetResolution(72.0f);
    EXPECT_TRUE(PrintsAssertions(
        [&]
        {
            // Zero and a negative size each trip their own setter's check.
            c.SetImageSizeH(0.0f);
            c.SetImageSizeV(-1.0f);
        },
        {{"Value > 0.0", "void SkalvexDlgController::SetImageSizeH(float)"},
         {"Value > 0.0", "void SkalvexDlgController::SetImageSizeV(float)"}}));

    // Valid calls print nothing.
    EXPECT_TRUE(PrintsAssertions([&] { c.SetOriginalSize(800, 600); }, {}));
}

// Value 2 is one the setter does not handle: it must throw ExNotImplemented and leave resolution,
// unit and pixels as they were.
TEST(SkalvexDlgController, UnknownResolutionUnitThrowsBeforeChangingAnything)
{
    Ctl c;
    c.SetOriginalSize(800, 600);
    try
    {
        c.SetResolutionUnit(static_cast<Ctl::eResolutionUnit>(2));
        FAIL() << "no exception";
    }
    catch (const Vantor::ExNotImplemented& e)
    {
        // The exception records where it was raised: the file path as written here and the
        // function's signature.
        EXPECT_EQ(e.m_File, "app/dialog/SkalvexDlgController.cpp");
        // g++ spells the nested parameter type without its class, clang++ with it.
        EXPECT_TRUE(e.m_Function ==
                        "void SkalvexDlgController::SetResolutionUnit(eResolutionUnit)" ||
                    e.m_Function == "void SkalvexDlgController::SetResolutionUnit("
                                    "SkalvexDlgController::eResolutionUnit)")
            << e.m_Function;
    }
    // Nothing changed, so the throw comes before any state is touched.
    EXPECT_EQ(c.GetResolution(), 72.0f);
    EXPECT_EQ(c.GetResolutionUnit(), Ctl::PixelsPerInch);
    EXPECT_EQ(c.GetPixelWidth(), 800u);
}

TEST(SkalvexDlgController, UnsupportedUnitPairShowsMessageAndKeepsValue)
{
    long style = 0;
    // Each modal dialog goes to this callback instead of the screen; it records the message box's
    // style and answers OK.
    ModalInterceptor hook(
        [&](wxDialog* d)
        {
            if (wxMessageDialogBase* md = dynamic_cast<wxMessageDialogBase*>(d))
                style = md->GetMessageDialogStyle();
            return int(wxID_OK);
        });
    Ctl c;
    c.SetOriginalSize(800, 600);
    // 4 is a size unit ConvertUnit has no conversion for.
    const Ctl::eSizeUnit bogus = static_cast<Ctl::eSizeUnit>(4);

    // The value comes back unchanged and exactly one error box is shown.
    EXPECT_EQ(c.ConvertUnit(Ctl::Inches, bogus, 2.5f), 2.5f);
    ASSERT_EQ(hook.seen.size(), 1u);
    EXPECT_EQ(hook.seen[0].title, wxT("Skalvex"));
    EXPECT_EQ(hook.seen[0].message, wxT("The requested unit conversion is not supported."));
    EXPECT_EQ(hook.seen[0].className, wxT("wxMessageDialog"));
    EXPECT_TRUE(style & wxICON_ERROR);
    EXPECT_TRUE(style & wxOK);

    // The setter still stores the unchanged value and the new unit.
    c.SetImageSizeHUnit(bogus);
    // The setter's own conversion shows a second box.
    EXPECT_EQ(hook.seen.size(), 2u);
    EXPECT_EQ(c.GetImageSizeH(), 11.1111107f);
    EXPECT_EQ(c.GetImageSizeHUnit(), bogus);
}

// One saturation row: setup steps on a fresh controller and the pixel counts expected afterwards.
struct RangeCase
{
    const char* name;
    std::function<void(Ctl&)> steps;
    unsigned int pixelWidth, pixelHeight;
};

// Print sizes and aspect ratios whose pixel equivalent leaves the int range saturate at its
// top instead of wrapping into a small or, as the dialog shows counts, a negative size.
const RangeCase kRangeCases[] = {
    {"BelowIntRangeStaysExact",
     [](Ctl& c)
     {
         c.SetProportional(false);
         c.SetResolution(1024.0f);
         // 2097151.75 x 1024 = 2147483392, exact in float and below INT_MAX = 2147483647;
         // unlocked, the fresh height stays 0.
         c.SetImageSizeH(2097151.75f);
     },
     2147483392u, 0},
    {"OneBeyondIntRangeSaturates",
     [](Ctl& c)
     {
         c.SetProportional(false);
         c.SetResolution(1024.0f);
         // 2097152 x 1024 = 2^31, one past INT_MAX.
         c.SetImageSizeH(2097152.0f);
     },
     INT_MAX, 0},
    {"BeyondSignedRangeSaturates",
     [](Ctl& c)
     {
         c.SetProportional(false);
         // 5e7 x 72 = 3.6e9 still fits an unsigned int but not an int, so it saturates.
         c.SetImageSizeH(5e7f);
     },
     INT_MAX, 0},
    {"HugePrintWidthSaturates",
     [](Ctl& c)
     {
         c.SetProportional(false);
         c.SetImageSizeH(1e30f);
     },
     INT_MAX, 0},
    {"InfinitePrintWidthSaturates",
     [](Ctl& c)
     {
         c.SetOriginalSize(800, 600);
         // Locked, both axes get infinite sizes and both saturate.
         c.SetImageSizeH(std::numeric_limits<float>::infinity());
     },
     INT_MAX, INT_MAX},
    {"InfiniteTimesZeroRatioGivesZero",
     [](Ctl& c)
     {
         c.SetOriginalSize(0, 0);
         // The zero ratio leaves the height at 0 even beside an infinite width.
         c.SetImageSizeH(std::numeric_limits<float>::infinity());
     },
     INT_MAX, 0},
    {"TallRatioSaturatesRoundedHeight",
     [](Ctl& c)
     {
         c.SetOriginalSize(1, 100000);
         // Locked at a ratio of 100000 / 1, the height would be 50000 x 100000 = 5e9, so it
         // saturates.
         c.SetPixelWidth(50000);
     },
     50000, INT_MAX},
};

void PrintTo(const RangeCase& c, std::ostream* os)
{
    *os << c.name;
}

class RangeCaseTest : public ::testing::TestWithParam<RangeCase>
{
};

TEST_P(RangeCaseTest, PixelCountSaturates)
{
    // A fresh controller at the default 72 pixels per inch in inches for each row.
    Ctl c;
    GetParam().steps(c);
    EXPECT_EQ(c.GetPixelWidth(), GetParam().pixelWidth);
    EXPECT_EQ(c.GetPixelHeight(), GetParam().pixelHeight);
}

INSTANTIATE_TEST_SUITE_P(SkalvexDlgController, RangeCaseTest, ::testing::ValuesIn(kRangeCases),
                         [](const ::testing::TestParamInfo<RangeCase>& info)
                         { return std::string(info.param.name); });
} // namespace
