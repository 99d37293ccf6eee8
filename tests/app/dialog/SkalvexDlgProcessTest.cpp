// Processing through the main dialog: real files in, both methods, every filter, every format
// out, compared with what the library computes on its own; cancelling and failing runs.

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include <gtk/gtk.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/dir.h>
#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/mstream.h>

#include "Editing/ImageResampling.h"
#include "Image/ImSeamCarver.h"
#include "PathBytes.h"
#include "save/SaveTestSupport.h"
#include "SkalvexDlgTestSupport.h"
#include "core/Exceptions.h"
#include "wxutils.h"

namespace
{
typedef std::function<Vantor::ImResamplingFilter*()> FilterFactory;

// The filter list's entries and the kernels they stand for.
const struct
{
    const char* name;
    FilterFactory make;
} Filters[] = {
    {"Hermite", [] { return new Vantor::ImHermiteFilter(); }},
    {"Box", [] { return new Vantor::ImBoxFilter(); }},
    {"Bilinear", [] { return new Vantor::ImTriangleFilter(); }},
    {"Bell", [] { return new Vantor::ImBellFilter(); }},
    {"Gaussian", [] { return new Vantor::ImGaussianFilter(); }},
    {"Quadratic B-Spline", [] { return new Vantor::ImQuadraticBSplineFilter(); }},
    {"Cubic B-Spline", [] { return new Vantor::ImCubicBSplineFilter(); }},
    {"Lanczos", [] { return new Vantor::ImLanczos3Filter(); }},
    {"Mitchell", [] { return new Vantor::ImMitchellFilter(); }},
    {"Cosine", [] { return new Vantor::ImCosineFilter(); }},
    {"Catmull-Rom", [] { return new Vantor::ImCatmullRomFilter(); }},
    {"Quadratic", [] { return new Vantor::ImQuadraticFilter(); }},
    {"Cubic Convolution", [] { return new Vantor::ImCubicConvolutionFilter(); }},
    {"Hamming", [] { return new Vantor::ImHammingFilter(); }},
    {"Blackman", [] { return new Vantor::ImBlackmanFilter(); }},
};

CPtr<Image<RGB8>> ToLibrary(const wxImage& Picture)
{
    CPtr<Image<RGB8>> pImg(new Image<RGB8>());
    wxImage Copy = Picture.Copy();
    Vantor::WxUtils::wxImageToVantor(&Copy, pImg);
    return pImg;
}

CPtr<Image<RGB8>> Resample(const wxImage& Source, const FilterFactory& Make, unsigned W, unsigned H)
{
    Vantor::ImResamplingFilter* pFilter = Make();
    Vantor::ImResampler Resampler(pFilter);
    CPtr<Image<RGB8>> pResult = Resampler.ResampleImage(ToLibrary(Source), W, H);
    delete pFilter;
    return pResult;
}

CPtr<Image<RGB8>> Retarget(const wxImage& Source, unsigned W, unsigned H)
{
    Vantor::ImSeamCarver Carver;
    Carver.SetSourceImage(ToLibrary(Source));
    return Carver.ResizeImage(W, H);
}

// Largest difference of one colour byte; -1 when the sizes differ.
int MaxDifference(const wxImage& Picture, CPtr<Image<RGB8>> pExpected)
{
    if (Picture.GetWidth() != pExpected->m_Width || Picture.GetHeight() != pExpected->m_Height)
        return -1;
    const unsigned char* a = Picture.GetData();
    const unsigned char* b = reinterpret_cast<const unsigned char*>(pExpected->GetData());
    int Max = 0;
    for (size_t i = 0; i < size_t(Picture.GetWidth()) * Picture.GetHeight() * 3; ++i)
        Max = std::max(Max, std::abs(int(a[i]) - int(b[i])));
    return Max;
}

// The picture after a trip through the JPEG encoder and decoder.
wxImage ThroughJpeg(CPtr<Image<RGB8>> pImg)
{
    wxImage Picture(pImg->m_Width, pImg->m_Height, true);
    Vantor::WxUtils::VantorToWxImage(pImg, &Picture);
    wxMemoryOutputStream Out;
    Picture.SaveFile(Out, wxBITMAP_TYPE_JPEG);
    wxMemoryInputStream In(Out);
    return wxImage(In, wxBITMAP_TYPE_JPEG);
}

bool AnyProgressDialog()
{
    for (wxWindow* pWin : wxTopLevelWindows)
        if (dynamic_cast<wxGenericProgressDialog*>(pWin) != NULL)
            return true;
    return false;
}

// Records what the progress dialog shows while a run lets the toolkit dispatch events.
class ProgressRecorder : public wxEventFilter
{
public:
    ProgressRecorder() { wxEvtHandler::AddFilter(this); }
    ~ProgressRecorder() override { wxEvtHandler::RemoveFilter(this); }
    std::vector<int> values; // each change of the gauge
    wxString title, message;

