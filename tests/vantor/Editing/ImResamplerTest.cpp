/*
 * Unit tests for Vantor::ImResampler and its ContributorRow. Hand-computed results on tiny gray
 * rows are checked for box and triangle kernels, together with per-destination contributor counts,
 * weights and weight sums. The tests also cover rounding and clamping to 0..255, copying at an
 * unchanged size, leaving the source untouched, and refusing broken input by printing assertion
 * lines and then throwing a library exception. ExpectRowAndColumn runs each case as a row and as a
 * column so that both passes are compared. TwoTapFilter supplies exact weights so that the
 * rounding cases can be worked out by hand.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Editing/ImageResampling.h"
#include "TestPictures.h"

namespace
{

using Vantor::ImResampler;

// Returns the R value of each pixel in row-major order, Width * Height values.
std::vector<int> RedChannel(const Image<RGB8>& Img)
{
    std::vector<int> Values;
    for (int i = 0; i < Img.m_Width * Img.m_Height; ++i)
        Values.push_back(Img.m_Data[i].R);
    return Values;
}

// A row resampled to DstWidth, and the same values as a column resampled to DstWidth rows:
// both passes must agree.
void ExpectRowAndColumn(Vantor::ImResamplingFilter& Filter, std::initializer_list<int> Src,
                        unsigned DstSize, const std::vector<int>& Expected)
{
    ImResampler Resampler(&Filter);
    CPtr<Image<RGB8>> pRow = TestPictures::Gray(static_cast<int>(Src.size()), 1, Src);
    CPtr<Image<RGB8>> pWide = Resampler.ResampleImage(pRow, DstSize, 1);
    EXPECT_EQ(RedChannel(*pWide), Expected) << "row";

    // The column copies pRow's pixels instead of drawing a new gray picture, so both passes start
    // from identical RGB values.
    CPtr<Image<RGB8>> pColumn = new Image<RGB8>(1, static_cast<int>(Src.size()));
    for (int y = 0; y < pColumn->m_Height; ++y)
        pColumn->m_Data[y] = pRow->m_Data[y];
    CPtr<Image<RGB8>> pTall = Resampler.ResampleImage(pColumn, 1, DstSize);
    EXPECT_EQ(RedChannel(*pTall), Expected) << "column";
}

TEST(ImResampler, HalvingWithBoxAveragesTheWindow)
{
    // Destination 0 sits on source 0: source -1 is dropped, so it is the mean of 10 and 20.
    Vantor::ImBoxFilter Box;
    // The second destination sits on source 2 and averages 20, 30 and 40 to 30.
    ExpectRowAndColumn(Box, {10, 20, 30, 40}, 2, {15, 30});
}

TEST(ImResampler, DoublingRestoresTheEdgeByDividingByTheWeightSum)
{
    Vantor::ImTriangleFilter Triangle;
    // Destination centres fall at 0, 0.5, 1 and 1.5. With the triangle, 0.5 gives (10 + 20) / 2 =
    // 15. At 1.5 only source 1 remains inside the image, and dividing by its weight alone gives 20
    // instead of a darker edge.
    ExpectRowAndColumn(Triangle, {10, 20}, 4, {10, 15, 20, 20});
    Vantor::ImBoxFilter Box;
    ExpectRowAndColumn(Box, {10, 20}, 4, {10, 15, 20, 20});
}

// Enlarging 10 samples to 25 with a kernel of support 0.5: the last destination (centre 9.6)
// has no contributor and repeats the nearest source sample instead of turning black.
TEST(ImResampler, SampleWithoutContributorsRepeatsTheNearestSource)
{
    Vantor::ImBoxFilter Box;
    Vantor::ImHammingFilter Hamming;
    Vantor::ImBlackmanFilter Blackman;
    // The same expectations must hold for three kernels of different shape.
    for (Vantor::ImResamplingFilter* pFilter :
         std::initializer_list<Vantor::ImResamplingFilter*>{&Box, &Hamming, &Blackman})
    {
        ImResampler Resampler(pFilter);
        CPtr<Image<RGB8>> pSrc = TestPictures::Noise(10, 10, 7);
        CPtr<Image<RGB8>> pDst = Resampler.ResampleImage(pSrc, 25, 25);
        for (int k = 0; k < 25; ++k)
        {
            // The destination is 25 wide, so k * 25 + 24 is the last column of row k and 24 * 25 +
            // k is column k of the bottom row.
            const RGB8 Right = pDst->m_Data[k * 25 + 24];
            const RGB8 Bottom = pDst->m_Data[24 * 25 + k];
            EXPECT_FALSE(Right.R == 0 && Right.G == 0 && Right.B == 0) << "row " << k;
            EXPECT_FALSE(Bottom.R == 0 && Bottom.G == 0 && Bottom.B == 0) << "column " << k;
        }
        const RGB8 Corner = pDst->m_Data[24 * 25 + 24];
        const RGB8 SrcCorner = pSrc->m_Data[9 * 10 + 9];
        EXPECT_EQ(Corner.R, SrcCorner.R);
        EXPECT_EQ(Corner.G, SrcCorner.G);
        EXPECT_EQ(Corner.B, SrcCorner.B);
    }

    ImResampler::ContributorRow Row;
    // The arguments are the scale, the source size and the destination size, with 25 / 10 = 2.5.
    // The fallback list holds pixel 9 with weight 1.
    Row.Compute(&Box, 2.5, 10, 25);
    const ImResampler::ContributorList& Last = Row.m_pLists[24];
    ASSERT_EQ(Last.m_Count, 1u);
    EXPECT_EQ(Last.m_pContributors[0].m_Pixel, 9);
    EXPECT_EQ(Last.m_pContributors[0].m_Weight, 1.0);
    EXPECT_EQ(Last.m_WeightSum, 1.0);
}

TEST(ImResampler, ShrinkingToATenthWithBoxKeepsElevenContributors)
{
    Vantor::ImBoxFilter Box;
    ImResampler::ContributorRow Row;
    // A scale of 0.1 maps 100 samples onto 10, and destination 5 is centred on source 50.
    Row.Compute(&Box, 0.1, 100, 10);
    ASSERT_EQ(Row.m_Size, 10u);

    // Window half-width 5 around source 50, both ends included, each weighted 0.1.
    const ImResampler::ContributorList& Interior = Row.m_pLists[5];
    ASSERT_EQ(Interior.m_Count, 11u);
    // Sum adds 0.1 eleven times in pixel order, which can differ from the literal 1.1. The exact
    // comparison therefore expects the weights to be summed the same way.
    double Sum = 0.0;
    for (unsigned k = 0; k < Interior.m_Count; ++k)
    {
        EXPECT_EQ(Interior.m_pContributors[k].m_Pixel, 45 + static_cast<int>(k));
        EXPECT_EQ(Interior.m_pContributors[k].m_Weight, 0.1);
        Sum += 0.1;
    }
    EXPECT_EQ(Interior.m_WeightSum, Sum);

    // At the border the candidates left of the source are simply left out.
    const ImResampler::ContributorList& First = Row.m_pLists[0];
    // The window around source 0 would run from -5 to 5, and dropping -5..-1 leaves six pixels.
    ASSERT_EQ(First.m_Count, 6u);
    EXPECT_EQ(First.m_pContributors[0].m_Pixel, 0);
    EXPECT_EQ(First.m_pContributors[5].m_Pixel, 5);
}

TEST(ImResampler, ZeroWeightsAreDropped)
{
    // Catmull-Rom is exactly 0 at offsets 1 and 2: enlarging by 2 puts even destinations on a
    // source sample, whose neighbours then drop out.
    Vantor::ImCatmullRomFilter CatmullRom;
    ImResampler::ContributorRow Row;
    // Destination 6 sits on source 3. Destination 7 sits at 3.5 and keeps sources 2 to 5 at
    // offsets ±0.5 and ±1.5, where the kernel is not zero.
    Row.Compute(&CatmullRom, 2.0, 8, 16);
    const ImResampler::ContributorList& OnSample = Row.m_pLists[6];
    ASSERT_EQ(OnSample.m_Count, 1u);
    EXPECT_EQ(OnSample.m_pContributors[0].m_Pixel, 3);
    EXPECT_EQ(Row.m_pLists[7].m_Count, 4u);
}

// A kernel with chosen weights at offsets 0 and 1, so that a destination sitting on source 0
// gets exactly W0 * v0 + W1 * v1 before normalisation. Its Evaluate is declared plainly, not
// const, as a kernel of one's own would be, and must still override the base's.
class TwoTapFilter : public Vantor::ImResamplingFilter
{
public:
    // A support of 1.0 reaches only the direct neighbours, and the kernel is non-zero only at
    // exact offsets 0 and ±1.
    TwoTapFilter(double W0, double W1) : ImResamplingFilter(1.0), m_W0(W0), m_W1(W1) {}
    double Evaluate(double x) override
    {
        if (x == 0.0)
            return m_W0;
        if (x == 1.0 || x == -1.0)
            return m_W1;
        return 0.0;
    }

private:
    double m_W0, m_W1;
};

TEST(ImResampler, RoundsHalfAwayFromZeroThenClamps)
{
    // Each case resizes 2 x 1 to 3 x 1, so destination 0 sits on source 0 and source -1 is
    // dropped. With weights 1.25 and -0.25 that sum to 1, 1.25 * 102 = 127.5 rounds to 128, and
    // 1.25 * 2 - 0.25 * 8 = 0.5 rounds to 1. The value -0.5 rounds to -1 and clamps to 0. Value
    // records the sum before rounding.
    const struct
    {
        double W0, W1;
        int v0, v1;
        int Expected;
        const char* Value;
    } Cases[] = {
        {1.25, -0.25, 102, 0, 128, "127.5"},
        {1.25, -0.25, 204, 2, 255, "254.5"},
        {1.25, -0.25, 205, 3, 255, "255.5"},
        {1.25, -0.25, 2, 8, 1, "0.5"},
        {1.25, -0.25, 0, 1, 0, "-0.25"},
        {1.25, -0.25, 0, 2, 0, "-0.5"},
        {1.25, -0.25, 0, 200, 0, "-50"},
        {1.25, -0.25, 255, 0, 255, "318.75"},
        // Weights that cancel exactly: the sum is used undivided.
        {0.5, -0.5, 100, 50, 25, "25 undivided"},
        {0.5, -0.5, 50, 100, 0, "-25 undivided"},
    };
    for (const auto& c : Cases)
    {
        // A new filter and resampler for each case, so the weights never carry over.
        TwoTapFilter Filter(c.W0, c.W1);
        ImResampler Resampler(&Filter);
        CPtr<Image<RGB8>> pDst =
            Resampler.ResampleImage(TestPictures::Gray(2, 1, {c.v0, c.v1}), 3, 1);
        EXPECT_EQ(pDst->m_Data[0].R, c.Expected) << c.Value;
    }
}

TEST(ImResampler, NegativeLobesClampInsteadOfWrapping)
{
    // A hard step enlarged with Lanczos rings below 0 and above 255 next to the edge.
    Vantor::ImLanczos3Filter Lanczos;
    ImResampler Resampler(&Lanczos);
    CPtr<Image<RGB8>> pDst =
        Resampler.ResampleImage(TestPictures::Gray(8, 1, {0, 0, 0, 0, 255, 255, 255, 255}), 37, 1);
    const std::vector<int> Values = RedChannel(*pDst);
    int Zeros = 0, Full = 0;
    for (int x = 0; x < 37; ++x)
    {
        // The centre uses the same mapping x * 8 / 37 as the resampler. Samples left of 3 are well
        // before the step and must stay dark, and samples right of 4 must stay bright.
        const double Centre = x * 8.0 / 37.0;
        if (Centre < 3.0)
        {
            EXPECT_LE(Values[x], 20) << x;
        }
        if (Centre > 4.0)
        {
            EXPECT_GE(Values[x], 235) << x;
        }
        // The counts at exactly 0 and 255 show that overshoot lands on the bounds.
        Zeros += Values[x] == 0;
        Full += Values[x] == 255;
    }
    EXPECT_GT(Zeros, 0);
    EXPECT_GT(Full, 0);
}

TEST(ImResampler, UnchangedSizeGivesANewIdenticalImage)
{
    Vantor::ImLanczos3Filter Lanczos;
    ImResampler Resampler(&Lanczos);
    CPtr<Image<RGB8>> pSrc = TestPictures::Noise(7, 5, 3);
    CPtr<Image<RGB8>> pDst = Resampler.ResampleImage(pSrc, 7, 5);
    // &* compares the objects' addresses, so returning the source itself would fail.
    EXPECT_NE(&*pDst, &*pSrc);
    ASSERT_EQ(pDst->m_Width, 7);
    ASSERT_EQ(pDst->m_Height, 5);
    EXPECT_EQ(0, std::memcmp(pDst->m_Data, pSrc->m_Data, 7 * 5 * sizeof(RGB8)));
}

TEST(ImResampler, SourceIsNeverChanged)
{
    Vantor::ImMitchellFilter Mitchell;
    ImResampler Resampler(&Mitchell);
    CPtr<Image<RGB8>> pSrc = TestPictures::Noise(9, 6, 4);
    // The copy relies on Noise drawing the same pixels for the same size and seed.
    CPtr<Image<RGB8>> pCopy = TestPictures::Noise(9, 6, 4);
    for (auto Size : {std::make_pair(4u, 3u), std::make_pair(20u, 6u), std::make_pair(9u, 13u)})
        Resampler.ResampleImage(pSrc, Size.first, Size.second);
    EXPECT_EQ(0, std::memcmp(pSrc->m_Data, pCopy->m_Data, 9 * 6 * sizeof(RGB8)));
}

template <class Ex> bool Is(const Vantor::ExException& e)
{
    // The dynamic_cast also accepts classes derived from Ex.
    return dynamic_cast<const Ex*>(&e) != nullptr;
}

// Broken input: the assertions print, then the failure surfaces as the library's exception.
TEST(ImResampler, RefusesBrokenInputWithAssertionsAndAnException)
{
    Vantor::ImBoxFilter Box;
    struct Case
    {
        const char* Name;
        Vantor::ImResamplingFilter* pFilter;
        CPtr<Image<RGB8>> pSrc;
        unsigned Width, Height;
        // Each text must appear after "Assertion failed: " in the captured output. Zero width, for
        // example, expects two lines.
        std::vector<const char*> Printed;
        bool (*Expected)(const Vantor::ExException&);
    };
    const Case Cases[] = {
        {"zero width",
         &Box,
         TestPictures::Noise(4, 4, 1),
         0,
         2,
         {"DstWidth > 0", "Scale > 0.0"},
         Is<Vantor::ExInvalidArgument>},
        {"zero height",
         &Box,
         TestPictures::Noise(4, 4, 1),
         2,
         0,
         {"DstHeight > 0", "Scale > 0.0"},
         Is<Vantor::ExInvalidArgument>},
        {"zero height, width unchanged",
         &Box,
         TestPictures::Noise(4, 4, 1),
         4,
         0,
         {"DstHeight > 0", "Scale > 0.0"},
         Is<Vantor::ExInvalidArgument>},
        {"empty source",
         &Box,
         new Image<RGB8>(),
         2,
         2,
         {"pImg->m_Width > 0", "pImg->m_Height > 0"},
         Is<Vantor::ExInvalidArgument>},
        {"null source",
         &Box,
         CPtr<Image<RGB8>>(),
         2,
         2,
         {"pImg != NULL"},
         Is<Vantor::ExNullPointerDereference>},
        {"null filter",
         nullptr,
         TestPictures::Noise(4, 4, 1),
         2,
         2,
         {"m_pFilter in File Editing/ImageResampling.cpp", "pFilter != NULL"},
         Is<Vantor::ExNullPointerDereference>},
    };
    for (const Case& c : Cases)
    {
        // Construction happens outside the try, so a null filter must be accepted here and
        // reported only by ResampleImage.
        ImResampler Resampler(c.pFilter);
        testing::internal::CaptureStdout();
        bool Expected = false;
        try
        {
            // Any other exception escapes and fails the test. No throw at all leaves Expected
            // false.
            Resampler.ResampleImage(c.pSrc, c.Width, c.Height);
        }
        catch (const Vantor::ExException& e)
        {
            Expected = c.Expected(e);
        }
        // Capture ends after the try, so it is closed whether or not the call threw.
        const std::string Out = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(Expected) << c.Name;
        for (const char* Text : c.Printed)
            EXPECT_NE(Out.find(std::string("Assertion failed: ") + Text), std::string::npos)
                << c.Name << ":\n"
                << Out;
    }
}

} // namespace
