/*
 * Tests the seam carver's map stages and Seam operations on small hand-built inputs: energy maps
 * from RGB pictures, cumulative cost maps, backtracking a minimal seam, removing and healing along
 * a seam, marking it, and turning maps into grey pictures. Helpers flatten images into vectors so
 * a whole map compares with one EXPECT_EQ. Other helpers build energy and cost maps from literal
 * values and transpose images, so horizontal operations can be checked against vertical ones.
 * Seams come either from backtracking or from positions written directly through GetItem by
 * SetPositions.
 */
#include "Image/ImSeamCarver.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <sstream>
#include <string>
#include <vector>

#include "CoreTestSupport.h"
#include "TestPictures.h"

using Vantor::ImSeamCarver;
using Seam = Vantor::ImSeamCarver::Seam;

namespace
{

// Reads the A channel of every cell in row-major order.
std::vector<int> Samples(const Image<Alpha8>& Map)
{
    std::vector<int> Out;
    for (int i = 0; i < Map.m_Width * Map.m_Height; ++i)
        Out.push_back(Map.m_Data[i].A);
    return Out;
}

// Packs the channels as R + 1000*G + 1000000*B, so two pixels compare equal only when all three
// channels do; (1, 2, 3) gives 3002001.
std::vector<int> Grays(const Image<RGB8>& Img)
{
    std::vector<int> Out;
    for (int i = 0; i < Img.m_Width * Img.m_Height; ++i)
        Out.push_back(Img.m_Data[i].R + Img.m_Data[i].G * 1000 + Img.m_Data[i].B * 1000000);
    return Out;
}

// Values must hold at least W * H entries; each is cast to a byte in row-major order.
CPtr<Image<Alpha8>> EnergyMap(int W, int H, std::vector<int> Values)
{
    CPtr<Image<Alpha8>> pMap = new Image<Alpha8>(W, H);
    for (int i = 0; i < W * H; ++i)
        pMap->m_Data[i].A = static_cast<unsigned char>(Values[i]);
    return pMap;
}

CPtr<Image<double>> CostMap(int W, int H, std::vector<double> Values)
{
    CPtr<Image<double>> pMap = new Image<double>(W, H);
    for (int i = 0; i < W * H; ++i)
        pMap->m_Data[i] = Values[i];
    return pMap;
}

// Source (x, y) lands at destination row x, column y, index x * Src.m_Height + y, in an image
// Src.m_Height wide and Src.m_Width high.
template <class T> CPtr<Image<T>> Transposed(const Image<T>& Src)
{
    CPtr<Image<T>> pDst = new Image<T>(Src.m_Height, Src.m_Width);
    for (int y = 0; y < Src.m_Height; ++y)
        for (int x = 0; x < Src.m_Width; ++x)
            pDst->m_Data[x * Src.m_Height + y] = Src.m_Data[y * Src.m_Width + x];
    return pDst;
}

std::vector<unsigned long> Positions(Seam& S, int Count)
{
    std::vector<unsigned long> Out;
    for (int i = 0; i < Count; ++i)
        Out.push_back(S.GetItem(i));
    return Out;
}

// Sets the orientation first, then writes each position through the reference GetItem returns; the
// seam must already have Items.size() entries.
void SetPositions(Seam& S, ImSeamCarver::SeamOrientation Orientation,
                  std::vector<unsigned long> Items)
{
    S.SetOrientation(Orientation);
    for (std::size_t i = 0; i < Items.size(); ++i)
        S.GetItem(static_cast<int>(i)) = Items[i];
}

} // namespace

// Halved differences truncate toward zero. In {10, 99, 13}, edge cell 0 gets (99 - 10) / 2 = 44
// and cell 2 gets 43. The middle cell of {10, 50, 7} gets 1, because (7 - 10) / 2 = -1.5 truncates
// to -1, not -2.
TEST(SeamEnergyTest, HalvedDifferencesTruncateTowardZeroOnBothSigns)
{
    struct Case
    {
        std::initializer_list<int> Row;
        std::vector<int> Energy;
    } Cases[] = {
        {{10, 99, 13}, {44, 1, 43}},
        {{13, 99, 10}, {43, 1, 44}},
        {{10, 50, 7}, {20, 1, 21}},
    };
    ImSeamCarver Carver;
    for (const Case& C : Cases)
    {
        CPtr<Image<RGB8>> pImg = TestPictures::Gray(3, 1, C.Row);
        EXPECT_EQ(Samples(*Carver.ComputeEnergyMap(*pImg, 0, 0)), C.Energy);
    }
}

