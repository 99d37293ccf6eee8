/*
 * Tests for the benchmark picture generator. The same size and seed must give the same bytes, and
 * the default 160 x 120 picture must keep a pinned hash. At each benchmark size the top rows must
 * be smoother than the bottom rows, with some but not most 8 x 8 blocks flat. Tiny sizes must be
 * drawn and non-positive sizes refused, and WritePpm must write a P6 header followed by the raw
 * bytes. The helpers reduce a Picture to numbers, reading Rgb as rows from the top, three bytes
 * per pixel.
 */
#include "bench/PhotoPicture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

using SkalvexBench::MakePhotoLikePicture;
using SkalvexBench::Picture;

namespace
{

// Each byte is XORed into h and h is then multiplied, wrapping modulo 2^64, so the result depends
// on every byte and on its position.
std::uint64_t Fnv1a(const std::vector<std::uint8_t>& Bytes)
{
    std::uint64_t h = 14695981039346656037ull;
    for (std::uint8_t b : Bytes)
        h = (h ^ b) * 1099511628211ull;
    return h;
}

// Mean absolute difference between horizontal neighbours over rows [Top, Bottom).
double MeanHorizontalStep(const Picture& Pic, int Top, int Bottom)
{
    double Sum = 0;
    long Count = 0;
    for (int y = Top; y < Bottom; ++y)
        for (int x = 1; x < Pic.Width; ++x)
            for (int k = 0; k < 3; ++k)
            {
                // Channel k of pixel (x, y) sits at ((y * Width + x) * 3 + k), and i - 3 is the
                // same channel of the left neighbour. Starting x at 1 keeps i - 3 inside the row:
                // with y = 0, x = 1 and k = 0, byte 3 is compared with byte 0.
                const std::size_t i = (std::size_t(y) * Pic.Width + x) * 3 + k;
                Sum += std::abs(int(Pic.Rgb[i]) - int(Pic.Rgb[i - 3]));
                ++Count;
            }
    // Count is zero when the row range is empty or Width is 1. The callers pass at least 60 rows
    // of 800 pixels.
    return Sum / Count;
}

// Share of 8 x 8 blocks whose pixels are all the same colour.
double FlatBlockShare(const Picture& Pic)
{
    int Flat = 0, Blocks = 0;
    // Only whole blocks are counted and partial blocks at the right and bottom edges are ignored.
    // At 1000 x 750 that gives 125 by 93 blocks, so the last 6 rows are never inspected.
    for (int by = 0; by + 8 <= Pic.Height; by += 8)
        for (int bx = 0; bx + 8 <= Pic.Width; bx += 8)
        {
            const std::uint8_t* pFirst = &Pic.Rgb[(std::size_t(by) * Pic.Width + bx) * 3];
            bool Same = true;
            // The loops stop at the first pixel that differs from the block's top-left one.
            for (int y = by; y < by + 8 && Same; ++y)
                for (int x = bx; x < bx + 8 && Same; ++x)
                {
                    const std::uint8_t* p = &Pic.Rgb[(std::size_t(y) * Pic.Width + x) * 3];
                    Same = p[0] == pFirst[0] && p[1] == pFirst[1] && p[2] == pFirst[2];
                }
            Flat += Same;
            ++Blocks;
        }
    // Blocks would be zero for a picture under 8 pixels on either side; only benchmark sizes reach
    // this helper.
    return double(Flat) / Blocks;
}

} // namespace

TEST(PhotoPicture, SameSizeAndSeedGiveTheSameBytes)
{
    const Picture a = MakePhotoLikePicture(123, 77);
    const Picture b = MakePhotoLikePicture(123, 77);
    EXPECT_EQ(a.Rgb, b.Rgb);
    // A seed one higher must change the bytes, so the seed really feeds the drawing.
    EXPECT_NE(a.Rgb, MakePhotoLikePicture(123, 77, SkalvexBench::kDefaultSeed + 1).Rgb);
}