    int FilterEvent(wxEvent&) override
    {
        if (wxGenericProgressDialog* pProgress = RunningProgressDialog())
        {
            title = pProgress->GetTitle();
            message = pProgress->GetMessage();
            if (values.empty() || values.back() != pProgress->GetValue())
                values.push_back(pProgress->GetValue());
        }
        return Event_Skip;
    }
};

// Presses Cancel on the progress dialog as soon as its button exists.
class CancelProgressFilter : public wxEventFilter
{
public:
    CancelProgressFilter() { wxEvtHandler::AddFilter(this); }
    ~CancelProgressFilter() override { wxEvtHandler::RemoveFilter(this); }
    bool fired = false;

    int FilterEvent(wxEvent&) override
    {
        if (fired)
            return Event_Skip;
        if (wxGenericProgressDialog* pProgress = RunningProgressDialog())
        {
            fired = true;
            PressCancel(pProgress);
        }
        return Event_Skip;
    }
};
} // namespace

class SkalvexDlgProcessTest : public SkalvexDlgTest
{
protected:
    // Sets the target width (the height follows the aspect lock) and processes.
    void ProcessTo(const wxString& Width)
    {
        wxTextCtrl* pWidth = Field(dlg, "edPixelWidth");
        pWidth->Clear();
        TypeKeys(pWidth, Width);
        Click(dlg, "bbProcess");
        PumpEvents(10);
    }

    void SaveAs(const wxString& Path) { EXPECT_EQ(ClickChoosingFile("bbSave", Path), 1u); }

    void ExpectIdle()
    {
        PumpEvents(30);
        EXPECT_FALSE(wxIsBusy());
        EXPECT_FALSE(AnyProgressDialog());
        EXPECT_TRUE(SkalvexDlgTestAccess::ProgressDlg(dlg) == NULL);
        EXPECT_TRUE(dlg->IsEnabled());
    }
};

TEST_F(SkalvexDlgProcessTest, EveryFilterAndRetargetOnEveryInputFormatMatchTheLibrary)
{
    const wxImage Photo = MakePhoto(64, 48);
    const struct
    {
        const wchar_t* ext;
        wxBitmapType type;
    } Inputs[] = {{L"png", wxBITMAP_TYPE_PNG},
                  {L"jpg", wxBITMAP_TYPE_JPEG},
                  {L"bmp", wxBITMAP_TYPE_BMP},
                  {L"tif", wxBITMAP_TYPE_TIF}};
    // All files exist before the file dialog first looks into their folder.
    for (const auto& In : Inputs)
        ASSERT_TRUE(Photo.SaveFile(temp.Path(wxString(wxT("photo.")) + In.ext), In.type));
    for (const auto& In : Inputs)
    {
        SCOPED_TRACE(wxString(In.ext).utf8_str().data());
        Load(temp.Path(wxString(wxT("photo.")) + In.ext));
        const wxImage Source = Doc()->m_pSourceImg->Copy();
        ASSERT_EQ(Source.GetSize(), wxSize(64, 48));

        ChooseRadio(dlg, "rbResample");
        for (int i = 0; i < int(std::size(Filters)); ++i)
        {
            SCOPED_TRACE(Filters[i].name);
            Ctrl<wxChoice>(dlg, "cbResamplingFilter")->SetSelection(i);
            ProcessTo(wxT("40"));
            ASSERT_TRUE(Doc()->m_pResultImg != NULL);
            EXPECT_EQ(
                MaxDifference(*Doc()->m_pResultImg, Resample(Source, Filters[i].make, 40, 30)), 0);
        }

        ChooseRadio(dlg, "rbRetarget");
        ProcessTo(wxT("48"));
        EXPECT_EQ(MaxDifference(*Doc()->m_pResultImg, Retarget(Source, 48, 36)), 0);
        ExpectIdle();
    }
}