TEST(SeamEnergyTest, GrayLevelIsTheTruncatedChannelMean)
{
    // (10 + 10 + 11) / 3 = 10 and (30 + 30 + 32) / 3 = 30: Dx = (30 - 10) / 2 = 10.
    CPtr<Image<RGB8>> pImg = new Image<RGB8>(3, 1);
    pImg->m_Data[0].R = pImg->m_Data[0].G = 10;
    pImg->m_Data[0].B = 11;
    pImg->m_Data[2].R = pImg->m_Data[2].G = 30;
    pImg->m_Data[2].B = 32;
    ImSeamCarver Carver;
    EXPECT_EQ(Samples(*Carver.ComputeEnergyMap(*pImg, 0, 0))[1], 10);
}

// An edge cell uses itself as its missing neighbour. Stripe cell 0 therefore gets (255 - 0) / 2 =
// 127 from its right neighbour, while inner cells see equal neighbours and score 0 whatever their
// own value.
TEST(SeamEnergyTest, EdgesClampAndOwnGrayLevelIsIgnored)
{
    ImSeamCarver Carver;
    CPtr<Image<RGB8>> pStripes = TestPictures::Gray(4, 2, {0, 255, 0, 255, 0, 255, 0, 255});
    EXPECT_EQ(Samples(*Carver.ComputeEnergyMap(*pStripes, 0, 0)),
              (std::vector<int>{127, 0, 0, 127, 127, 0, 0, 127}));

    CPtr<Image<RGB8>> pFlat = TestPictures::Gray(2, 2, {90, 90, 90, 90});
    EXPECT_EQ(Samples(*Carver.ComputeEnergyMap(*pFlat, 0, 0)), (std::vector<int>(4, 0)));

    // Left 0, right 255, above 0, below 255: the largest energy there is.
    CPtr<Image<RGB8>> pPeak = TestPictures::Gray(3, 3, {0, 0, 0, 0, 77, 255, 255, 255, 255});
    // 254 is 127 from the horizontal difference plus 127 from the vertical one; the centre's 77
    // plays no part.
    EXPECT_EQ(Samples(*Carver.ComputeEnergyMap(*pPeak, 0, 0))[4], 254);
}

// Padding (2, 1) fills the last two columns and the last row with 255. Every other cell keeps its
// unpadded energy, including cells whose neighbours lie in the padding.
TEST(SeamEnergyTest, PaddingLeavesFillerButNeighboursStillSeeThePicture)
{
    ImSeamCarver Carver;
    CPtr<Image<RGB8>> pImg = TestPictures::Noise(6, 4, 7);
    const std::vector<int> Full = Samples(*Carver.ComputeEnergyMap(*pImg, 0, 0));
    const std::vector<int> Padded = Samples(*Carver.ComputeEnergyMap(*pImg, 2, 1));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
        {
            const int i = y * 6 + x;
            EXPECT_EQ(Padded[i], (x >= 4 || y >= 3) ? 255 : Full[i]) << x << "," << y;
        }
}

// A cost is energy / 255 plus the least cost among the cells above at x-1, x and x+1. Cell 4 gets
// 102 / 255 = 0.4 plus min(0.2, 0, 1.0) = 0, and cell 8 gets 0 plus min(0.4, 0.2) = 0.2.
TEST(SeamCostMapTest, VerticalMapAddsEnergyToTheCheapestCellAbove)
{
    ImSeamCarver Carver;
    CPtr<Image<Alpha8>> pEnergy = EnergyMap(3, 3, {51, 0, 255, 0, 102, 51, 255, 51, 0});
    CPtr<Image<double>> pCost = Carver.ComputeSeamCostMapVert(*pEnergy);
    const std::vector<double> Expected = {0.2, 0.0, 1.0, 0.0, 0.4, 0.2, 1.0, 0.2, 0.2};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(pCost->m_Data[i], Expected[i]) << "cell " << i;
}

