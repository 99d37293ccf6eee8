#include <random>

#include "dialog/SkalvexPreView.h"
#include "WxTestSupport.h"

namespace
{
wxImage NoiseImage(int W, int H, unsigned Seed)
{
    std::mt19937 Rng(Seed);
    wxImage Img(W, H, false);
    for (int i = 0; i < W * H * 3; ++i)
        Img.GetData()[i] = static_cast<unsigned char>(Rng());
    return Img;
}

// Where the screen shows Expected's pixels shifted by (Dx, Dy): compares the grabbed client
// area with the image, returns the number of differing pixels in the overlap.
int Mismatches(const wxImage& Shot, const wxImage& Expected, int Dx, int Dy, wxRect* Overlap = NULL)
{
    wxRect Area(0, 0, Shot.GetWidth(), Shot.GetHeight());
    Area.Intersect(wxRect(-Dx, -Dy, Expected.GetWidth(), Expected.GetHeight()));
    if (Overlap)
        *Overlap = Area;
    int Bad = 0;
    for (int y = Area.GetTop(); y <= Area.GetBottom(); ++y)
        for (int x = Area.GetLeft(); x <= Area.GetRight(); ++x)
            Bad += Shot.GetRed(x, y) != Expected.GetRed(x + Dx, y + Dy) ||
                   Shot.GetGreen(x, y) != Expected.GetGreen(x + Dx, y + Dy) ||
                   Shot.GetBlue(x, y) != Expected.GetBlue(x + Dx, y + Dy);
    return Bad;
}

// The pane in a frame at the screen's top-left corner, at the size the main dialog gives it.
class SkalvexPreViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (wxDisplayDepth() < 24)
            GTEST_SKIP() << "needs a true-colour display";
        frame = new wxFrame(NULL, wxID_ANY, wxT("preview"), wxPoint(0, 0), wxSize(400, 400));
        // (a top-level window stretches a sole child over its client area; a panel does not)
        wxPanel* Panel = new wxPanel(frame);
        pane = new SkalvexPreView(Panel, wxPoint(8, 8), wxSize(368, 358));
        frame->Show();
        frame->Raise();
        PumpEvents(100);
    }
    void TearDown() override
    {
        if (frame)
        {
            frame->Destroy();
            EXPECT_TRUE(PumpUntil([this] { return !IsTopLevel(frame); }));
            PumpEvents(50);
        }
    }
    void Repaint()
    {
        pane->Update();
        PumpEvents(100);
    }
    wxImage ClientShot()
    {
        return GrabScreen(wxRect(pane->ClientToScreen(wxPoint(0, 0)), pane->GetClientSize()));
    }

    wxFrame* frame = NULL;
    SkalvexPreView* pane = NULL;
};

TEST_F(SkalvexPreViewTest, WithoutImageShowsThePlaceholderTextAtTenTen)
{
    Repaint();
    const wxImage Shot = ClientShot();
    const wxColour Back(Shot.GetRed(Shot.GetWidth() - 1, Shot.GetHeight() - 1),
                        Shot.GetGreen(Shot.GetWidth() - 1, Shot.GetHeight() - 1),
                        Shot.GetBlue(Shot.GetWidth() - 1, Shot.GetHeight() - 1));
    wxRect Ink;
    for (int y = 0; y < Shot.GetHeight(); ++y)
        for (int x = 0; x < Shot.GetWidth(); ++x)
            if (wxColour(Shot.GetRed(x, y), Shot.GetGreen(x, y), Shot.GetBlue(x, y)) != Back)
                Ink = Ink.IsEmpty() ? wxRect(x, y, 1, 1) : Ink.Union(wxRect(x, y, 1, 1));

    const wxSize Text = pane->GetTextExtent(wxT("No preview available."));
    ASSERT_FALSE(Ink.IsEmpty()) << "nothing drawn";
    EXPECT_GE(Ink.GetLeft(), 10);
    EXPECT_LE(Ink.GetLeft(), 12);
    EXPECT_GE(Ink.GetTop(), 10);
    EXPECT_LE(Ink.GetRight(), 10 + Text.GetWidth());
    EXPECT_LE(Ink.GetBottom(), 10 + Text.GetHeight());
    EXPECT_GT(Ink.GetWidth(), Text.GetWidth() / 2) << "the whole text, not a fragment";
    // the scroll bars take their room even with nothing to scroll
    EXPECT_GT(pane->GetSize().x - pane->GetClientSize().x, 8);
    EXPECT_GT(pane->GetSize().y - pane->GetClientSize().y, 8);
}