TEST_F(SkalvexDlgProcessTest, ResultIsSavedInEveryWritableFormat)
{
    LoadPhoto(64, 48);
    const wxImage Source = Doc()->m_pSourceImg->Copy();
    Ctrl<wxChoice>(dlg, "cbResamplingFilter")->SetSelection(7);
    ProcessTo(wxT("50"));
    const CPtr<Image<RGB8>> pExpected = Resample(Source, Filters[7].make, 50, 38);
    ASSERT_EQ(MaxDifference(*Doc()->m_pResultImg, pExpected), 0);

    const struct
    {
        const wchar_t* name;
        bool lossless;
    } Outputs[] = {{L"out.bmp", true},   {L"out.png", true}, {L"out.PNG", true},
                   {L"out.pcx", true},   {L"out.pnm", true}, {L"out.tif", true},
                   {L"out.tiff", true},  {L"out.xpm", true}, {L"out.jpg", false},
                   {L"out.jpeg", false}, {L"out.jpe", false}};
    for (const auto& Out : Outputs)
    {
        SCOPED_TRACE(wxString(Out.name).utf8_str().data());
        const wxString Path = temp.Path(Out.name);
        SaveAs(Path);
        wxImage Saved;
        {
            LogCapture Log; // a failure shows as a load error here
            ASSERT_TRUE(Saved.LoadFile(Path, wxBITMAP_TYPE_ANY));
        }
        if (Out.lossless)
            EXPECT_EQ(MaxDifference(Saved, pExpected), 0);
        else // exactly what the encoder makes of the library's result
            EXPECT_EQ(MaxDifference(Saved, ToLibrary(ThroughJpeg(pExpected))), 0);
    }
}

namespace
{
mode_t ModeOf(const wxString& Path)
{
    struct stat Info;
    return stat(Path.fn_str(), &Info) == 0 ? Info.st_mode & 07777 : 0;
}

std::string Content(const wxString& Path)
{
    wxFFile File(Path, wxT("rb"));
    wxString Text;
    return File.IsOpened() && File.ReadAll(&Text, wxConvISO8859_1)
               ? std::string(Text.mb_str(wxConvISO8859_1))
               : std::string();
}

// The names in a folder, hidden ones included.
std::vector<wxString> Names(const wxString& Folder)
{
    std::vector<wxString> All;
    wxDir Dir(Folder);
    wxString Name;
    for (bool More = Dir.GetFirst(&Name, wxEmptyString, wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN);
         More; More = Dir.GetNext(&Name))
        All.push_back(Name);
    std::sort(All.begin(), All.end());
    return All;
}
} // namespace