// With one column the only cell above is the one directly over it, so costs accumulate. The
// expected sums are formed in the same order because the doubles are compared exactly.
TEST(SeamCostMapTest, OneColumnMapIsTheRunningSum)
{
    ImSeamCarver Carver;
    CPtr<Image<Alpha8>> pEnergy = EnergyMap(1, 4, {51, 255, 0, 102});
    CPtr<Image<double>> pCost = Carver.ComputeSeamCostMapVert(*pEnergy);
    const double Expected[] = {0.2, 0.2 + 1.0, 0.2 + 1.0, 0.2 + 1.0 + 0.4};
    for (int y = 0; y < 4; ++y)
        EXPECT_EQ(pCost->m_Data[y], Expected[y]);

    // A one-column map leaves column 0 as the only choice in every row.
    Seam S(4);
    S.BacktrackMinimalSeamVert(*pCost);
    EXPECT_EQ(Positions(S, 4), (std::vector<unsigned long>(4, 0)));
}

// A noise picture's padded energy map, run through the horizontal cost map, must equal the result
// of transposing, running the vertical cost map and transposing back, cell for cell; ASSERT_EQ
// stops at the first differing cell.
TEST(SeamCostMapTest, HorizontalMapIsTheVerticalMapOfTheTransposedEnergy)
{
    ImSeamCarver Carver;
    for (int Levels : {0, 3})
    {
        CPtr<Image<RGB8>> pImg = TestPictures::Noise(9, 6, 11 + Levels, Levels);
        CPtr<Image<Alpha8>> pEnergy = Carver.ComputeEnergyMap(*pImg, 1, 2);
        CPtr<Image<double>> pHorz = Carver.ComputeSeamCostMapHorz(*pEnergy);
        CPtr<Image<double>> pVert = Carver.ComputeSeamCostMapVert(*Transposed(*pEnergy));
        CPtr<Image<double>> pBack = Transposed(*pVert);
        for (int i = 0; i < 9 * 6; ++i)
            ASSERT_EQ(pHorz->m_Data[i], pBack->m_Data[i]) << "cell " << i;
    }
}

// Positions are listed from the top row down. Backtracking starts at the first minimum in the
// bottom row and climbs to the least of the up to three cells above, preferring the larger index
// on a tie. In the all-zero case it starts at column 0 and moves one column right per row until it
// stays at column 3.
TEST(SeamBacktrackTest, StartsAtFirstMinimumAndClimbsWithTiesToTheLargerIndex)
{
    struct Case
    {
        const char* What;
        int W, H;
        std::vector<double> Map;
        std::vector<unsigned long> Seam;
    } Cases[] = {
        {"first least in bottom row", 3, 1, {0.5, 0.2, 0.2}, {1}},
        {"three-way tie goes right", 3, 2, {0.3, 0.3, 0.3, 0.5, 0.2, 0.5}, {2, 1}},
        {"left edge tie goes right", 3, 2, {0.4, 0.4, 0.9, 0.1, 0.5, 0.5}, {1, 0}},
        {"right edge tie stays", 3, 2, {0.1, 0.4, 0.4, 0.5, 0.5, 0.1}, {2, 2}},
        {"strictly smaller left wins", 3, 2, {0.1, 0.2, 0.3, 0.5, 0.1, 0.5}, {0, 1}},
        {"left and centre tie, right larger", 3, 2, {0.2, 0.2, 0.3, 0.5, 0.1, 0.5}, {1, 1}},
        {"all zeros walks to the last column",
         4,
         6,
         std::vector<double>(24, 0.0),
         {3, 3, 3, 2, 1, 0}},
    };
    for (const Case& C : Cases)
    {
        SCOPED_TRACE(C.What);
        CPtr<Image<double>> pMap = CostMap(C.W, C.H, C.Map);
        Seam Vert(C.H);
        Vert.BacktrackMinimalSeamVert(*pMap);
        EXPECT_EQ(Vert.GetOrientation(), ImSeamCarver::SeamVertical);
        EXPECT_EQ(Positions(Vert, C.H), C.Seam);

        // The same case on the transposed map, walked as a horizontal seam, must give the same
        // positions.
        Seam Horz(C.H);
        Horz.BacktrackMinimalSeamHorz(*Transposed(*pMap));
        EXPECT_EQ(Horz.GetOrientation(), ImSeamCarver::SeamHorizontal);
        EXPECT_EQ(Positions(Horz, C.H), C.Seam);
    }
}

