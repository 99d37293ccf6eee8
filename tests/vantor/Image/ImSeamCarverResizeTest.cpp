/*
 * Tests for ImSeamCarver::ResizeImage. The Resize helper wires a ProgressRecorder into a fresh
 * carver, captures stdout and returns the result, the reports and the printed text, and the first
 * tests use it to check reporting, cancellation, refused targets and that the source stays
 * unchanged. The parameterised SeamResizeReferenceTest fixture then holds every SIMD path to the
 * same bits as SeamCarverReference::Resize. It also holds those paths to CarveWithOperations,
 * which chains the public seam operations by hand, and it checks the vectorised energy-to-cost
 * loop on its own.
 */
#include "Image/ImSeamCarver.h"
#include "Image/SeamCarvingPass.h"
#include "Image/SeamRowBlocks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "SeamCarverReference.h"
#include "SimdPathScope.h"
#include "TestPictures.h"

namespace Vantor
{
namespace Simd
{
// Google Test looks this overload up by argument-dependent lookup, so it must sit in the namespace
// of Path; it names the parameter in failure messages and skip notes.
void PrintTo(Path Which, std::ostream* pOut)
{
    *pOut << (Which == Path::Portable ? "portable path" : "AVX2 path");
}
} // namespace Simd
} // namespace Vantor

using Vantor::EventArgs;
using Vantor::EventM;
using Vantor::ImSeamCarver;
using Vantor::ProgressEventArgs;

namespace
{

// Records every progress report and asks to cancel at the chosen one (counted from 1).
struct ProgressRecorder
{
    // Each report is stored before the cancel check, so the first report has count 1, and a
    // CancelAt of 0 can never match.
    void OnProgress(void* pSender, EventArgs* pArgs)
    {
        ProgressEventArgs* pRecord = static_cast<ProgressEventArgs*>(pArgs);
        Reports.push_back(pRecord->m_Progress);
        Senders.push_back(pSender);
        if (static_cast<int>(Reports.size()) == CancelAt)
            pRecord->m_Cancel = true;
    }
    std::vector<float> Reports;
    std::vector<void*> Senders;
    int CancelAt = 0;
};

// Result, progress values and captured stdout of one ResizeImage call.
struct ResizeRun
{
    CPtr<Image<RGB8>> pResult;
    std::vector<float> Reports;
    std::string Output;
};

// The recorder, handler and carver are locals, so the handler pointer given to the carver stays
// valid only for this call. CancelAt of 0 lets the run finish.
ResizeRun Resize(CPtr<Image<RGB8>> pSrc, unsigned W, unsigned H, int CancelAt = 0)
{
    ProgressRecorder Recorder;
    Recorder.CancelAt = CancelAt;
    EventM<ProgressRecorder> Handler(&Recorder, &ProgressRecorder::OnProgress);
    ImSeamCarver Carver;
    Carver.m_pProgressEvent = &Handler;
    Carver.SetSourceImage(pSrc);
    ResizeRun Out;
    // Only ResizeImage runs inside the capture, so Output holds exactly what that call printed.
    testing::internal::CaptureStdout();
    Out.pResult = Carver.ResizeImage(W, H);
    Out.Output = testing::internal::GetCapturedStdout();
    // Every report must name the carver itself as its sender.
    for (void* pSender : Recorder.Senders)
        EXPECT_EQ(pSender, &Carver);
    Out.Reports = Recorder.Reports;
    return Out;
}

// The search restarts one character after each hit, so overlapping hits count: "aa" occurs twice
// in "aaa".
int Count(const std::string& Text, const std::string& Piece)
{
    int N = 0;
    for (std::size_t At = Text.find(Piece); At != std::string::npos; At = Text.find(Piece, At + 1))
        ++N;
    return N;
}

// The log line starts with this prefix, then a line number, then HorizontalPassText.
const char* const HorizontalPassLine = "Log in Image/ImSeamCarver.cpp, line #";
const char* const HorizontalPassText =
    " in CPtr<Image<RGB8> > Vantor::ImSeamCarver::ResizeImage(unsigned int, unsigned int): "
    "Horizontal pass\n";

} // namespace