// A save replaces the file as a plain overwrite would seem to: same permissions, a link stays a
// link and the file behind it gets the picture, a new file gets the mode a plain create gives.
TEST_F(SkalvexDlgProcessTest, SavingKeepsTheReplacedFilesModeAndLinks)
{
    const Umask Mask(002);
    const wxString Folder = wxFileName(temp.Path(wxT("x"))).GetPath();
    const wxString Elsewhere = temp.Path(wxT("elsewhere"));
    ASSERT_TRUE(wxMkdir(Elsewhere));
    const std::string Old = "the only copy";
    for (const wxString& Path : {temp.Path(wxT("kept.png")), Elsewhere + wxT("/behind.png")})
        ASSERT_TRUE(wxFFile(Path, wxT("wb")).Write(Old.data(), Old.size()));
    ASSERT_EQ(chmod(temp.Path(wxT("kept.png")).fn_str(), 0640), 0);
    ASSERT_EQ(chmod((Elsewhere + wxT("/behind.png")).fn_str(), 0604), 0);
    ASSERT_EQ(symlink("elsewhere/behind.png", temp.Path(wxT("link.png")).fn_str()), 0);
    ASSERT_EQ(symlink("elsewhere/made.png", temp.Path(wxT("dangling.png")).fn_str()), 0);

    LoadPhoto(64, 48);
    ProcessTo(wxT("50"));
    ASSERT_TRUE(Doc()->m_pResultImg != NULL);
    const CPtr<Image<RGB8>> pExpected = ToLibrary(*Doc()->m_pResultImg);
    const std::vector<wxString> NamesBefore = Names(Folder);

    const struct
    {
        const wchar_t* saved;   // the path chosen
        const wchar_t* written; // the file that holds the picture then
        mode_t mode;
    } Cases[] = {
        {L"kept.png", L"kept.png", 0640},
        {L"link.png", L"elsewhere/behind.png", 0604},
        {L"dangling.png", L"elsewhere/made.png", 0664},
        {L"new.png", L"new.png", 0664},
        {L"new-photo.xpm", L"new-photo.xpm", 0664},
    };
    for (const auto& c : Cases)
    {
        SCOPED_TRACE(wxString(c.saved).utf8_str().data());
        const wxString Written = temp.Path(c.written);
        {
            LogCapture Log;
            SaveAs(temp.Path(c.saved));
            EXPECT_EQ(Log.entries.size(), 0u);
        }
        EXPECT_EQ(Doc()->m_ResultFile, temp.Path(c.saved));
        wxImage Saved;
        ASSERT_TRUE(Saved.LoadFile(Written, wxBITMAP_TYPE_ANY));
        EXPECT_EQ(MaxDifference(Saved, pExpected), 0);
        EXPECT_EQ(ModeOf(Written), c.mode) << std::oct << ModeOf(Written);
    }
    // The link is still a link to the same file.
    char Link[64] = {};
    EXPECT_GT(readlink(temp.Path(wxT("link.png")).fn_str(), Link, sizeof Link - 1), 0);
    EXPECT_STREQ(Link, "elsewhere/behind.png");
    // The XPM's C name comes from the name chosen, not from a temporary file.
    EXPECT_NE(Content(temp.Path(wxT("new-photo.xpm"))).find("static const char *new_photo_xpm[]"),
              std::string::npos)
        << Content(temp.Path(wxT("new-photo.xpm")));
    // Nothing else was left behind in either folder.
    std::vector<wxString> Expected = NamesBefore;
    Expected.push_back(wxT("new-photo.xpm"));
    Expected.push_back(wxT("new.png"));
    std::sort(Expected.begin(), Expected.end());
    EXPECT_EQ(Names(Folder), Expected);
    EXPECT_EQ(Names(Elsewhere), (std::vector<wxString>{wxT("behind.png"), wxT("made.png")}));
}

namespace
{
std::string ChosenBytes(GtkFileChooser* pChooser)
{
    gchar* pName = gtk_file_chooser_get_filename(pChooser);
    const std::string Name = pName != NULL ? pName : "";
    g_free(pName);
    return Name;
}

// Picks the file Name in the chooser's list as a click on its row does: the list takes the
// focus and the row is selected. False while the chooser does not list it.
bool PickInList(GtkFileChooser* pChooser, const std::string& Name)
{
    GtkWidget* pList = FileList(GTK_WIDGET(pChooser));
    if (pList == NULL)
        return false;
    gtk_widget_grab_focus(pList);
    GtkTreeModel* pModel = gtk_tree_view_get_model(GTK_TREE_VIEW(pList));
    GtkTreeSelection* pSelection = gtk_tree_view_get_selection(GTK_TREE_VIEW(pList));
    GtkTreeIter Row;
    for (bool More = pModel != NULL && gtk_tree_model_get_iter_first(pModel, &Row); More;
         More = gtk_tree_model_iter_next(pModel, &Row))
    {
        gtk_tree_selection_unselect_all(pSelection);
        gtk_tree_selection_select_iter(pSelection, &Row);
        if (ChosenBytes(pChooser) == Name)
            return true;
    }
    return false;
}
} // namespace