// In each row the pixels right of the seam move one left and the freed last pixel becomes 0. Row 0
// loses column 2, and row 1 loses column 0 and reads 50, 60, 0.
TEST(SeamCutTest, VerticalSeamShiftsEachRowLeftAndBlackensTheEnd)
{
    CPtr<Image<RGB8>> pImg = TestPictures::Gray(3, 2, {10, 20, 30, 40, 50, 60});
    Seam S(2);
    SetPositions(S, ImSeamCarver::SeamVertical, {2, 0});
    S.RemoveFromImage(*pImg);
    EXPECT_EQ(Grays(*pImg), Grays(*TestPictures::Gray(3, 2, {10, 20, 0, 50, 60, 0})));
}

// A horizontal seam holds one row per column: column 0 loses row 0 and column 1 loses row 2, and
// the cells below move up. The freed bottom cell gets 255 in an energy map, DBL_MAX in a cost map
// and 0 in a picture.
TEST(SeamCutTest, HorizontalSeamShiftsColumnsUpWithMapFillers)
{
    Seam S(2);
    SetPositions(S, ImSeamCarver::SeamHorizontal, {0, 2});

    CPtr<Image<Alpha8>> pEnergy = EnergyMap(2, 3, {1, 2, 3, 4, 5, 6});
    S.RemoveFromImage(*pEnergy);
    EXPECT_EQ(Samples(*pEnergy), (std::vector<int>{3, 2, 5, 4, 255, 255}));

    CPtr<Image<double>> pCost = CostMap(2, 3, {1, 2, 3, 4, 5, 6});
    S.RemoveFromCostMap(*pCost);
    const std::vector<double> Expected = {3, 2, 5, 4, DBL_MAX, DBL_MAX};
    EXPECT_EQ(std::vector<double>(pCost->m_Data, pCost->m_Data + 6), Expected);

    CPtr<Image<RGB8>> pImg = TestPictures::Gray(2, 3, {1, 2, 3, 4, 5, 6});
    S.RemoveFromImage(*pImg);
    EXPECT_EQ(Grays(*pImg), Grays(*TestPictures::Gray(2, 3, {3, 2, 5, 4, 0, 0})));
}

