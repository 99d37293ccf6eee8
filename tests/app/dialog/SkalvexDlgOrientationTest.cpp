// Photos whose tag says how to turn them come in upright, as a viewer shows them (ImageMagick's
// -auto-orient is the judge), through the real load dialog: the size fields, the preview, and
// the resized result as saved.

#include <algorithm>
#include <cstdlib>

#include "load/OrientationTestSupport.h"
#include "SkalvexDlgTestSupport.h"

using namespace OrientationTest;

namespace
{
// Largest difference of one colour byte; -1 when the sizes differ.
int MaxDifference(const wxImage& a, const wxImage& b)
{
    if (a.GetSize() != b.GetSize())
        return -1;
    int Max = 0;
    for (size_t i = 0; i < size_t(a.GetWidth()) * a.GetHeight() * 3; ++i)
        Max = std::max(Max, std::abs(int(a.GetData()[i]) - int(b.GetData()[i])));
    return Max;
}

// Largest difference of one colour byte in the four corners (a little inside, clear of the
// edges that resampling blurs); -1 when the sizes differ.
int CornerDifference(const wxImage& a, const wxImage& b)
{
    if (a.GetSize() != b.GetSize())
        return -1;
    const int w = a.GetWidth(), h = a.GetHeight();
    const wxPoint Corners[] = {{2, 2}, {w - 3, 2}, {2, h - 3}, {w - 3, h - 3}};
    int Max = 0;
    for (const wxPoint& p : Corners)
    {
        Max = std::max(Max, std::abs(int(a.GetRed(p.x, p.y)) - int(b.GetRed(p.x, p.y))));
        Max = std::max(Max, std::abs(int(a.GetGreen(p.x, p.y)) - int(b.GetGreen(p.x, p.y))));
        Max = std::max(Max, std::abs(int(a.GetBlue(p.x, p.y)) - int(b.GetBlue(p.x, p.y))));
    }
    return Max;
}

wxImage Upright(const wxString& Path, const wxString& Out)
{
    EXPECT_TRUE(Magick({Utf8(Path), "-auto-orient", Utf8(Out)}));
    return wxImage(Out, wxBITMAP_TYPE_PNG);
}
} // namespace

class SkalvexDlgOrientationTest : public SkalvexDlgTest
{
};

TEST_F(SkalvexDlgOrientationTest, TaggedPhotosLoadShowAndSaveUpright)
{
    const wxImage Photo = CornerPhoto();
    const wxString Plain = temp.Path(wxT("corners.png"));
    ASSERT_TRUE(Photo.SaveFile(Plain, wxBITMAP_TYPE_PNG));
    const std::string Jpeg = JpegOf(Photo);
    struct Case
    {
        wxString Path;
        wxImage Want;
        int Tolerance; // of the decoded pixels against ImageMagick's decoding
    };
    // All written before the first load: the file chooser takes a while to see a new file in a
    // folder it has listed.
    std::vector<Case> Cases;
    for (const wxString Ext : {wxT("jpg"), wxT("tif")})
        for (int o = 1; o <= 8; ++o)
        {
            const wxString Path = temp.Path(wxString::Format(wxT("o%d."), o) + Ext);
            SCOPED_TRACE(Utf8(Path));
            if (Ext == wxT("jpg"))
                WriteBytes(Path, AfterStart(Jpeg, Segment(0xE1, TaggedExifBlock(o, o % 2))));
            else
                ASSERT_TRUE(Magick({Utf8(Plain), "-orient", MagickName(o), Utf8(Path)}));
            const wxImage Want = Upright(Path, Path + wxT(".upright.png"));
            ASSERT_TRUE(Want.IsOk());
            // ImageMagick read the tag: only 1 leaves the picture as written.
            const int Unturned = CornerDifference(Want, Photo);
            EXPECT_EQ(o == 1, Unturned >= 0 && Unturned <= 16) << Unturned;
            Cases.push_back({Path, Want, Ext == wxT("jpg") ? 2 : 0});
        }

    for (const Case& c : Cases)
    {
        SCOPED_TRACE(Utf8(c.Path));
        Load(c.Path);
        ASSERT_TRUE(Doc()->m_pSourceImg != NULL);
        EXPECT_EQ(Text("edPixelWidth"), wxString::Format(wxT("%d"), c.Want.GetWidth()));
        EXPECT_EQ(Text("edPixelHeight"), wxString::Format(wxT("%d"), c.Want.GetHeight()));
        wxImage* pShown = SkalvexDlgTestAccess::Shown(dlg);
        ASSERT_TRUE(pShown != NULL);
        const int Shown = MaxDifference(*pShown, c.Want);
        EXPECT_TRUE(Shown >= 0 && Shown <= c.Tolerance) << Shown;

        // Halved (the height follows the width) and saved as a JPEG, which keeps no tag:
        // upright as it stands.
        wxTextCtrl* pWidth = Field(dlg, "edPixelWidth");
        pWidth->Clear();
        TypeKeys(pWidth, wxString::Format(wxT("%d"), c.Want.GetWidth() / 2));
        Click(dlg, "bbProcess");
        PumpEvents(10);
        const wxString Saved = c.Path + wxT(".saved.jpg");
        EXPECT_EQ(ClickChoosingFile("bbSave", Saved), 1u);
        const wxImage Result = Upright(Saved, Saved + wxT(".upright.png"));
        ASSERT_TRUE(Result.IsOk());
        const wxImage Halved = c.Want.Scale(c.Want.GetWidth() / 2, c.Want.GetHeight() / 2);
        // JPEG's colour blur stays well below the 255 by which a wrong corner differs.
        const int Corners = CornerDifference(Result, Halved);
        EXPECT_TRUE(Corners >= 0 && Corners <= 64) << Corners;
    }
}
