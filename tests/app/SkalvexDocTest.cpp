/*
 * Tests the document on its own, without a dialog. It checks that a document starts with no images
 * or paths, and that LoadFile refills the source image and drops the result. It checks that a
 * failed load leaves everything as it was and logs why. It checks that SaveResultFile picks the
 * format from the extension, refuses other extensions with one error box, and only reports a
 * missing result. Each test gets a fresh document and a temporary folder that goes away with the
 * fixture.
 */
#include <wx/file.h>
#include <wx/filename.h>

#include "save/SaveTestSupport.h"
#include "SkalvexDoc.h"
#include "WxTestSupport.h"

namespace
{
// Compares only the RGB bytes, width × height × 3 (18 for a 3 × 2 picture); alpha and mask are
// ignored, and an image that is not Ok never matches.
bool SamePixels(const wxImage& a, const wxImage& b)
{
    return a.IsOk() && b.IsOk() && a.GetWidth() == b.GetWidth() && a.GetHeight() == b.GetHeight() &&
           memcmp(a.GetData(), b.GetData(), size_t(a.GetWidth()) * a.GetHeight() * 3) == 0;
}

class SkalvexDocTest : public ::testing::Test
{
protected:
    SkalvexDoc doc;
    TempDir dir;
};

TEST_F(SkalvexDocTest, StartsWithoutImagesOrPaths)
{
    EXPECT_EQ(doc.m_SourceFile, wxString());
    EXPECT_EQ(doc.m_ResultFile, wxString());
    EXPECT_EQ(doc.m_pSourceImg, nullptr);
    EXPECT_EQ(doc.m_pResultImg, nullptr);
}

TEST_F(SkalvexDocTest, LoadReadsThePictureAndDropsTheResult)
{
    const wxString First = dir.Path(wxT("first.png"));
    const wxString Second = dir.Path(wxT("second.bmp"));
    ASSERT_TRUE(SmallPicture(1).SaveFile(First, wxBITMAP_TYPE_PNG));
    ASSERT_TRUE(SmallPicture(7).SaveFile(Second, wxBITMAP_TYPE_BMP));

    EXPECT_TRUE(doc.LoadFile(First));
    ASSERT_NE(doc.m_pSourceImg, nullptr);
    EXPECT_TRUE(SamePixels(*doc.m_pSourceImg, SmallPicture(1)));
    EXPECT_EQ(doc.m_SourceFile, First);

    // The pointer is kept so that the second load can be checked to refill this same object
    // instead of allocating a new one.
    wxImage* const SourceObject = doc.m_pSourceImg;
    doc.m_pResultImg = new wxImage(SmallPicture(3));
    doc.m_ResultFile = wxT("earlier.png");

    EXPECT_TRUE(doc.LoadFile(Second));
    EXPECT_EQ(doc.m_pSourceImg, SourceObject) << "a later load refills the same image";
    EXPECT_TRUE(SamePixels(*doc.m_pSourceImg, SmallPicture(7)));
    EXPECT_EQ(doc.m_SourceFile, Second);
    EXPECT_EQ(doc.m_pResultImg, nullptr);
    EXPECT_EQ(doc.m_ResultFile, wxString());
}

// A load that fails leaves the picture, the result and both paths as they were; the log says
// why.
TEST_F(SkalvexDocTest, AFailedLoadChangesNothing)
{
    const wxString Good = dir.Path(wxT("good.png"));
    ASSERT_TRUE(SmallPicture(5).SaveFile(Good, wxBITMAP_TYPE_PNG));
    ASSERT_TRUE(doc.LoadFile(Good));
    wxImage* const Source = doc.m_pSourceImg;
    wxImage* const Result = new wxImage(SmallPicture(9));
    doc.m_pResultImg = Result;
    doc.m_ResultFile = wxT("saved.png");

    const wxString Text = dir.Path(wxT("notes.png"));
    // A text file with a picture's extension, so that the extension alone cannot make the load
    // succeed.
    wxFile(Text, wxFile::write).Write(wxT("not a picture"));
    const struct
    {
        wxString Path;
        const wxChar* Logged;
    } Cases[] = {
        {dir.Path(wxT("missing.png")), wxT("No such file or directory")},
        {Text, wxT("It is not a picture, or not one in a format that can be read.")},
        {dir.Path(wxString()), wxT("It is a folder, not a file.")},
    };
    for (const auto& c : Cases)
    {
        SCOPED_TRACE(c.Path.utf8_str());
        LogCapture log;
        EXPECT_FALSE(doc.LoadFile(c.Path));

        // The reason may be in any error entry, so every entry is searched; the first one is
        // printed only when none matches.
        ASSERT_GE(log.CountAtLevel(wxLOG_Error), 1u);
        bool Found = false;
        for (const auto& e : log.entries)
            Found = Found || e.message.Contains(c.Logged);
        EXPECT_TRUE(Found) << log.entries[0].message;
        EXPECT_EQ(doc.m_pSourceImg, Source);
        EXPECT_TRUE(SamePixels(*doc.m_pSourceImg, SmallPicture(5)));
        EXPECT_EQ(doc.m_SourceFile, Good);
        EXPECT_EQ(doc.m_pResultImg, Result);
        EXPECT_EQ(doc.m_ResultFile, wxT("saved.png"));
    }
}

// Which file format each name is written in: the handler of that format must recognise it.
TEST_F(SkalvexDocTest, SaveWritesTheFormatTheExtensionNames)
{
    const struct
    {
        const wxChar* Name;
        wxBitmapType Type;
    } Cases[] = {
        {wxT("a.png"), wxBITMAP_TYPE_PNG},     {wxT("b.PNG"), wxBITMAP_TYPE_PNG},
        {wxT("c.Png"), wxBITMAP_TYPE_PNG},     {wxT("d.bmp"), wxBITMAP_TYPE_BMP},
        {wxT("e.jpg"), wxBITMAP_TYPE_JPEG},    {wxT("f.jpe"), wxBITMAP_TYPE_JPEG},
        {wxT("g.jpeg"), wxBITMAP_TYPE_JPEG},   {wxT("h.pcx"), wxBITMAP_TYPE_PCX},
        {wxT("i.pnm"), wxBITMAP_TYPE_PNM},     {wxT("j.tif"), wxBITMAP_TYPE_TIF},
        {wxT("k.TIFF"), wxBITMAP_TYPE_TIF},    {wxT("l.xpm"), wxBITMAP_TYPE_XPM},
        {wxT("m.tar.bmp"), wxBITMAP_TYPE_BMP},
    };
    // The size check below relies on SmallPicture(2) being 3 × 2.
    doc.m_pResultImg = new wxImage(SmallPicture(2));
    for (const auto& c : Cases)
    {
        SCOPED_TRACE(wxString(c.Name).utf8_str());
        const wxString Path = dir.Path(c.Name);
        doc.SaveResultFile(Path);
        ASSERT_TRUE(wxFileExists(Path));
        // CanRead checks the file's contents, so this proves the file really is in that format.
        // "b.PNG" and "k.TIFF" show that case is ignored; "m.tar.bmp" shows that only the last
        // extension counts.
        EXPECT_TRUE(wxImage::FindHandler(c.Type)->CanRead(Path));
        EXPECT_EQ(doc.m_ResultFile, Path);
        wxImage Back(Path);
        EXPECT_EQ(Back.GetSize(), wxSize(3, 2));
    }
}

TEST_F(SkalvexDocTest, SaveRefusesOtherExtensionsAndWritesNothing)
{
    // In "dotted.png/inside" the dot is in the folder part and the file name has no extension;
    // that folder is created below, so the save could write there if the extension were accepted.
    const wxChar* const Names[] = {wxT("a.gif"),  wxT("b.dib"),       wxT("c.jfif"),
                                   wxT("d.bmp2"), wxT("noextension"), wxT("dotted.png/inside")};
    wxMkdir(dir.Path(wxT("dotted.png")));
    doc.m_pResultImg = new wxImage(SmallPicture(2));
    doc.m_ResultFile = wxT("kept.png");
    for (const wxChar* Name : Names)
    {
        SCOPED_TRACE(wxString(Name).utf8_str());
        long Style = 0;
        // A new interceptor on each pass, so seen holds only this name's box; it records the box's
        // style and answers OK.
        ModalInterceptor hook(
            [&](wxDialog* d)
            {
                Style = static_cast<wxMessageDialog*>(d)->GetMessageDialogStyle();
                return int(wxID_OK);
            });
        doc.SaveResultFile(dir.Path(Name));

        ASSERT_EQ(hook.seen.size(), 1u);
        EXPECT_EQ(hook.seen[0].className, wxT("wxMessageDialog"));
        EXPECT_EQ(hook.seen[0].title, wxT("Skalvex"));
        EXPECT_EQ(hook.seen[0].message, wxT("File format not supported."));
        EXPECT_TRUE(Style & wxICON_ERROR);
        EXPECT_FALSE(wxFileExists(dir.Path(Name)));
        EXPECT_EQ(doc.m_ResultFile, wxT("kept.png"));
    }
}

TEST_F(SkalvexDocTest, SaveWithoutAResultReportsItAndWritesNothing)
{
    const wxString Path = dir.Path(wxT("nothing.png"));
    // With no result there is no box to intercept: the only report is the assertion line on
    // stdout, captured here to be searched.
    testing::internal::CaptureStdout();
    doc.SaveResultFile(Path);
    const std::string Out = testing::internal::GetCapturedStdout();

    EXPECT_NE(Out.find("Assertion failed: m_pResultImg"), std::string::npos) << Out;
    EXPECT_FALSE(wxFileExists(Path));
    EXPECT_EQ(doc.m_ResultFile, wxString());
}

} // namespace