TEST(SeamCutTest, UnknownOrientationThrowsBeforeAnyChangeAndOtherValuesDoNothing)
{
    CPtr<Image<RGB8>> pImg = TestPictures::Noise(3, 3, 5);
    CPtr<Image<Alpha8>> pEnergy = EnergyMap(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    CPtr<Image<double>> pCost = CostMap(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    const std::vector<int> Pixels = Grays(*pImg);
    const std::vector<int> Energies = Samples(*pEnergy);

    // A seam never given an orientation throws ExSeamOrientationUnknown from every operation.
    Seam Unknown(3);
    for (int i = 0; i < 3; ++i)
        Unknown.GetItem(i) = 0;
    EXPECT_THROW(Unknown.RemoveFromImage(*pImg), Vantor::ExSeamOrientationUnknown);
    EXPECT_THROW(Unknown.RemoveFromImage(*pEnergy), Vantor::ExSeamOrientationUnknown);
    EXPECT_THROW(Unknown.RemoveFromCostMap(*pCost), Vantor::ExSeamOrientationUnknown);
    EXPECT_THROW(Unknown.HealEnergyMap(*pEnergy, *pImg), Vantor::ExSeamOrientationUnknown);
    EXPECT_THROW(Unknown.MarkInImage(*pImg), Vantor::ExSeamOrientationUnknown);

    // Orientation value 2 throws nothing, and the checks below show that neither seam changed the
    // picture or either map.
    Seam Odd(3);
    SetPositions(Odd, static_cast<ImSeamCarver::SeamOrientation>(2), {0, 0, 0});
    Odd.RemoveFromImage(*pImg);
    Odd.RemoveFromImage(*pEnergy);
    Odd.RemoveFromCostMap(*pCost);
    Odd.HealEnergyMap(*pEnergy, *pImg);
    Odd.MarkInImage(*pImg);

    EXPECT_EQ(Grays(*pImg), Pixels);
    EXPECT_EQ(Samples(*pEnergy), Energies);
    EXPECT_EQ(std::vector<double>(pCost->m_Data, pCost->m_Data + 9),
              (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST(SeamHealTest, SeamInTopRowRewritesOnlyTopRowWithItsHorizontalTerm)
{
    // Row 0's true energy would include (g(x, 1) - g(x, 0)) / 2; healing leaves that term out.
    CPtr<Image<RGB8>> pImg = TestPictures::Gray(3, 3, {0, 100, 200, 250, 250, 250, 250, 250, 250});
    CPtr<Image<Alpha8>> pEnergy = EnergyMap(3, 3, std::vector<int>(9, 77));
    Seam S(3);
    // Row 0 of each column is the seam, so only row 0 is rewritten. Cell 1 gets (200 - 0) / 2 =
    // 100 and the edge cells get 50, while rows 1 and 2 keep 77.
    SetPositions(S, ImSeamCarver::SeamHorizontal, {0, 0, 0});
    S.HealEnergyMap(*pEnergy, *pImg);
    EXPECT_EQ(Samples(*pEnergy), (std::vector<int>{50, 100, 50, 77, 77, 77, 77, 77, 77}));
}

TEST(SeamHealTest, RewritesTheTwoCellsAroundTheSeamWithFullEnergy)
{
    ImSeamCarver Carver;
    CPtr<Image<RGB8>> pImg = TestPictures::Noise(4, 5, 3);
    const std::vector<int> Truth = Samples(*Carver.ComputeEnergyMap(*pImg, 0, 0));
    CPtr<Image<Alpha8>> pEnergy = EnergyMap(4, 5, std::vector<int>(20, 255));
    Seam S(4);
    const std::vector<unsigned long> Rows = {2, 1, 4, 3};
    SetPositions(S, ImSeamCarver::SeamHorizontal, Rows);
    S.HealEnergyMap(*pEnergy, *pImg);
    const std::vector<int> Healed = Samples(*pEnergy);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 4; ++x)
        {
            // Rows[x] is the seam's row in column x; healing rewrites that row and the row
            // directly above it.
            const bool Touched = y == int(Rows[x]) || y + 1 == int(Rows[x]);
            EXPECT_EQ(Healed[y * 4 + x], Touched ? Truth[y * 4 + x] : 255) << x << "," << y;
        }

    // A vertical seam at column 0 in every row then leaves the healed map as it was.
    Seam Vert(5);
    SetPositions(Vert, ImSeamCarver::SeamVertical, {0, 0, 0, 0, 0});
    Vert.HealEnergyMap(*pEnergy, *pImg);
    EXPECT_EQ(Samples(*pEnergy), Healed);
}

// The largest position, 4, passes a bound of 4 but not 3, and a seam with no positions passes a
// bound of 0.
TEST(SeamTest, IsWithinComparesTheLargestPositionWithTheBound)
{
    Seam S(3);
    SetPositions(S, ImSeamCarver::SeamVertical, {1, 4, 2});
    EXPECT_TRUE(S.IsWithin(4));
    EXPECT_FALSE(S.IsWithin(3));
    Seam Empty(0);
    EXPECT_TRUE(Empty.IsWithin(0));
}

TEST(SeamTest, IndexOutsideTheSeamIsReportedAndReachesNoPosition)
{
    // Negative indices fail both checks: the second compares unsigned.
    struct Case
    {
        int Index;
        std::vector<std::string> Conditions;
    } Cases[] = {
        {3, {"Index < m_Size"}},
        {1 << 20, {"Index < m_Size"}},
        {-1, {"Index >= 0", "Index < m_Size"}},
        {INT_MIN, {"Index >= 0", "Index < m_Size"}},
    };
    Seam S(3);
    SetPositions(S, ImSeamCarver::SeamVertical, {4, 5, 6});
    const std::string Head = "Assertion failed: ";
    const std::string Site = " in File Image/ImSeamCarver.cpp, Line #";
    const std::string Function = ", long unsigned int& Vantor::ImSeamCarver::Seam::GetItem(int)";
    for (const Case& C : Cases)
    {
        SCOPED_TRACE(C.Index);
        // Written and read through, as a caller would; the value read is left open.
        std::ostringstream Sink;
        // Each case writes and then reads through the bad index inside CapturedStdout, so the
        // assertion reports from both calls are collected from standard output.
        const std::string Out = CapturedStdout(
            [&]
            {
                S.GetItem(C.Index) = 99;
                Sink << S.GetItem(C.Index);
            });
        std::vector<std::string> Printed;
        std::istringstream Lines(Out);
        for (std::string Line; std::getline(Lines, Line);)
        {
            // Head, condition, site and line number, function: the line names its own source.
            const std::size_t At = Line.find(Site);
            // rfind with start 0 succeeds only when the line begins with Head.
            ASSERT_EQ(Line.rfind(Head, 0), 0u) << Line;
            ASSERT_NE(At, std::string::npos) << Line;
            const std::string Condition = Line.substr(Head.size(), At - Head.size());
            std::size_t Digits = 0;
            // stoi reports how many characters the line number used, so the rest of the line must
            // be exactly Function.
            const int Number = std::stoi(Line.substr(At + Site.size()), &Digits);
            EXPECT_EQ(Line.substr(At + Site.size() + Digits), Function);
            // The cited line of ImSeamCarver.cpp must hold the assertion whose condition was
            // printed.
            EXPECT_EQ(LibrarySourceLine("Image/ImSeamCarver.cpp", Number),
                      "    VANTOR_ASSERT(" + Condition + ");");
            Printed.push_back(Condition);
        }
        std::vector<std::string> Expected = C.Conditions;
        // The conditions appear twice, once for the write and once for the read.
        Expected.insert(Expected.end(), C.Conditions.begin(), C.Conditions.end());
        EXPECT_EQ(Printed, Expected) << "one report per call";
    }
    // The positions stay 4, 5, 6, so no out-of-range write reached a stored position.
    EXPECT_EQ(Positions(S, 3), (std::vector<unsigned long>{4, 5, 6}));
}

TEST(SeamTest, MarkingPaintsRedAndBlueOfOnePixelPerRow)
{
    // The test treats the picture made from an empty list as black, and green is set to 80 so
    // marking can be seen to leave G alone.
    CPtr<Image<RGB8>> pImg = TestPictures::Gray(3, 5, std::initializer_list<int>{});
    for (int i = 0; i < 15; ++i)
        pImg->m_Data[i].G = 80;
    Seam S(5);
    const std::vector<unsigned long> Cols = {0, 1, 2, 2, 1};
    SetPositions(S, ImSeamCarver::SeamVertical, Cols);
    S.MarkInImage(*pImg);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 3; ++x)
        {
            const RGB8& Px = pImg->m_Data[y * 3 + x];
            const int Expected = x == int(Cols[y]) ? 255 : 0;
            EXPECT_EQ(Px.R, Expected) << x << "," << y;
            EXPECT_EQ(Px.B, Expected) << x << "," << y;
            EXPECT_EQ(Px.G, 80);
        }
}

TEST(SeamMapPictureTest, MapsBecomeGrayPictures)
{
    CPtr<Image<RGB8>> pEnergy = ImSeamCarver::EnergyMapToImage(EnergyMap(3, 1, {0, 128, 255}));
    EXPECT_EQ(Grays(*pEnergy), Grays(*TestPictures::Gray(3, 1, {0, 128, 255})));

    CPtr<Image<RGB8>> pCost =
        ImSeamCarver::SeamCostMapToImage(CostMap(4, 1, {2.0, 1.0, DBL_MAX, 0.0}));
    EXPECT_EQ(Grays(*pCost), Grays(*TestPictures::Gray(4, 1, {255, 127, 0, 0})));

    CPtr<Image<RGB8>> pDark = ImSeamCarver::SeamCostMapToImage(CostMap(2, 1, {0.0, DBL_MAX}));
    EXPECT_EQ(Grays(*pDark), Grays(*TestPictures::Gray(2, 1, {0, 0})));
}

TEST(SeamMapPictureTest, EmptyPictureOrMapFailsWhenTheNewMapIsSized)
{
    // Each operation creates its output before it reads its input, so an empty input fails on
    // the output's size, never on the missing pixels.
    ImSeamCarver Carver;
    Image<RGB8> NoPicture;
    Image<Alpha8> NoEnergy;
    EXPECT_THROW(Carver.ComputeEnergyMap(NoPicture, 0, 0), Vantor::ExInvalidArgument);
    EXPECT_THROW(Carver.ComputeSeamCostMapVert(NoEnergy), Vantor::ExInvalidArgument);
    EXPECT_THROW(Carver.ComputeSeamCostMapHorz(NoEnergy), Vantor::ExInvalidArgument);
    // The map-to-picture functions are given newly allocated empty maps and must throw the same
    // way.
    EXPECT_THROW(ImSeamCarver::EnergyMapToImage(new Image<Alpha8>()), Vantor::ExInvalidArgument);
    EXPECT_THROW(ImSeamCarver::SeamCostMapToImage(new Image<double>()), Vantor::ExInvalidArgument);
}
