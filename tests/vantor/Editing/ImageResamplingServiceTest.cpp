/*
 * Tests for CImageResamplingService's static functions. Nearest neighbour must pick the expected
 * source pixels and copy at the same size. Unsupported filter values must return null with a
 * single error line. Bilinear must fill larger or equal sizes with black and refuse to shrink.
 * Broken input must print assertions and then throw. IndexPicture stores each pixel's coordinates
 * in its colour so that the copied source pixel can be read back.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Editing/ImageResampling.h"
#include "TestPictures.h"

namespace
{

// Which source column (by its red value, which is the column index) each destination column
// copied, and likewise for rows (green holds the row index).
CPtr<Image<RGB8>> IndexPicture(int Width, int Height)
{
    // Coordinates are cast to unsigned char, so they only read back correctly below 256; the cases
    // stay under 8.
    CPtr<Image<RGB8>> pImg = new Image<RGB8>(Width, Height);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
        {
            pImg->m_Data[y * Width + x].R = static_cast<unsigned char>(x);
            pImg->m_Data[y * Width + x].G = static_cast<unsigned char>(y);
        }
    return pImg;
}

TEST(ImageResamplingService, NearestNeighbourPicksTheSourcePixelUnderEachTarget)
{
    const struct
    {
        int SrcSize, DstSize;
        std::vector<int> Picked;
    } Cases[] = {
        {4, 4, {0, 1, 2, 3}},          {4, 2, {0, 2}}, {2, 4, {0, 1, 1, 1}},
        {3, 7, {0, 0, 1, 1, 2, 2, 2}}, {5, 1, {0}},
    };
    // Each case runs horizontally through ResampleImage with FilterNearestNeighbour and vertically
    // through NearestNeighbour, and both must pick alike. The expected picks match i * SrcSize /
    // DstSize rounded half up and clamped to the last source: for 3 to 7, destination 4 gives
    // 1.71, which becomes 2, and destination 6 gives 2.57, which becomes 3 and is clamped to 2.
    for (const auto& c : Cases)
    {
        CPtr<Image<RGB8>> pWide = CImageResamplingService::ResampleImage(
            IndexPicture(c.SrcSize, 2), c.DstSize, 2, FilterNearestNeighbour);
        CPtr<Image<RGB8>> pTall =
            CImageResamplingService::NearestNeighbour(IndexPicture(2, c.SrcSize), 2, c.DstSize);
        ASSERT_EQ(pWide->m_Width, c.DstSize);
        ASSERT_EQ(pTall->m_Height, c.DstSize);
        std::vector<int> Columns, Rows;
        for (int i = 0; i < c.DstSize; ++i)
        {
            // pWide is two rows high, so DstSize + i is column i of the second row. pTall is two
            // columns wide, so i * 2 + 1 is the second column of row i.
            Columns.push_back(pWide->m_Data[c.DstSize + i].R);
            Rows.push_back(pTall->m_Data[i * 2 + 1].G);
        }
        EXPECT_EQ(Columns, c.Picked) << c.SrcSize << " -> " << c.DstSize;
        EXPECT_EQ(Rows, c.Picked) << c.SrcSize << " -> " << c.DstSize;
    }
}

TEST(ImageResamplingService, NearestNeighbourAtTheSameSizeIsACopy)
{
    CPtr<Image<RGB8>> pSrc = TestPictures::Noise(5, 3, 2);
    CPtr<Image<RGB8>> pDst = CImageResamplingService::NearestNeighbour(pSrc, 5, 3);
    EXPECT_NE(&*pDst, &*pSrc);
    EXPECT_EQ(0, std::memcmp(pSrc->m_Data, pDst->m_Data, 15 * sizeof(RGB8)));
}

TEST(ImageResamplingService, UnsupportedFilterGivesNullAndOneMessage)
{
    // Each value, cast to the enum, must be refused in the same way.
    for (int Value : {1, 2, -1, 1000})
    {
        testing::internal::CaptureStdout();
        CPtr<Image<RGB8>> pDst = CImageResamplingService::ResampleImage(
            TestPictures::Noise(4, 4, 1), 2, 2, static_cast<eResamplingFilter>(Value));
        const std::string Out = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(pDst == NULL) << Value;
        // rfind at position 0 checks the prefix. A single newline, found at the very end, means
        // exactly one message.
        EXPECT_EQ(Out.rfind("Error:  in File Editing/ImageResampling.cpp, Line #", 0), 0u) << Out;
        EXPECT_NE(Out.find(": Requested resampling filter not yet supported.\n"), std::string::npos)
            << Out;
        EXPECT_EQ(Out.find('\n'), Out.size() - 1) << Out;
    }
}

TEST(ImageResamplingService, BilinearIsABlackPlaceholderThatRefusesToShrink)
{
    testing::internal::CaptureStdout();
    CPtr<Image<RGB8>> pSame = CImageResamplingService::Bilinear(TestPictures::Noise(4, 3, 1), 4, 3);
    CPtr<Image<RGB8>> pLarger =
        CImageResamplingService::Bilinear(TestPictures::Noise(4, 3, 1), 9, 5);
    // Same or larger sizes print nothing.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    for (const CPtr<Image<RGB8>>& pDst : {pSame, pLarger})
        for (int i = 0; i < pDst->m_Width * pDst->m_Height; ++i)
            EXPECT_TRUE(pDst->m_Data[i].R == 0 && pDst->m_Data[i].G == 0 && pDst->m_Data[i].B == 0);
    EXPECT_EQ(pLarger->m_Width, 9);
    EXPECT_EQ(pLarger->m_Height, 5);

    // Shrinking either axis, and 0 x 0, each give null with the message.
    for (auto Size : {std::make_pair(3, 5), std::make_pair(9, 2), std::make_pair(0, 0)})
    {
        testing::internal::CaptureStdout();
        CPtr<Image<RGB8>> pDst = CImageResamplingService::Bilinear(TestPictures::Noise(4, 3, 1),
                                                                   Size.first, Size.second);
        const std::string Out = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(pDst == NULL);
        EXPECT_NE(Out.find(": Bilinear downsampling not yet implemented.\n"), std::string::npos)
            << Out;
    }
}

TEST(ImageResamplingService, BrokenInputPrintsThenThrows)
{
    // One capture spans all five calls. An empty image here throws ExNoImageDataAllocated, while
    // ImResampler reports an empty source as an invalid argument.
    testing::internal::CaptureStdout();
    EXPECT_THROW(CImageResamplingService::NearestNeighbour(CPtr<Image<RGB8>>(), 2, 2),
                 Vantor::ExNullPointerDereference);
    EXPECT_THROW(CImageResamplingService::NearestNeighbour(TestPictures::Noise(2, 2, 1), 0, 2),
                 Vantor::ExInvalidArgument);
    EXPECT_THROW(CImageResamplingService::NearestNeighbour(new Image<RGB8>(), 2, 2),
                 Vantor::ExNoImageDataAllocated);
    EXPECT_THROW(CImageResamplingService::Bilinear(CPtr<Image<RGB8>>(), 2, 2),
                 Vantor::ExNullPointerDereference);
    EXPECT_THROW(CImageResamplingService::Bilinear(new Image<RGB8>(), 2, 2),
                 Vantor::ExNoImageDataAllocated);
    const std::string Out = testing::internal::GetCapturedStdout();
    EXPECT_NE(Out.find("Assertion failed: pSrc != NULL in File Editing/ImageResampling.cpp"),
              std::string::npos)
        << Out;
    EXPECT_NE(Out.find("Assertion failed: Width > 0"), std::string::npos) << Out;
}

} // namespace