// The expected values fit progress = seams removed so far / (dw + dh), reported before seam 1, 11,
// 21 and so on of each pass, horizontal pass first. For dw 15 and dh 5 (20 seams): horizontal seam
// 1 gives 0/20, vertical seam 1 comes after 5 horizontal seams and gives 0.25, and vertical seam
// 11 gives 15/20 = 0.75. Ten vertical seams give one pass report, eleven give a second one at
// 10/11.
TEST(SeamResizeTest, ReportsProgressOnceAtStartThenEveryTenSeamsOfEachPass)
{
    struct Case
    {
        int Dw, Dh;
        std::vector<float> Reports;
    } Cases[] = {
        {0, 25, {0.0f, 0.0f, 0.4f, 0.8f}},
        {15, 5, {0.0f, 0.0f, 0.25f, 0.75f}},
        {1, 0, {0.0f, 0.0f}},
        {10, 0, {0.0f, 0.0f}},
        {11, 0, {0.0f, 0.0f, 10.0f / 11.0f}},
    };
    for (const Case& C : Cases)
    {
        SCOPED_TRACE(testing::Message() << "dw " << C.Dw << ", dh " << C.Dh);
        CPtr<Image<RGB8>> pSrc = TestPictures::Noise(30, 40, 1);
        ResizeRun R = Resize(pSrc, 30 - C.Dw, 40 - C.Dh);
        EXPECT_EQ(R.Reports, C.Reports);
        ASSERT_TRUE(R.pResult != nullptr);
        EXPECT_EQ(R.pResult->m_Width, 30 - C.Dw);
        EXPECT_EQ(R.pResult->m_Height, 40 - C.Dh);
        // The horizontal pass is logged exactly once, even when dh is 0, and its line is the first
        // thing printed.
        EXPECT_EQ(Count(R.Output, HorizontalPassText), 1) << R.Output;
        EXPECT_EQ(R.Output.rfind(HorizontalPassLine, 0), 0u) << R.Output;
    }
}

// A target equal to the source size still gives a new image, but with no reports and no log.
TEST(SeamResizeTest, TargetEqualToSourceReturnsSeparateCopyWithoutReports)
{
    CPtr<Image<RGB8>> pSrc = TestPictures::Noise(7, 5, 2);
    ResizeRun R = Resize(pSrc, 7, 5);
    ASSERT_TRUE(R.pResult != nullptr);
    EXPECT_TRUE(R.pResult != pSrc.operator->());
    // Difference returns an empty string when the two images match.
    EXPECT_EQ(TestPictures::Difference(*pSrc, *R.pResult), "");
    EXPECT_TRUE(R.Reports.empty());
    EXPECT_EQ(R.Output, "");
}

TEST(SeamResizeTest, CancelReturnsNullAtTheReportThatAskedForIt)
{
    CPtr<Image<RGB8>> pSrc = TestPictures::Noise(40, 30, 4);
    // Two sample pixels of the 1200, compared after both cancelled runs to show that the source
    // was not touched.
    const std::vector<int> Before = {pSrc->m_Data[0].R, pSrc->m_Data[599].G};

    // Cancelling at the very first report stops the call before the horizontal pass logs anything.
    ResizeRun First = Resize(pSrc, 20, 25, 1);
    EXPECT_TRUE(First.pResult == nullptr);
    EXPECT_EQ(First.Reports, std::vector<float>{0.0f});
    EXPECT_EQ(First.Output, "") << "no pass may start after a cancel at the first report";

    // Reports: start, horizontal seam 1, vertical seams 1 and 11: cancel at the last one.
    ResizeRun During = Resize(pSrc, 20, 25, 4);
    EXPECT_TRUE(During.pResult == nullptr);
    EXPECT_EQ(During.Reports, (std::vector<float>{0.0f, 0.0f, 0.2f, 0.6f}));
    EXPECT_EQ(Count(During.Output, HorizontalPassText), 1);

    EXPECT_EQ(Before, (std::vector<int>{pSrc->m_Data[0].R, pSrc->m_Data[599].G}));
}