// The save dialog hands over the name chosen as the system's bytes, and the file is written
// under exactly those bytes: a new file in a folder whose name is not UTF-8, and an old file
// whose name is not, picked in the chooser.
TEST_F(SkalvexDlgProcessTest, SavingThroughTheDialogWritesNamesThatAreNotUTF8)
{
    // Latin-1, as an old archive brings it.
    const std::string Latin1 =
        PathBytes::ToBytes(wxFileName(temp.Path(wxT("x"))).GetPath()) + "/Fotos-\xe9t\xe9";
    ASSERT_EQ(mkdir(Latin1.c_str(), 0755), 0);
    const std::string Old = Latin1 + "/caf\xe9.png";
    {
        std::ofstream Out(Old, std::ios::binary);
        Out << "the only copy";
    }
    LoadPhoto(64, 48);
    ProcessTo(wxT("50"));
    ASSERT_TRUE(Doc()->m_pResultImg != NULL);
    const CPtr<Image<RGB8>> pExpected = ToLibrary(*Doc()->m_pResultImg);

    const struct
    {
        const char* typed;  // typed into the chooser's name field in the folder, or
        std::string picked; // the file picked in the chooser
        std::string written;
    } Cases[] = {
        {"new.png", "", Latin1 + "/new.png"},
        {"", Old, Old},
    };
    for (const auto& c : Cases)
    {
        SCOPED_TRACE(c.written);
        ModalInterceptor Hook(
            [&](wxDialog* pDialog)
            {
                wxFileDialog* pFileDlg = dynamic_cast<wxFileDialog*>(pDialog);
                if (pFileDlg == NULL)
                    return int(wxID_CANCEL);
                GtkFileChooser* pChooser = GTK_FILE_CHOOSER(pFileDlg->GetHandle());
                if (c.picked.empty())
                {
                    gtk_file_chooser_set_current_folder(pChooser, Latin1.c_str());
                    gtk_file_chooser_set_current_name(pChooser, c.typed);
                }
                else
                {
                    // Listed under the first type, "Image Files", as any picture is.
                    gtk_file_chooser_set_current_folder(pChooser, Latin1.c_str());
                    EXPECT_TRUE(PumpUntil([&] { return PickInList(pChooser, c.picked); }, 3000));
                }
                // GTK's chooser takes them asynchronously.
                EXPECT_TRUE(PumpUntil([&] { return ChosenBytes(pChooser) == c.written; }, 3000));
                return int(wxID_OK);
            });
        LogCapture Log;
        Click(dlg, "bbSave");
        ASSERT_EQ(Hook.seen.size(), 1u) << Hook.seen[1].className << Hook.seen[1].message;
        EXPECT_EQ(Log.entries.size(), 0u);
        EXPECT_EQ(PathBytes::ToBytes(Doc()->m_ResultFile), c.written);
        wxImage Saved;
        ASSERT_TRUE(Saved.LoadFile(PathBytes::FromBytes(c.written), wxBITMAP_TYPE_ANY));
        EXPECT_EQ(MaxDifference(Saved, pExpected), 0);
    }
    std::map<std::string, std::string> Files = FolderBytes(Latin1);
    std::vector<std::string> Names;
    for (const auto& File : Files)
        Names.push_back(File.first);
    EXPECT_EQ(Names, (std::vector<std::string>{"caf\xe9.png", "new.png"}));
}