// Benchmark figures are only comparable between commits while the picture stays the same:
// a change of the generator must show up here, not as a silent shift in the timings.
TEST(PhotoPicture, DefaultPictureIsPinned)
{
    // Only this size is pinned. The larger benchmark sizes are checked by shape alone in the next
    // test.
    EXPECT_EQ(Fnv1a(MakePhotoLikePicture(160, 120).Rgb), 7024240698931549167ull);
}

// Smooth sky at the top, texture near the bottom, and flat shapes: at every benchmark size.
TEST(PhotoPicture, LooksLikeAPhotoAtEverySize)
{
    const struct
    {
        int Width, Height;
    } Sizes[] = {{800, 600}, {1000, 750}, {2048, 1536}, {4000, 3000}};
    for (const auto& s : Sizes)
    {
        SCOPED_TRACE(std::to_string(s.Width) + "x" + std::to_string(s.Height));
        const Picture Pic = MakePhotoLikePicture(s.Width, s.Height);
        // ASSERT stops this size before the helpers could index past a buffer of the wrong length.
        ASSERT_EQ(Pic.Rgb.size(), std::size_t(s.Width) * s.Height * 3);
        // The integer products give the top tenth and the bottom fifth. For 800 x 600 that is rows
        // [0, 60) and [480, 600), and 750 * 8 / 10 = 600 because the multiplication comes first.
        const double Sky = MeanHorizontalStep(Pic, 0, s.Height / 10);
        const double Ground = MeanHorizontalStep(Pic, s.Height * 8 / 10, s.Height);
        EXPECT_GT(Sky, 0.5);        // grain: never perfectly flat outside the shapes
        EXPECT_GT(Ground, 2 * Sky); // texture
        const double Flat = FlatBlockShare(Pic);
        // Between 2 % and 50 % of whole blocks may be flat.
        EXPECT_GT(Flat, 0.02);
        EXPECT_LT(Flat, 0.5);
    }
}

TEST(PhotoPicture, TinyAndThinSizesAreDrawn)
{
    const struct
    {
        int Width, Height;
    } Sizes[] = {{1, 1}, {1, 50}, {50, 1}, {3, 2}};
    // These sizes are mostly below one block or one pixel thin, and only the byte count is
    // checked.
    for (const auto& s : Sizes)
        EXPECT_EQ(MakePhotoLikePicture(s.Width, s.Height).Rgb.size(),
                  std::size_t(s.Width) * s.Height * 3);
}

TEST(PhotoPicture, RefusesSizesThatAreNotPositive)
{
    // A zero width and a negative height each throw on their own.
    EXPECT_THROW(MakePhotoLikePicture(0, 10), std::invalid_argument);
    EXPECT_THROW(MakePhotoLikePicture(10, -1), std::invalid_argument);
}

TEST(PhotoPicture, PpmHoldsThePixelsInOrder)
{
    // A 5 x 3 picture gives 45 pixel bytes after the header.
    const Picture Pic = MakePhotoLikePicture(5, 3);
    const std::string Path = ::testing::TempDir() + "photo_picture_test.ppm";
    SkalvexBench::WritePpm(Pic, Path);
    std::ifstream In(Path, std::ios::binary);
    const std::string Data((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    // The file is removed before any assertion, so a failing ASSERT does not leave it behind.
    std::remove(Path.c_str());
    // The header holds the magic P6, then width and height, then the maximum value 255, each
    // ending in a newline. The pixels follow unchanged in row order.
    const std::string Header = "P6\n5 3\n255\n";
    ASSERT_EQ(Data.size(), Header.size() + Pic.Rgb.size());
    EXPECT_EQ(Data.substr(0, Header.size()), Header);
    EXPECT_EQ(std::vector<std::uint8_t>(Data.begin() + Header.size(), Data.end()), Pic.Rgb);
}

TEST(PhotoPicture, PpmToAnUnwritablePathThrows)
{
    // The directory does not exist, so the file cannot be opened, and that failure must surface as
    // runtime_error.
    EXPECT_THROW(SkalvexBench::WritePpm(MakePhotoLikePicture(2, 2), "/nonexistent-dir/x.ppm"),
                 std::runtime_error);
}