// The source is 40 x 40. Larger targets throw ExNotImplemented with no assertion required, and a
// zero side prints an assertion and throws ExInvalidArgument. 41 x 0 is both wider and zero-high,
// yet it must give the zero-height error, so the zero checks come first. No case may report
// progress or start a pass.
TEST(SeamResizeTest, RefusesTargetsItCannotReachBeforeAnyReport)
{
    struct Case
    {
        unsigned W, H;
        const char* Assertion;
        bool Larger;
    } Cases[] = {
        {50, 30, nullptr, true}, // 10 wider, 10 lower
        {30, 41, nullptr, true},
        {0, 20, "Assertion failed: W > 0 in File Image/ImSeamCarver.cpp", false},
        {20, 0, "Assertion failed: H > 0 in File Image/ImSeamCarver.cpp", false},
        {41, 0, "Assertion failed: H > 0 in File Image/ImSeamCarver.cpp", true},
    };
    for (const Case& C : Cases)
    {
        SCOPED_TRACE(testing::Message() << C.W << " x " << C.H);
        ProgressRecorder Recorder;
        EventM<ProgressRecorder> Handler(&Recorder, &ProgressRecorder::OnProgress);
        ImSeamCarver Carver;
        Carver.m_pProgressEvent = &Handler;
        Carver.SetSourceImage(TestPictures::Noise(40, 40, 6));
        testing::internal::CaptureStdout();
        if (C.Larger)
            EXPECT_THROW(Carver.ResizeImage(C.W, C.H), Vantor::ExNotImplemented);
        else
            EXPECT_THROW(Carver.ResizeImage(C.W, C.H), Vantor::ExInvalidArgument);
        const std::string Out = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(Recorder.Reports.empty());
        if (C.Assertion)
        {
            EXPECT_EQ(Out.rfind(C.Assertion, 0), 0u) << Out;
        }
        EXPECT_EQ(Count(Out, "Horizontal pass"), 0);
    }
}

// With no source the null assertion prints before ExNullPointerDereference. An image without
// pixels is then refused as an invalid argument.
TEST(SeamResizeTest, MissingSourceThrowsAfterItsAssertion)
{
    ImSeamCarver Carver;
    testing::internal::CaptureStdout();
    EXPECT_THROW(Carver.ResizeImage(1, 1), Vantor::ExNullPointerDereference);
    const std::string Out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(Out.rfind("Assertion failed: m_pSourceImage != NULL in File "
                        "Image/ImSeamCarver.cpp, Line #",
                        0),
              0u)
        << Out;

    Carver.SetSourceImage(new Image<RGB8>());
    testing::internal::CaptureStdout();
    EXPECT_THROW(Carver.ResizeImage(1, 1), Vantor::ExInvalidArgument);
    // The output is dropped, but the capture must still be closed.
    testing::internal::GetCapturedStdout();
}

TEST(SeamResizeTest, WithoutHandlerRunsToTheEndAndLeavesSourceAlone)
{
    CPtr<Image<RGB8>> pSrc = TestPictures::PhotoLike(100, 80, 9);
    // Assignment deep-copies the pixels, so pCopy keeps the original values to compare against.
    CPtr<Image<RGB8>> pCopy = new Image<RGB8>();
    *pCopy = *pSrc;
    ImSeamCarver Carver;
    Carver.SetSourceImage(pSrc);
    testing::internal::CaptureStdout();
    CPtr<Image<RGB8>> pFirst = Carver.ResizeImage(90, 70);
    CPtr<Image<RGB8>> pSecond = Carver.ResizeImage(90, 70);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(pFirst->m_Width, 90);
    EXPECT_EQ(pFirst->m_Height, 70);
    EXPECT_EQ(TestPictures::Difference(*pCopy, *pSrc), "");
    // Both calls run without a progress handler, and the second repeats the first exactly.
    EXPECT_EQ(TestPictures::Difference(*pFirst, *pSecond), "")
        << "each call starts from the source";
}