TEST_F(SkalvexDlgProcessTest, LaterRunsRefillTheSameResultUntilTheNextLoad)
{
    LoadPhoto(64, 48);
    ProcessTo(wxT("32"));
    wxImage* pResult = Doc()->m_pResultImg;
    ASSERT_TRUE(pResult != NULL);
    EXPECT_EQ(pResult->GetSize(), wxSize(32, 24));

    // Retarget chosen, but the target no longer fits: the dialog shows and runs Resample.
    ChooseRadio(dlg, "rbRetarget");
    ProcessTo(wxT("80"));
    EXPECT_EQ(Doc()->m_pResultImg, pResult);
    EXPECT_EQ(pResult->GetSize(), wxSize(80, 60));

    ProcessTo(wxT("64"));
    EXPECT_EQ(Doc()->m_pResultImg, pResult);
    EXPECT_EQ(MaxDifference(*pResult, ToLibrary(*Doc()->m_pSourceImg)), 0); // nothing to carve

    LoadPhoto(64, 48);
    ModalInterceptor Hook;
    Click(dlg, "bbSave");
    ASSERT_EQ(Hook.seen.size(), 1u);
    EXPECT_EQ(Hook.seen[0].message,
              wxT("You need to process the image at least once before you can save the result."));
}

TEST_F(SkalvexDlgProcessTest, TargetIsReadFromThePixelFieldsAsTheyStand)
{
    LoadPhoto(64, 48);
    // The key filter lets "e" through; the leading number counts.
    Field(dlg, "edPixelWidth")->ChangeValue(wxT("12e"));
    Field(dlg, "edPixelHeight")->ChangeValue(wxT("20"));
    Click(dlg, "bbProcess");
    ASSERT_TRUE(Doc()->m_pResultImg != NULL);
    EXPECT_EQ(Doc()->m_pResultImg->GetSize(), wxSize(12, 20));
    ExpectIdle();
}

TEST_F(SkalvexDlgProcessTest, ProgressShowsHalfWayWhileResamplingAndTheCarversReports)
{
    LoadPhoto(120, 90);
    {
        ProgressRecorder Progress;
        ProcessTo(wxT("100"));
        EXPECT_EQ(Progress.title, wxT("Resize Image"));
        EXPECT_EQ(Progress.message, wxT("Processing..."));
        ASSERT_FALSE(Progress.values.empty());
        EXPECT_EQ(Progress.values.back(), 50);
    }
    ChooseRadio(dlg, "rbRetarget");
    {
        ProgressRecorder Progress;
        ProcessTo(wxT("60"));
        EXPECT_EQ(Progress.message, wxT("Processing..."));
        ASSERT_GT(Progress.values.size(), 2u);
        EXPECT_EQ(Progress.values.front(), 0);
        EXPECT_TRUE(std::is_sorted(Progress.values.begin(), Progress.values.end()));
        EXPECT_LT(Progress.values.back(), 100);
    }
    ExpectIdle();
}

TEST_F(SkalvexDlgProcessTest, CancelledRetargetingKeepsTheEarlierResult)
{
    LoadPhoto(120, 90);
    ProcessTo(wxT("100"));
    wxImage* pResult = Doc()->m_pResultImg;
    ASSERT_TRUE(pResult != NULL);
    const wxImage Before = pResult->Copy();

    ChooseRadio(dlg, "rbRetarget");
    {
        CancelProgressFilter Cancel;
        ProcessTo(wxT("60"));
        EXPECT_TRUE(Cancel.fired);
    }
    EXPECT_EQ(Doc()->m_pResultImg, pResult);
    EXPECT_EQ(pResult->GetSize(), Before.GetSize());
    EXPECT_EQ(memcmp(pResult->GetData(), Before.GetData(), 100 * 75 * 3), 0);
    ExpectIdle();
}