TEST_F(SkalvexPreViewTest, SmallImageSitsTopLeftOnAClearedBackground)
{
    wxImage Img = NoiseImage(40, 30, 1);
    // a mask colour that occurs in the image: it must be drawn as it is, not as a hole
    Img.SetRGB(wxRect(0, 0, 5, 5), 200, 10, 30);
    Img.SetMaskColour(200, 10, 30);
    pane->SetImage(&Img);
    Repaint();

    const wxImage Shot = ClientShot();
    EXPECT_EQ(Mismatches(Shot, Img, 0, 0), 0);
    // everything right of and below the image has one colour: the background
    const wxColour Back(Shot.GetRed(50, 50), Shot.GetGreen(50, 50), Shot.GetBlue(50, 50));
    int Stray = 0;
    for (int y = 0; y < Shot.GetHeight(); ++y)
        for (int x = (y < 30 ? 40 : 0); x < Shot.GetWidth(); ++x)
            Stray += wxColour(Shot.GetRed(x, y), Shot.GetGreen(x, y), Shot.GetBlue(x, y)) != Back;
    EXPECT_EQ(Stray, 0);
}

TEST_F(SkalvexPreViewTest, LargeImageScrollsPixelByPixelAndRepaintsExposedPartsInPlace)
{
    wxImage Img = NoiseImage(1000, 800, 2);
    pane->SetImage(&Img);
    EXPECT_EQ(pane->GetVirtualSize(), wxSize(1000, 800));
    pane->Scroll(123, 77);
    Repaint();
    EXPECT_EQ(pane->GetViewStart(), wxPoint(123, 77)) << "one scroll unit is one pixel";
    wxRect Overlap;
    EXPECT_EQ(Mismatches(ClientShot(), Img, 123, 77, &Overlap), 0);
    EXPECT_EQ(Overlap.GetSize(), pane->GetClientSize());

    // Change the image behind the pane's back and expose a small part only: that part shows the
    // new pixels at the scrolled position, the rest still the old ones.
    const wxImage Before = Img.Copy();
    Img = NoiseImage(1000, 800, 3);
    // (the pane holds the address of Img, which now has new pixels)
    const wxRect Exposed(50, 60, 30, 20);
    pane->RefreshRect(Exposed, false);
    Repaint();
    const wxImage Shot = ClientShot();
    EXPECT_EQ(Mismatches(Shot.GetSubImage(Exposed), Img, 123 + 50, 77 + 60), 0);
    EXPECT_EQ(Mismatches(Shot.GetSubImage(wxRect(200, 100, 50, 50)), Before, 123 + 200, 77 + 100),
              0);

    // setting an image, even the same one, returns to the top-left corner
    pane->SetImage(&Img);
    Repaint();
    EXPECT_EQ(pane->GetViewStart(), wxPoint(0, 0));
    EXPECT_EQ(Mismatches(ClientShot(), Img, 0, 0), 0);
}

// After a load that failed, the document's source image has no pixels; the pane shows nothing
// (and raises no toolkit assertion, which would fail the test).
TEST_F(SkalvexPreViewTest, ImageWithoutPixelsShowsAnEmptyPane)
{
    wxImage Empty;
    pane->SetImage(&Empty);
    Repaint();
    EXPECT_EQ(pane->GetVirtualSize(), pane->GetClientSize());
    const wxImage Shot = ClientShot();
    int Marks = 0;
    for (int i = 0; i < Shot.GetWidth() * Shot.GetHeight() * 3; ++i)
        Marks += Shot.GetData()[i] != Shot.GetData()[i % 3];
    EXPECT_EQ(Marks, 0) << "one colour only: no text, no pixels";
}

} // namespace