// The right (noise) half of the source must come through unchanged as the last 20 columns of the
// 30-column result, so all ten removed columns came from the flat left half.
TEST(SeamResizeTest, NarrowingRemovesFlatPixelsBeforeTexture)
{
    // Left half one flat colour, right half noise: ten columns out must all come from the left.
    const int W = 40, H = 20;
    CPtr<Image<RGB8>> pSrc = TestPictures::Noise(W, H, 8);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W / 2; ++x)
        {
            RGB8& Px = pSrc->m_Data[y * W + x];
            Px.R = 120;
            Px.G = 140;
            Px.B = 90;
        }
    CPtr<Image<RGB8>> pDst;
    testing::internal::CaptureStdout();
    {
        ImSeamCarver Carver;
        Carver.SetSourceImage(pSrc);
        pDst = Carver.ResizeImage(W - 10, H);
    }
    testing::internal::GetCapturedStdout();
    CPtr<Image<RGB8>> pTexture = pSrc->GetSubImage(W / 2, 0, W / 2, H);
    CPtr<Image<RGB8>> pKept = pDst->GetSubImage(W / 2 - 10, 0, W / 2, H);
    EXPECT_EQ(TestPictures::Difference(*pTexture, *pKept), "");
}

TEST(SeamResizeTest, UnimplementedOperationsThrow)
{
    ImSeamCarver Carver;
    EXPECT_THROW(Carver.EliminateObjects(ImSeamCarver::EliminateVertical),
                 Vantor::ExNotImplemented);
    EXPECT_THROW(Carver.CreateLiveCarveMap(), Vantor::ExNotImplemented);
}

namespace
{

// The public operations strung together one seam at a time, as ResizeImage is defined: energy
// map once, then per seam a fresh cost map, the seam traced back, cut out of the picture and
// the energy map, and healed after a horizontal one.
CPtr<Image<RGB8>> CarveWithOperations(const Image<RGB8>& Src, int W, int H)
{
    // The energy map is computed once and then kept in step by cutting each seam out of it as well
    // as the picture. A horizontal seam has one entry per column, a vertical one has one entry per
    // row. The result is cropped to W x H at the top-left corner, the size ResizeImage returns.
    ImSeamCarver Carver;
    CPtr<Image<RGB8>> pWork = new Image<RGB8>();
    *pWork = Src;
    CPtr<Image<Alpha8>> pEnergy = Carver.ComputeEnergyMap(*pWork, 0, 0);
    ImSeamCarver::Seam Horizontal(Src.m_Width);
    for (int i = 0; i < Src.m_Height - H; ++i)
    {
        // The cost map is rebuilt from the current energy map for every seam.
        Horizontal.BacktrackMinimalSeamHorz(*Carver.ComputeSeamCostMapHorz(*pEnergy));
        Horizontal.RemoveFromImage(*pWork);
        Horizontal.RemoveFromImage(*pEnergy);
        Horizontal.HealEnergyMap(*pEnergy, *pWork);
    }
    ImSeamCarver::Seam Vertical(Src.m_Height);
    for (int i = 0; i < Src.m_Width - W; ++i)
    {
        Vertical.BacktrackMinimalSeamVert(*Carver.ComputeSeamCostMapVert(*pEnergy));
        Vertical.RemoveFromImage(*pWork);
        Vertical.RemoveFromImage(*pEnergy);
    }
    return pWork->GetSubImage(0, 0, W, H);
}

// What ResizeImage gives must be what Expected (the reference carver, or the operations one
// seam at a time) gives, to the bit.
void ExpectSameAs(CPtr<Image<RGB8>> (*Expected)(const Image<RGB8>&, int, int),
                  CPtr<Image<RGB8>> pSrc, int W, int H)
{
    SCOPED_TRACE(testing::Message()
                 << pSrc->m_Width << " x " << pSrc->m_Height << " -> " << W << " x " << H);
    ImSeamCarver Carver;
    Carver.SetSourceImage(pSrc);
    testing::internal::CaptureStdout();
    CPtr<Image<RGB8>> pActual = Carver.ResizeImage(W, H);
    testing::internal::GetCapturedStdout();
    // An ASSERT here only leaves this helper, which is why the looping tests check HasFatalFailure
    // after each call.
    ASSERT_EQ(TestPictures::Difference(*Expected(*pSrc, W, H), *pActual), "");
}

void ExpectSameAsReference(CPtr<Image<RGB8>> pSrc, int W, int H)
{
    ExpectSameAs(SeamCarverReference::Resize, pSrc, W, H);
}

void ExpectSameAsOperations(CPtr<Image<RGB8>> pSrc, int W, int H)
{
    ExpectSameAs(CarveWithOperations, pSrc, W, H);
}

// Every SIMD path the build and processor offer must give the reference's bits.
class SeamResizeReferenceTest : public testing::TestWithParam<Vantor::Simd::Path>
{
protected:
    // The scope switches to the test's path for the fixture's lifetime. The optional allows
    // building it from GetParam here instead of in the constructor.
    void SetUp() override
    {
        m_Path.emplace(GetParam());
        if (!m_Path->Selected())
            GTEST_SKIP() << "this build or processor lacks the path";
    }

private:
    std::optional<SimdPathScope> m_Path;
};

} // namespace