TEST_F(SkalvexDlgProcessTest, LibraryFailureLeavesTheDialogUsable)
{
    LoadPhoto(64, 48);
    const struct
    {
        const char* method;
        const wchar_t* width;
        const wchar_t* height;
    } Cases[] = {
        {"rbResample", L"40", L""},   // height 0
        {"rbRetarget", L"40", L""},   // height 0
        {"rbResample", L"-3", L"10"}, // a negative width is a huge one
        // also one far below the int range, which must not wrap to a width of 1
        {"rbResample", L"-4294967295", L"10"},
        {"rbRetarget", L"-4294967295", L"10"},
    };
    for (const auto& c : Cases)
    {
        SCOPED_TRACE(c.method);
        ChooseRadio(dlg, c.method);
        Field(dlg, "edPixelWidth")->ChangeValue(c.width);
        Field(dlg, "edPixelHeight")->ChangeValue(c.height);
        EXPECT_THROW(Click(dlg, "bbProcess"), Vantor::ExException);
        ExpectIdle();
        EXPECT_TRUE(Doc()->m_pResultImg == NULL);
    }
    // and it still works
    Click(dlg, "bbReset");
    ChooseRadio(dlg, "rbResample");
    ProcessTo(wxT("32"));
    ASSERT_TRUE(Doc()->m_pResultImg != NULL);
    EXPECT_EQ(Doc()->m_pResultImg->GetSize(), wxSize(32, 24));
}

TEST_F(SkalvexDlgProcessTest, ProgressReportsMoveTheGaugeInWholePercent)
{
    wxProgressDialog Progress(wxT("Resize Image"), wxT("Processing..."), 100, dlg,
                              wxPD_CAN_ABORT | wxPD_AUTO_HIDE);
    SkalvexDlgTestAccess::ProgressDlg(dlg) = &Progress;
    const struct
    {
        float fraction;
        int percent;
    } Cases[] = {{0.0f, 0}, {0.29f, 28}, {0.4f, 40}, {0.999f, 99}};
    for (const auto& c : Cases)
    {
        Vantor::ProgressEventArgs Args;
        Args.m_Progress = c.fraction;
        Args.m_Cancel = true;
        dlg->OnProgress(NULL, &Args);
        EXPECT_EQ(Progress.GetValue(), c.percent) << c.fraction;
        EXPECT_FALSE(Args.m_Cancel);
    }
    SkalvexDlgTestAccess::ProgressDlg(dlg) = NULL;

    // Outside a run the record is left alone.
    Vantor::ProgressEventArgs Args;
    Args.m_Cancel = true;
    dlg->OnProgress(NULL, &Args);
    EXPECT_TRUE(Args.m_Cancel);
}

TEST_F(SkalvexDlgProcessTest, NoFilterSelectedMeansHermite)
{
    Ctrl<wxChoice>(dlg, "cbResamplingFilter")->SetSelection(wxNOT_FOUND);
    Vantor::ImResamplingFilter* pFilter = dlg->CreateResamplingFilter();
    EXPECT_TRUE(dynamic_cast<Vantor::ImHermiteFilter*>(pFilter) != NULL);
    delete pFilter;
}

TEST_F(SkalvexDlgProcessTest, PreviewShowsTheResult)
{
    LoadPhoto(320, 240);
    ProcessTo(wxT("200"));
    ASSERT_TRUE(Doc()->m_pResultImg != NULL);
    dlg->Raise();
    PumpEvents(300);

    wxWindow* pPreview = dlg->FindWindow(wxT("Preview"));
    const wxRect Shown(pPreview->ClientToScreen(wxPoint(0, 0)), wxSize(200, 150));
    const wxImage Screen = GrabScreen(Shown);
    EXPECT_EQ(MaxDifference(Screen, ToLibrary(*Doc()->m_pResultImg)), 0);

    // SKALVEX_SCREENSHOT=path keeps a picture of the whole dialog.
    if (const char* pShot = getenv("SKALVEX_SCREENSHOT"))
        GrabScreen(dlg->GetScreenRect()).SaveFile(wxString::FromUTF8(pShot), wxBITMAP_TYPE_PNG);
}
