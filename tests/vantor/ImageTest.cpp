/*
 * Tests for Image<T>: sizing, filling, allocation, copying, sub-images and row and column access.
 * The checks on refused sizes follow the thrown exception's file and line back into Image.inline
 * with LibrarySourceLine, and read the condition on the line above the throw. This ties each bad
 * size to the check that refused it. Printed assertions are taken from stdout with CapturedStdout
 * and matched by their leading text.
 */
#include "Image.inline"

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <vector>

#include "CoreTestSupport.h"

namespace
{

// 3 x 3 picture whose pixel (x, y) has R = x, G = y, B = 10 * y + x.
CPtr<Image<RGB8>> Numbered3x3()
{
    // Pixel (2, 2) gets B = 22; later tests use it to tell that the old pixels survived.
    CPtr<Image<RGB8>> pImg = new Image<RGB8>(3, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
        {
            RGB8& P = pImg->m_Data[y * 3 + x];
            P.R = static_cast<unsigned char>(x);
            P.G = static_cast<unsigned char>(y);
            P.B = static_cast<unsigned char>(10 * y + x);
        }
    return pImg;
}

bool IsBlack(const RGB8& P)
{
    return P.R == 0 && P.G == 0 && P.B == 0;
}

// Which size test of the library refused a size: the condition on the line before the throw.
std::string RefusedCondition(const Vantor::ExException& Ex)
{
    // The thrown line must be the throw macro itself, so the line before it holds the refusing
    // condition.
    EXPECT_EQ(Ex.m_File, "Image.inline");
    EXPECT_NE(
        LibrarySourceLine(Ex.m_File, Ex.m_Line).find("VANTOR_THROW(Vantor::ExInvalidArgument)"),
        std::string::npos);
    return LibrarySourceLine(Ex.m_File, Ex.m_Line - 1);
}

TEST(Image, SizedConstructionDefaultInitialisesEveryPixel)
{
    // A sized image starts black for RGB8 and with A = 255 for Alpha8. For double only the size is
    // checked.
    Image<RGB8> Rgb(2, 3);
    Image<Alpha8> Alpha(2, 3);
    Image<double> Doubles(2, 3);
    EXPECT_EQ(Rgb.m_Width, 2);
    EXPECT_EQ(Rgb.m_Height, 3);
    EXPECT_EQ(Doubles.m_Width, 2);
    EXPECT_EQ(Doubles.m_Height, 3);
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_TRUE(IsBlack(Rgb.m_Data[i])) << i;
        EXPECT_EQ(Alpha.m_Data[i].A, 255) << i;
    }
    // A default-built image has no pixel array.
    EXPECT_EQ(Image<RGB8>().m_Data, nullptr);
}

// Refused is matched as a substring of the condition line that threw.
struct BadSize
{
    int Width;
    int Height;
    const char* Refused; // the size condition that must refuse it
};

// {0, 0}, {-1, -1} and {INT_MIN, 5} all name the width test, so the width is checked before the
// height.
const BadSize BadSizes[] = {
    {0, 0, "Width <= 0"},       {-1, -1, "Width <= 0"}, {INT_MIN, 5, "Width <= 0"},
    {5, 0, "Height <= 0"},      {5, -3, "Height <= 0"}, {1, INT_MIN, "Height <= 0"},
    {INT_MAX, INT_MAX, "Fits"}, // more bytes than any object can have: never a wrapped size
};

TEST(Image, SizedConstructorRefusesBadSizes)
{
    for (const BadSize& S : BadSizes)
    {
        try
        {
            Image<RGB8> Img(S.Width, S.Height);
            ADD_FAILURE() << S.Width << " x " << S.Height << " was accepted";
        }
        catch (const Vantor::ExInvalidArgument& Ex)
        {
            EXPECT_NE(RefusedCondition(Ex).find(S.Refused), std::string::npos)
                << S.Width << " x " << S.Height;
            // The constructor itself must be the refusing function.
            EXPECT_EQ(Ex.m_Function, "Image<T>::Image(int, int) [with T = RGB8]");
        }
    }
    // This size is refused in whichever condition catches it; only the exception type is checked.
    EXPECT_THROW(Image<double>(INT_MAX, INT_MAX / 2), Vantor::ExInvalidArgument);
}

// Alloc (or AllocUnfilled) with a bad size throws what Alloc throws and keeps the pixels.
void ExpectAllocRefusedAndPixelsKept(void (Image<RGB8>::*Allocate)(int, int))
{
    // The old array pointer, size and a sample pixel must all survive each refused call.
    CPtr<Image<RGB8>> pImg = Numbered3x3();
    RGB8* pOldData = pImg->m_Data;
    for (const BadSize& S : BadSizes)
    {
        try
        {
            ((*pImg).*Allocate)(S.Width, S.Height);
            ADD_FAILURE() << S.Width << " x " << S.Height << " was accepted";
        }
        catch (const Vantor::ExInvalidArgument& Ex)
        {
            EXPECT_NE(RefusedCondition(Ex).find(S.Refused), std::string::npos)
                << S.Width << " x " << S.Height;
            // The test demands Alloc's signature for both member pointers, so a refused
            // AllocUnfilled must throw from within Alloc.
            EXPECT_EQ(Ex.m_Function, "void Image<T>::Alloc(int, int) [with T = RGB8]");
        }
        EXPECT_EQ(pImg->m_Data, pOldData);
        EXPECT_EQ(pImg->m_Width, 3);
        EXPECT_EQ(pImg->m_Height, 3);
        EXPECT_EQ(pImg->m_Data[8].B, 22);
    }
}

TEST(Image, AllocRefusesBadSizesAndKeepsThePixels)
{
    ExpectAllocRefusedAndPixelsKept(&Image<RGB8>::Alloc);
}

// The unfilled road is refused exactly where the filled one is: same condition, same function.
TEST(Image, UnfilledRoadRefusesBadSizesWhereTheFilledRoadDoes)
{
    for (const BadSize& S : BadSizes)
    {
        // Lines stay 0 if nothing is thrown. Requiring a non-zero filled line ensures both roads
        // were actually refused, not merely equal by missing their throws.
        int FilledLine = 0, UnfilledLine = 0;
        std::string FilledFunction, UnfilledFunction;
        try
        {
            Image<RGB8> Img(S.Width, S.Height);
        }
        catch (const Vantor::ExInvalidArgument& Ex)
        {
            FilledLine = Ex.m_Line;
            FilledFunction = Ex.m_Function;
        }
        try
        {
            Image<RGB8>::NewUnfilled(S.Width, S.Height);
        }
        catch (const Vantor::ExInvalidArgument& Ex)
        {
            UnfilledLine = Ex.m_Line;
            UnfilledFunction = Ex.m_Function;
        }
        EXPECT_NE(FilledLine, 0);
        EXPECT_EQ(UnfilledLine, FilledLine) << S.Width << " x " << S.Height;
        EXPECT_EQ(UnfilledFunction, FilledFunction) << S.Width << " x " << S.Height;
    }
    ExpectAllocRefusedAndPixelsKept(&Image<RGB8>::AllocUnfilled);
}

// Large arrays are kept for reuse once freed, with the old pixels still in them: the filled
// road must set every pixel of such an array again.
TEST(Image, FilledRoadSetsPixelsOfReusedLargeArrays)
{
    const int W = 1500, H = 1000; // 4.5 MB of RGB8, 1.5 MB of Alpha8
    const std::size_t Count = std::size_t(W) * H;
    // Allocates a block through PixelMemory, fills it with 0x5A and releases it. This leaves a
    // dirty block that the next image of the same byte size may be given.
    auto Scribbled = [&](std::size_t Bytes)
    {
        void* p = Vantor::PixelMemory::Allocate(Bytes);
        std::memset(p, 0x5A, Bytes);
        Vantor::PixelMemory::Release(p, Bytes);
    };
    struct Case
    {
        const char* Road;
        std::function<bool()> MakeAndCheck;
    };
    const Case Cases[] = {
        {"sized RGB8",
         [&]
         {
             Image<RGB8> Img(W, H);
             return std::all_of(Img.m_Data, Img.m_Data + Count, IsBlack);
         }},
        {"Alloc RGB8",
         [&]
         {
             Image<RGB8> Img;
             Img.Alloc(W, H);
             return std::all_of(Img.m_Data, Img.m_Data + Count, IsBlack);
         }},
        {"sized Alpha8 of 3 x as many",
         [&]
         {
             // 3 * W * H Alpha8 pixels take as many bytes as W * H RGB8 pixels, so this case asks
             // for the scribbled block's size.
             Image<Alpha8> Img(3 * W, H);
             return std::all_of(Img.m_Data, Img.m_Data + 3 * Count,
                                [](const Alpha8& a) { return a.A == 255; });
         }},
    };
    // The block is scribbled again before each case, so no case can rely on an earlier one having
    // cleared it.
    for (const Case& c : Cases)
    {
        Scribbled(Count * sizeof(RGB8));
        EXPECT_TRUE(c.MakeAndCheck()) << c.Road;
    }
}

TEST(Image, AllocReplacesPixelsWithBlackOfTheNewSize)
{
    CPtr<Image<RGB8>> pImg = Numbered3x3();
    pImg->Alloc(4, 1);
    EXPECT_EQ(pImg->m_Width, 4);
    EXPECT_EQ(pImg->m_Height, 1);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(IsBlack(pImg->m_Data[i])) << i;
}

// Both GetData and Fill refuse an image without pixels, but Fill's refusal must come from its own
// throw line, not from a call into GetData.
TEST(Image, ImageWithoutPixelsRefusesDataAccessAndFill)
{
    Image<Alpha8> Empty;
    int GetDataLine = 0;
    try
    {
        Empty.GetData();
        ADD_FAILURE() << "GetData returned";
    }
    catch (const Vantor::ExNoImageDataAllocated& Ex)
    {
        EXPECT_EQ(Ex.m_File, "Image.inline");
        EXPECT_EQ(Ex.m_Function, "T* Image<T>::GetData() [with T = Alpha8]");
        GetDataLine = Ex.m_Line;
    }
    try
    {
        Empty.Fill(Alpha8());
        ADD_FAILURE() << "Fill returned";
    }
    catch (const Vantor::ExNoImageDataAllocated& Ex)
    {
        EXPECT_EQ(Ex.m_Function, "void Image<T>::Fill(T) [with T = Alpha8]");
        EXPECT_NE(Ex.m_Line, GetDataLine);
        EXPECT_NE(LibrarySourceLine(Ex.m_File, Ex.m_Line)
                      .find("VANTOR_THROW(Vantor::ExNoImageDataAllocated)"),
                  std::string::npos);
    }
    EXPECT_EQ(Empty.m_Data, nullptr);
}

TEST(Image, FillSetsEveryPixel)
{
    Image<Alpha8> Map(3, 2);
    Alpha8 Seven;
    Seven.A = 7;
    Map.Fill(Seven);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(Map.m_Data[i].A, 7) << i;
}

TEST(Image, AssignmentCopiesPixelsDeeplyAndLeavesCountsAlone)
{
    CPtr<Image<RGB8>> pSrc = Numbered3x3();
    CPtr<Image<RGB8>> pDst = new Image<RGB8>();
    // The second pointer to the target is why its count is 2 after the assignment; assignment must
    // not touch either count.
    CPtr<Image<RGB8>> pDstAgain = pDst;

    *pDst = *pSrc;
    EXPECT_EQ(pDst->m_Width, 3);
    EXPECT_EQ(pDst->m_Height, 3);
    EXPECT_NE(pDst->m_Data, pSrc->m_Data);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(pDst->m_Data[i].B, pSrc->m_Data[i].B) << i;
    EXPECT_EQ(pSrc->GetRefCount(), 1);
    EXPECT_EQ(pDst->GetRefCount(), 2);

    pSrc->m_Data[4].R = 99;
    EXPECT_EQ(pDst->m_Data[4].R, 1);

    // Assigning an image to itself keeps the same array and pixels.
    RGB8* pKept = pDst->m_Data;
    *pDst = *pDstAgain;
    EXPECT_EQ(pDst->m_Data, pKept);
    EXPECT_EQ(pDst->m_Data[4].R, 1);
}

TEST(Image, AssignmentFromImageWithoutPixelsAssertsThrowsAndKeepsTarget)
{
    CPtr<Image<RGB8>> pDst = Numbered3x3();
    Image<RGB8> Empty;
    // The assertion is printed before the throw, and the target keeps its size and pixels.
    std::string Printed =
        CapturedStdout([&] { EXPECT_THROW(*pDst = Empty, Vantor::ExInvalidArgument); });
    EXPECT_EQ(
        Printed.rfind("Assertion failed: Other.m_Data != NULL in File Image.inline, Line #", 0), 0u)
        << Printed;
    EXPECT_NE(Printed.find(", Image<T>& Image<T>::operator=(const Image<T>&) [with T = RGB8]\n"),
              std::string::npos)
        << Printed;
    EXPECT_EQ(pDst->m_Width, 3);
    EXPECT_EQ(pDst->m_Data[8].B, 22);
}

TEST(Image, SubImageCopiesTheRectangle)
{
    struct Case
    {
        unsigned Left, Top, Width, Height;
    };
    // The cases are the whole image, the centre pixel, the bottom row and the right two columns.
    const Case Cases[] = {{0, 0, 3, 3}, {1, 1, 1, 1}, {0, 2, 3, 1}, {1, 0, 2, 3}};
    CPtr<Image<RGB8>> pImg = Numbered3x3();
    for (const Case& C : Cases)
    {
        CPtr<Image<RGB8>> pSub;
        EXPECT_EQ(
            CapturedStdout([&] { pSub = pImg->GetSubImage(C.Left, C.Top, C.Width, C.Height); }),
            "");
        ASSERT_EQ(pSub->m_Width, static_cast<int>(C.Width));
        ASSERT_EQ(pSub->m_Height, static_cast<int>(C.Height));
        EXPECT_EQ(pSub->GetRefCount(), 1);
        for (unsigned y = 0; y < C.Height; ++y)
            for (unsigned x = 0; x < C.Width; ++x)
            {
                const RGB8& P = pSub->m_Data[y * C.Width + x];
                EXPECT_EQ(P.R, C.Left + x);
                EXPECT_EQ(P.G, C.Top + y);
            }
    }
}

TEST(Image, SubImageOfEmptyOrHugeSizeThrows)
{
    CPtr<Image<RGB8>> pImg = Numbered3x3();
    // A zero width is refused without printing anything.
    EXPECT_EQ(CapturedStdout(
                  [&] { EXPECT_THROW(pImg->GetSubImage(1, 1, 0, 1), Vantor::ExInvalidArgument); }),
              "");
    // Too wide for int: the bound check prints, then the sized constructor refuses it.
    std::string Printed = CapturedStdout(
        [&] { EXPECT_THROW(pImg->GetSubImage(0, 0, 0x80000000u, 1), Vantor::ExInvalidArgument); });
    EXPECT_EQ(Printed.rfind("Assertion failed: Left + Width <= m_Width in File Image.inline", 0),
              0u)
        << Printed;
}

TEST(Image, RowPointerAndColumnCopyAddressTheRightPixels)
{
    CPtr<Image<RGB8>> pImg = Numbered3x3();
    std::vector<RGB8> Column(3);
    EXPECT_EQ(CapturedStdout(
                  [&]
                  {
                      // Row 2 starts 2 * 3 pixels into the array.
                      EXPECT_EQ(pImg->GetRowPtr(2), pImg->m_Data + 6);
                      pImg->GetColCopy(2, Column.data());
                  }),
              "");
    for (int y = 0; y < 3; ++y)
        EXPECT_EQ(Column[y].B, 10 * y + 2) << y;
}

// Both calls must return rather than throw, since an uncaught exception would fail the test.
TEST(Image, RowPointerOutsideTheImagePrintsItsChecks)
{
    Image<double> Map(2, 3);
    EXPECT_EQ(
        CapturedStdout([&] { Map.GetRowPtr(3); })
            .rfind("Assertion failed: Index >= 0 && Index < m_Height in File Image.inline, Line #",
                   0),
        0u);

    Image<double> Empty;
    const std::string Printed = CapturedStdout([&] { Empty.GetRowPtr(0); });
    const std::string Sig = ", T* Image<T>::GetRowPtr(int) [with T = double]\n";
    // On an empty image the index check prints first, then the data check.
    EXPECT_EQ(Printed.find("Assertion failed: Index >= 0 && Index < m_Height in File Image.inline"),
              0u)
        << Printed;
    EXPECT_NE(Printed.find(Sig + "Assertion failed: m_Data != __null in File Image.inline"),
              std::string::npos)
        << Printed;
}

} // namespace