TEST_P(SeamResizeReferenceTest, MatchesReferenceOnRandomSizesAndContents)
{
    // A fixed seed makes the 300 trials the same on every run.
    std::mt19937 Rng(20261214);
    for (int Trial = 0; Trial < 300; ++Trial)
    {
        // Mostly small pictures, some one pixel wide or high, some left at full size.
        const int SrcW = Trial % 17 == 0 ? 1 : 1 + static_cast<int>(Rng() % 36);
        const int SrcH = Trial % 13 == 0 ? 1 : 1 + static_cast<int>(Rng() % 36);
        const int W = Trial % 5 == 0 ? SrcW : 1 + static_cast<int>(Rng() % SrcW);
        const int H = Trial % 7 == 0 ? SrcH : 1 + static_cast<int>(Rng() % SrcH);
        const int Levels = static_cast<int>(Rng() % 4); // 0: full range; 1-3: many ties
        ExpectSameAsReference(TestPictures::Noise(SrcW, SrcH, Rng(), Levels), W, H);
        // Stops at the first mismatch instead of repeating it in later trials.
        if (HasFatalFailure())
            return;
    }
}

TEST_P(SeamResizeReferenceTest, MatchesReferenceOnLargerPictures)
{
    ExpectSameAsReference(TestPictures::PhotoLike(160, 120, 1), 120, 90);
    ExpectSameAsReference(TestPictures::PhotoLike(97, 131, 2), 61, 70);
    // 62 of 64 columns and 45 of 48 rows go.
    ExpectSameAsReference(TestPictures::PhotoLike(64, 48, 3), 2, 3);
    ExpectSameAsReference(TestPictures::Noise(150, 100, 4, 2), 110, 70);
}

// Hundreds of seams out of one picture: rows run out of spare room and the picture is cut in
// several rounds.
TEST_P(SeamResizeReferenceTest, MatchesReferenceWhenMostOfThePictureGoes)
{
    // 290 vertical seams out of 300 columns, plus 4 horizontal ones.
    ExpectSameAsReference(TestPictures::Noise(300, 24, 5, 2), 10, 20);
    ExpectSameAsReference(TestPictures::PhotoLike(48, 300, 6), 40, 20);
}

