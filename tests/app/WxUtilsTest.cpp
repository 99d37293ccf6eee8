#include <climits>
#include <cstring>

#include "core/Exceptions.h"
#include "wxutils.h"
#include "WxTestSupport.h"

using Vantor::WxUtils::VantorToWxImage;
using Vantor::WxUtils::wxImageToVantor;

namespace
{
wxImage PatternWx(int W, int H, unsigned char Seed)
{
    wxImage Img(W, H, false);
    for (int i = 0; i < W * H * 3; ++i)
        Img.GetData()[i] = static_cast<unsigned char>(Seed + 7 * i);
    return Img;
}

CPtr<Image<RGB8>> PatternVantor(int W, int H, unsigned char Seed)
{
    CPtr<Image<RGB8>> Img = new Image<RGB8>(W, H);
    unsigned char* p = reinterpret_cast<unsigned char*>(Img->GetData());
    for (int i = 0; i < W * H * 3; ++i)
        p[i] = static_cast<unsigned char>(Seed + 11 * i);
    return Img;
}

bool SameBytes(wxImage& Wx, CPtr<Image<RGB8>> V)
{
    return Wx.GetWidth() == V->m_Width && Wx.GetHeight() == V->m_Height &&
           memcmp(Wx.GetData(), V->GetData(), size_t(V->m_Width) * V->m_Height * 3) == 0;
}

TEST(WxUtilsTest, RoundTripOfSameSizeKeepsTheToolkitImageItself)
{
    wxImage Wx = PatternWx(3, 2, 1);
    Wx.SetMaskColour(9, 8, 7);
    CPtr<Image<RGB8>> V = new Image<RGB8>;

    wxImageToVantor(&Wx, V);
    ASSERT_EQ(V->m_Width, 3);
    ASSERT_EQ(V->m_Height, 2);
    EXPECT_TRUE(SameBytes(Wx, V));

    V->GetData()[4] = RGB8(); // change one pixel of the library's copy
    unsigned char* const Buffer = Wx.GetData();
    VantorToWxImage(V, &Wx);
    EXPECT_EQ(Wx.GetData(), Buffer) << "no reallocation when the size agrees";
    EXPECT_TRUE(SameBytes(Wx, V));
    EXPECT_TRUE(Wx.HasMask());
    EXPECT_EQ(Wx.GetMaskRed(), 9);
    EXPECT_EQ(Wx.GetMaskGreen(), 8);
    EXPECT_EQ(Wx.GetMaskBlue(), 7);
}

TEST(WxUtilsTest, SizeChangesReallocateEitherSide)
{
    // library 5 x 4 into a 3 x 2 toolkit image: resized, all 60 bytes copied, a mask colour set
    CPtr<Image<RGB8>> V = PatternVantor(5, 4, 3);
    wxImage Wx = PatternWx(3, 2, 0);
    VantorToWxImage(V, &Wx);
    EXPECT_TRUE(SameBytes(Wx, V));
    EXPECT_TRUE(Wx.HasMask());

    // a 2 x 6 toolkit image into that library image: reallocated to 2 x 6
    wxImage Tall = PatternWx(2, 6, 5);
    wxImageToVantor(&Tall, V);
    EXPECT_TRUE(SameBytes(Tall, V));
}

TEST(WxUtilsTest, AlphaChannelIsIgnoredBothWays)
{
    wxImage Wx = PatternWx(4, 3, 2);
    Wx.InitAlpha();
    for (int i = 0; i < 12; ++i)
        Wx.GetAlpha()[i] = static_cast<unsigned char>(20 * i);
    CPtr<Image<RGB8>> V = new Image<RGB8>;
    wxImageToVantor(&Wx, V);
    EXPECT_TRUE(SameBytes(Wx, V));

    CPtr<Image<RGB8>> Other = PatternVantor(4, 3, 77);
    VantorToWxImage(Other, &Wx);
    EXPECT_TRUE(SameBytes(Wx, Other));
    ASSERT_TRUE(Wx.HasAlpha());
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(Wx.GetAlpha()[i], 20 * i);
}

// The processing road's new result image: the size asked for, no mask, no alpha, ready for the
// copy; sizes that cannot be had give an image without pixels, which the copy then refuses.
TEST(WxUtilsTest, UnfilledImageTakesTheCopyOrHasNoPixels)
{
    struct Case
    {
        int W, H;
        bool Ok;
    };
    const Case Cases[] = {
        {3, 2, true},   {2000, 1500, true},        {0, 5, false}, {5, 0, false},
        {-1, 3, false}, {INT_MAX, INT_MAX, false}, // never a wrapped, smaller buffer
    };
    for (const Case& c : Cases)
    {
        wxImage Img = Vantor::WxUtils::UnfilledWxImage(c.W, c.H);
        ASSERT_EQ(Img.IsOk(), c.Ok) << c.W << " x " << c.H;
        if (!c.Ok)
            continue;
        EXPECT_EQ(Img.GetWidth(), c.W);
        EXPECT_EQ(Img.GetHeight(), c.H);
        EXPECT_FALSE(Img.HasMask());
        EXPECT_FALSE(Img.HasAlpha());
        CPtr<Image<RGB8>> V = PatternVantor(c.W, c.H, 9);
        unsigned char* const Buffer = Img.GetData();
        VantorToWxImage(V, &Img);
        EXPECT_EQ(Img.GetData(), Buffer);
        EXPECT_TRUE(SameBytes(Img, V)) << c.W << " x " << c.H;
    }
}

// Images without pixels on either side end in the library's exceptions or the text "No data",
// never in a copy.
TEST(WxUtilsTest, ImagesWithoutPixelsThrow)
{
    wxImage Empty;
    wxImage Sized = PatternWx(3, 2, 0);
    testing::internal::CaptureStdout(); // the adapter's assertion lines

    CPtr<Image<RGB8>> Fresh = new Image<RGB8>;
    EXPECT_THROW(wxImageToVantor(&Empty, Fresh), Vantor::ExNoImageDataAllocated);
    CPtr<Image<RGB8>> HasSize = PatternVantor(2, 2, 0);
    EXPECT_THROW(wxImageToVantor(&Empty, HasSize), Vantor::ExInvalidArgument);
    EXPECT_EQ(HasSize->m_Width, 2) << "a failed allocation leaves the image as it was";

    bool ThrewText = false;
    try
    {
        VantorToWxImage(PatternVantor(2, 2, 0), &Empty);
    }
    catch (const char* Text)
    {
        ThrewText = std::string(Text) == "No data";
    }
    EXPECT_TRUE(ThrewText);
    EXPECT_THROW(VantorToWxImage(new Image<RGB8>, &Empty), Vantor::ExNoImageDataAllocated);

    CPtr<Image<RGB8>> Null;
    EXPECT_THROW(wxImageToVantor(&Sized, Null), Vantor::ExNullPointerDereference);
    EXPECT_THROW(VantorToWxImage(Null, &Sized), Vantor::ExNullPointerDereference);
    const std::string Out = testing::internal::GetCapturedStdout();
    EXPECT_NE(Out.find("Assertion failed: pDst != NULL"), std::string::npos) << Out;
    EXPECT_NE(Out.find("Assertion failed: pSrc != NULL"), std::string::npos) << Out;
}

} // namespace