// Rows several blocks of the pass's row layout wide, cut often enough to use up their spare
// room again and again: seams crowd into a flat band a block wide, or wander over texture
// across block borders, through a healed horizontal pass and a plain vertical one.
TEST_P(SeamResizeReferenceTest, MatchesReferenceWhenSeamsCrossManyBlocks)
{
    // The band starts two blocks in and is Block + 60 cells wide. Removing Block + 40 seams from
    // Wide leaves the target, so every seam could fit inside the flat band. pColumns is the same
    // layout turned on its side, for the horizontal pass.
    const int Block = Vantor::SeamRowBlocks::BlockCells;
    const int Wide = 9 * Block;
    const int Band = 2 * Block;
    CPtr<Image<RGB8>> pRows = TestPictures::Noise(Wide, 12, 9, 3);
    CPtr<Image<RGB8>> pColumns = TestPictures::Noise(12, Wide, 10, 3);
    for (int i = 0; i < 12; ++i)
        for (int j = Band; j < Band + Block + 60; ++j)
        {
            pRows->m_Data[i * Wide + j] = RGB8();
            pColumns->m_Data[j * 12 + i] = RGB8();
        }
    ExpectSameAsReference(pRows, Wide - Block - 40, 10);
    ExpectSameAsReference(pColumns, 10, Wide - Block - 40);
    // 2 * Block + 50 seams cross at least two block borders.
    ExpectSameAsReference(TestPictures::PhotoLike(3 * Block + 50, 40, 11), Block, 30);
    ExpectSameAsReference(TestPictures::PhotoLike(36, 3 * Block + 50, 12), 30, Block);
}

// The incremental pass that ResizeImage runs and the operations one by one are two roads to
// the same picture.
TEST_P(SeamResizeReferenceTest, MatchesTheOperationsOneSeamAtATime)
{
    std::mt19937 Rng(20261215);
    for (int Trial = 0; Trial < 150; ++Trial)
    {
        const int SrcW = Trial % 11 == 0 ? 1 : 1 + static_cast<int>(Rng() % 30);
        const int SrcH = Trial % 13 == 0 ? 1 : 1 + static_cast<int>(Rng() % 30);
        // Unlike the reference trials, no branch keeps a full side, though the random target can
        // still equal the source.
        const int W = 1 + static_cast<int>(Rng() % SrcW);
        const int H = 1 + static_cast<int>(Rng() % SrcH);
        const int Levels = static_cast<int>(Rng() % 4);
        ExpectSameAsOperations(TestPictures::Noise(SrcW, SrcH, Rng(), Levels), W, H);
        if (HasFatalFailure())
            return;
    }
    ExpectSameAsOperations(TestPictures::PhotoLike(97, 131, 2), 61, 70);
    ExpectSameAsOperations(TestPictures::PhotoLike(48, 300, 6), 40, 20);
    ExpectSameAsOperations(TestPictures::Noise(300, 24, 5, 2), 10, 20);
}

// The vector loop turns energies into costs without dividing; a cost one unit in the last place
// off would rarely change a seam, so each of the 256 energies is held to the division here.
TEST_P(SeamResizeReferenceTest, CostLoopGivesEveryEnergyTheCorrectlyRoundedQuotient)
{
    // The energies are fed in groups of EnergyCostsAtOnce, as the vector loop takes them.
    for (int First = 0; First < 256; First += Vantor::EnergyCostsAtOnce)
    {
        unsigned char Energies[Vantor::EnergyCostsAtOnce];
        double Costs[Vantor::EnergyCostsAtOnce];
        for (int k = 0; k < Vantor::EnergyCostsAtOnce; ++k)
            Energies[k] = static_cast<unsigned char>(First + k);
        Vantor::SeamEnergyCosts(Energies, Costs);
        for (int k = 0; k < Vantor::EnergyCostsAtOnce; ++k)
        {
            // IEEE division gives the correctly rounded quotient, for example 255 / 255.0 = 1.0
            // exactly. memcmp compares bits, so a difference in the last place fails.
            const double Expected = (First + k) / 255.0;
            EXPECT_EQ(std::memcmp(&Costs[k], &Expected, sizeof Expected), 0)
                << "energy " << First + k << ": " << Costs[k] << " instead of " << Expected;
        }
    }
}

// The name generator turns each path into a readable suffix, such as
// Paths/SeamResizeReferenceTest.X/Portable.
INSTANTIATE_TEST_SUITE_P(Paths, SeamResizeReferenceTest,
                         testing::Values(Vantor::Simd::Path::Portable, Vantor::Simd::Path::Avx2),
                         [](const testing::TestParamInfo<Vantor::Simd::Path>& Info) {
                             return Info.param == Vantor::Simd::Path::Portable ? "Portable"
                                                                               : "Avx2";
                         });
