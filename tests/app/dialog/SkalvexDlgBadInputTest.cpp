// Bad input end to end through the real dialog: broken and hostile files, impossible target
// sizes and saves that cannot succeed. Each must end in an orderly message, leave the program
// usable, keep memory bounded and touch no file but the one the user chose to write.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtk/gtk.h>

#include <wx/dir.h>
#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/mstream.h>

#include "load/DamagedFiles.h"
#include "load/DecoderTestSupport.h"
#include "PathBytes.h"
#include "ProcessMemory.h"
#include "save/SaveTestSupport.h"
#include "SkalvexDlgTestSupport.h"
#include "UnhandledException.h"

namespace
{
std::string Encoded(wxBitmapType Type)
{
    wxMemoryOutputStream Out;
    EXPECT_TRUE(MakePhoto(64, 48).SaveFile(Out, Type));
    std::string Bytes(Out.GetLength(), '\0');
    Out.CopyTo(&Bytes[0], Bytes.size());
    return Bytes;
}

void WriteBytes(const wxString& Path, const std::string& Bytes)
{
    wxFFile File(Path, wxT("wb"));
    ASSERT_TRUE(File.IsOpened());
    ASSERT_EQ(File.Write(Bytes.data(), Bytes.size()), Bytes.size());
}

// Flips the bits of Count bytes from the middle of the file on.
std::string Corrupted(std::string Bytes, size_t Count)
{
    for (size_t i = Bytes.size() / 2; i < Bytes.size() / 2 + Count && i < Bytes.size(); ++i)
        Bytes[i] = char(Bytes[i] ^ 0x55);
    return Bytes;
}

uint32_t Crc32(const std::string& Bytes)
{
    uint32_t Crc = 0xFFFFFFFFu;
    for (unsigned char c : Bytes)
    {
        Crc ^= c;
        for (int k = 0; k < 8; ++k)
            Crc = (Crc >> 1) ^ (0xEDB88320u & (0u - (Crc & 1u)));
    }
    return ~Crc;
}

std::string BigEndian32(uint32_t v)
{
    return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

std::string PngChunk(const std::string& Type, const std::string& Data)
{
    return BigEndian32(uint32_t(Data.size())) + Type + Data + BigEndian32(Crc32(Type + Data));
}

// A well-formed PNG header for a Width x Height RGB picture, with no pixel data after it.
std::string PngHeaderOnly(uint32_t Width, uint32_t Height)
{
    const std::string Ihdr =
        BigEndian32(Width) + BigEndian32(Height) + std::string("\x08\x02\0\0\0", 5);
    return std::string("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", Ihdr) + PngChunk("IEND", "");
}

// The PNG with Count empty tEXt chunks after its header chunk, each with a wrong checksum: the
// toolkit logs a warning for each and still loads the picture.
std::string WithBadChunks(std::string Png, size_t Count)
{
    const std::string BadChunk("\0\0\0\0tEXt\0\0\0\0", 12);
    std::string Chunks;
    Chunks.reserve(BadChunk.size() * Count);
    for (size_t i = 0; i < Count; ++i)
        Chunks += BadChunk;
    return Png.insert(8 + 25, Chunks);
}

// Every file of a folder (and its subfolders, by name) with its content: any file created or
// changed shows up as a difference.
std::map<wxString, std::string> FolderContents(const wxString& Folder)
{
    std::map<wxString, std::string> Contents;
    wxDir Dir(Folder);
    wxString Name;
    for (bool More = Dir.GetFirst(&Name); More; More = Dir.GetNext(&Name))
    {
        const wxString Path = Folder + wxT("/") + Name;
        if (wxDirExists(Path))
        {
            Contents[Name + wxT("/")] = "";
            for (const auto& Entry : FolderContents(Path))
                Contents[Name + wxT("/") + Entry.first] = Entry.second;
            continue;
        }
        struct stat Info;
        if (lstat(Path.fn_str(), &Info) != 0 || !S_ISREG(Info.st_mode))
        {
            Contents[Name] = "(not a file)"; // reading a named pipe would wait for a writer
            continue;
        }
        std::ifstream In(Path.fn_str(), std::ios::binary);
        Contents[Name] = std::string(std::istreambuf_iterator<char>(In), {});
    }
    return Contents;
}

// Caps the address space at what the process uses now plus 1 GiB, so that an allocation for a
// picture of many gigabytes fails on any machine, whatever its memory and overcommit policy.
// AddressSanitizer reserves terabytes of shadow memory and caps allocations by its own options.
class AddressSpaceCap
{
public:
    AddressSpaceCap()
    {
        getrlimit(RLIMIT_AS, &m_Old);
        if (kAddressSanitizer)
            return;
        rlimit Capped = m_Old;
        Capped.rlim_cur = rlim_t(VirtualKiB() + 1024 * 1024) * 1024;
        setrlimit(RLIMIT_AS, &Capped);
    }
    ~AddressSpaceCap() { setrlimit(RLIMIT_AS, &m_Old); }

private:
    rlimit m_Old;
};

// The toolkit's own debug checks fire inside some of its decoders before they fail cleanly.
// The program's release build turns them off (the toolkit's main() does so under NDEBUG);
// here they are counted instead of failing the test.
class ToolkitAssertCounter
{
public:
    ToolkitAssertCounter()
    {
        s_Count = 0;
        m_Previous = wxSetAssertHandler([](const wxString&, int, const wxString&, const wxString&,
                                           const wxString&) { ++s_Count; });
    }
    ~ToolkitAssertCounter() { wxSetAssertHandler(m_Previous); }
    static int s_Count;

private:
    wxAssertHandler_t m_Previous;
};
int ToolkitAssertCounter::s_Count = 0;

bool Logged(const LogCapture& Log, const wxString& Text)
{
    for (const LogCapture::Entry& e : Log.entries)
        if (e.level <= wxLOG_Warning && e.message.Contains(Text))
            return true;
    return false;
}

wxString AllLogged(const LogCapture& Log)
{
    wxString All;
    for (const LogCapture::Entry& e : Log.entries)
        All += e.message + wxT("\n");
    return All;
}

// The ways a user leaves the unhandled-exception box without choosing Abort or Retry.
enum Leave
{
    PressReturn,
    PressEscape,
    CloseBox
};

class SkalvexDlgBadInputTest : public SkalvexDlgTest
{
protected:
    wxString Folder() const { return wxFileName(temp.Path(wxT("x"))).GetPath(); }
    wxString Good() const { return temp.Path(wxT("good.png")); }

    // GTK's file chooser only sees files that exist when it first looks into their folder, so
    // every test writes its files before its first file dialog.
    void SetUp() override
    {
        SkalvexDlgTest::SetUp();
        ASSERT_TRUE(MakePhoto(64, 48).SaveFile(Good(), wxBITMAP_TYPE_PNG));
    }

    // Answers the file dialog with Path; BeforeOk runs after the dialog took the path and
    // before the dialog reports OK.
    void ChooseFile(const char* Button, const wxString& Path,
                    const std::function<void()>& BeforeOk = std::function<void()>())
    {
        ModalInterceptor Hook(
            [&](wxDialog* pDialog)
            {
                wxFileDialog* pFileDlg = dynamic_cast<wxFileDialog*>(pDialog);
                if (pFileDlg == NULL)
                    return int(wxID_NONE); // for the caller's interceptor
                pFileDlg->SetPath(Path);
                EXPECT_TRUE(PumpUntil([&] { return pFileDlg->GetPath() == Path; }, 3000))
                    << pFileDlg->GetPath();
                if (BeforeOk)
                    BeforeOk();
                return int(wxID_OK);
            });
        Click(dlg, Button);
        PumpEvents(20);
    }

    // Runs Action inside the application's main loop, where an exception that leaves a handler
    // reaches the unhandled-exception box; the box is answered with Ignore. Returns what the
    // boxes said.
    std::vector<ModalInterceptor::Seen> RunInMainLoop(const std::function<void()>& Action)
    {
        ModalInterceptor Hook([](wxDialog*) { return int(ExceptionBoxIgnore); });
        bool TimedOut = false;
        wxTimer Backstop;
        Backstop.Bind(wxEVT_TIMER,
                      [&](wxTimerEvent&)
                      {
                          TimedOut = true;
                          wxTheApp->ExitMainLoop();
                      });
        Backstop.StartOnce(30000);
        dlg->CallAfter(Action);
        dlg->CallAfter([] { wxTheApp->ExitMainLoop(); });
        wxTheApp->MainLoop();
        EXPECT_FALSE(TimedOut);
        return Hook.seen;
    }

    // Runs Action inside the application's main loop and lets the unhandled-exception box
    // really show; once it has the keyboard, the user leaves it as How says: a real key press
    // or its close box. Any other box is answered with OK. Returns whether the main loop went
    // on after the box.
    bool RunLeavingTheRealBox(const std::function<void()>& Action, Leave How,
                              std::vector<ModalInterceptor::Seen>& Boxes)
    {
        const wxString Title = wxT("Unhandled exception");
        AllowRealModal Real;
        ModalInterceptor Hook([&](wxDialog* pDialog)
                              { return pDialog->GetTitle() == Title ? wxID_NONE : wxID_OK; });
        enum
        {
            Waiting,
            Focused,
            Answered
        } Stage = Waiting;
        bool WentOn = false;
        wxTimer Driver;
        Driver.Bind(wxEVT_TIMER,
                    [&](wxTimerEvent&)
                    {
                        if (Stage == Waiting && NativeBoxShown(Title))
                        {
                            GiveNativeBoxTheKeyboard(Title);
                            Stage = Focused;
                        }
                        else if (Stage == Focused && NativeBoxHasKeyboard(Title))
                        {
                            if (How == PressReturn)
                                wxUIActionSimulator().Char(WXK_RETURN);
                            else if (How == PressEscape)
                                wxUIActionSimulator().Char(WXK_ESCAPE);
                            else
                                CloseNativeBox(Title);
                            Stage = Answered;
                        }
                        else if (Stage == Answered && !NativeBoxShown(Title))
                        {
                            // Only a loop that went on after the box gets here.
                            WentOn = true;
                            wxTheApp->ExitMainLoop();
                        }
                    });
        bool TimedOut = false;
        wxTimer Backstop;
        Backstop.Bind(wxEVT_TIMER,
                      [&](wxTimerEvent&)
                      {
                          TimedOut = true;
                          CloseNativeBox(Title);
                          wxTheApp->ExitMainLoop();
                      });
        Driver.Start(50);
        Backstop.StartOnce(30000);
        dlg->CallAfter(Action);
        wxTheApp->MainLoop();
        Driver.Stop();
        EXPECT_FALSE(TimedOut);
        EXPECT_EQ(Stage, Answered) << "the box never had the keyboard";
        Boxes = Hook.seen;
        return WentOn;
    }

    // A real mouse click in the middle of the control.
    void RealClick(const char* Name)
    {
        const wxRect Button = dlg->FindWindow(wxString::FromAscii(Name))->GetScreenRect();
        wxUIActionSimulator Mouse;
        Mouse.MouseMove(Button.GetPosition() + Button.GetSize() / 2);
        Mouse.MouseClick();
    }

    // Presses Process inside the main loop with the address space capped; what the boxes said.
    std::vector<ModalInterceptor::Seen> ProcessCapped()
    {
        AddressSpaceCap Cap;
        return RunInMainLoop([this] { ClickAsTheToolkitDoes("bbProcess"); });
    }

    // The one box that came up is the exception box, naming Thrown.
    static void ExpectTheExceptionBox(const std::vector<ModalInterceptor::Seen>& Boxes,
                                      const wchar_t* Thrown)
    {
        ASSERT_EQ(Boxes.size(), 1u);
        EXPECT_EQ(Boxes[0].title, wxT("Unhandled exception"));
        EXPECT_TRUE(Boxes[0].message.Contains(Thrown)) << Boxes[0].message;
    }

    // The toolkit delivers a real click through HandleWindowEvent, which hands an exception
    // that leaves the handler to the application object instead of letting it propagate.
    void ClickAsTheToolkitDoes(const char* Name)
    {
        wxWindow* pButton = dlg->FindWindow(wxString::FromAscii(Name));
        wxCommandEvent Event(wxEVT_COMMAND_BUTTON_CLICKED, pButton->GetId());
        Event.SetEventObject(pButton);
        pButton->HandleWindowEvent(Event);
    }

    void ExpectIdleAndEnabled()
    {
        PumpEvents(30);
        EXPECT_FALSE(wxIsBusy());
        EXPECT_TRUE(SkalvexDlgTestAccess::ProgressDlg(dlg) == NULL);
        for (wxWindow* pWin : wxTopLevelWindows)
            EXPECT_TRUE(dynamic_cast<wxGenericProgressDialog*>(pWin) == NULL);
        EXPECT_TRUE(dlg->IsEnabled());
        EXPECT_TRUE(dlg->FindWindow(wxT("bbProcess"))->IsEnabled());
    }

    // A result to save: the good picture resampled to 400 x 300.
    void LoadAndResampleTo400x300()
    {
        Load(Good());
        Field(dlg, "edPixelWidth")->ChangeValue(wxT("400"));
        Field(dlg, "edPixelHeight")->ChangeValue(wxT("300"));
        Click(dlg, "bbProcess");
        ASSERT_TRUE(Doc()->m_pResultImg != NULL);
    }

    // Still usable: a good picture loads and processes to the size asked for.
    void ExpectUsable()
    {
        ExpectIdleAndEnabled();
        Load(Good());
        ASSERT_TRUE(Doc()->m_pSourceImg != NULL && Doc()->m_pSourceImg->IsOk());
        ChooseRadio(dlg, "rbResample");
        Field(dlg, "edPixelWidth")->ChangeValue(wxT("32"));
        Field(dlg, "edPixelHeight")->ChangeValue(wxT("24"));
        Click(dlg, "bbProcess");
        ASSERT_TRUE(Doc()->m_pResultImg != NULL);
        EXPECT_EQ(Doc()->m_pResultImg->GetSize(), wxSize(32, 24));
        ExpectIdleAndEnabled();
    }
};

struct BadFile
{
    const char* name; // in the test's folder, or a path of its own
    std::function<void(const wxString& Path)> make;
    bool loads;
    const wchar_t* said; // in the one message the load ends in; NULL: a load that says nothing
};

const BadFile kBadFiles[] = {
    {"empty.png", [](const wxString& p) { WriteBytes(p, ""); }, false,
     L"It is not a picture, or not one in a format that can be read."},
    {"truncated.png",
     [](const wxString& p)
     {
         const std::string Png = Encoded(wxBITMAP_TYPE_PNG);
         WriteBytes(p, Png.substr(0, Png.size() / 2));
     },
     false, L"It is damaged or cut short: it ends before the picture does."},
    {"corrupted.png",
     [](const wxString& p) { WriteBytes(p, Corrupted(Encoded(wxBITMAP_TYPE_PNG), 16)); }, false,
     L"Couldn't load a PNG image"},
    // libjpeg fills in what a cut scan lacks.
    {"truncated.jpg",
     [](const wxString& p)
     {
         const std::string Jpeg = Encoded(wxBITMAP_TYPE_JPEG);
         WriteBytes(p, Jpeg.substr(0, Jpeg.size() / 2));
     },
     true, L"The file ends early: any part of the picture it lacks is grey."},
    // and decodes garbled data as garbled rows.
    {"corrupted.jpg",
     [](const wxString& p) { WriteBytes(p, Corrupted(Encoded(wxBITMAP_TYPE_JPEG), 32)); }, true,
     NULL},
    {"text.png", [](const wxString& p) { WriteBytes(p, "This is not a picture.\n"); }, false,
     L"It is not a picture, or not one in a format that can be read."},
    {"folder.png", [](const wxString& p) { ASSERT_TRUE(wxMkdir(p)); }, false,
     L"It is a folder, not a file."},
    // Opening it would wait for a writer that never comes.
    {"pipe.png", [](const wxString& p) { ASSERT_EQ(mkfifo(p.fn_str(), 0600), 0); }, false,
     L"It is a named pipe, not a file."},
    // Two million warnings from the toolkit arrive as a few lines, and the picture loads.
    {"flood.png",
     [](const wxString& p) { WriteBytes(p, WithBadChunks(Encoded(wxBITMAP_TYPE_PNG), 2000000)); },
     true, L"tEXt: CRC error"},
    {"huge.png", [](const wxString& p) { WriteBytes(p, PngHeaderOnly(100000, 100000)); }, false,
     L"Couldn't load a PNG image"},
    {"huge.pnm", [](const wxString& p) { WriteBytes(p, "P6\n100000 100000\n255\n"); }, false,
     L"PNM: Couldn't allocate memory"},
    // 120 warnings before the failure: the toolkit's last word still shows.
    {"unknown-tags.tif",
     [](const wxString& p) { WriteBytes(p, DamagedFiles::TiffWithUnknownTags(120)); }, false,
     L"TIFF: Error reading image."},
    // The toolkit's decoder would spin on it until the time limit.
    {"empty-frame.gif",
     [](const wxString& p) { WriteBytes(p, DamagedFiles::GifWithFrame(4, 0, true)); }, false,
     L"It is damaged: one of its frames is 0 pixels wide or high."},
    // A file on a failing disk: the decoder's own memory, unreadable at its start.
    {"/proc/self/mem", [](const wxString&) {}, false, L"Reading it failed: Input/output error."},
};
// Everything a load could change, as the user sees it and as the document holds it.
struct Visible
{
    wxString Title, Fields, SourceFile, ResultFile;
    wxImage* pSource;
    wxImage* pResult;
    wxImage* pShown;
    std::string SourcePixels, ResultPixels;
    bool Retarget;

    static std::string PixelsOf(const wxImage* pImg)
    {
        if (pImg == NULL || !pImg->IsOk())
            return "";
        return std::to_string(pImg->GetWidth()) + "x" + std::to_string(pImg->GetHeight()) +
               std::string(reinterpret_cast<const char*>(pImg->GetData()),
                           size_t(pImg->GetWidth()) * pImg->GetHeight() * 3);
    }

    static Visible Of(SkalvexDlg* pDlg, SkalvexDoc* pDoc)
    {
        Visible v;
        v.Title = pDlg->GetTitle();
        for (const char* Name :
             {"edPixelWidth", "edPixelHeight", "edImageWidth", "edImageHeight", "edImageRes"})
            v.Fields += Field(pDlg, Name)->GetValue() + wxT("|");
        v.SourceFile = pDoc->m_SourceFile;
        v.ResultFile = pDoc->m_ResultFile;
        v.pSource = pDoc->m_pSourceImg;
        v.pResult = pDoc->m_pResultImg;
        v.pShown = SkalvexDlgTestAccess::Shown(pDlg);
        v.SourcePixels = PixelsOf(v.pSource);
        v.ResultPixels = PixelsOf(v.pResult);
        v.Retarget = Ctrl<wxRadioButton>(pDlg, "rbRetarget")->GetValue();
        return v;
    }

    bool operator==(const Visible& o) const
    {
        return Title == o.Title && Fields == o.Fields && SourceFile == o.SourceFile &&
               ResultFile == o.ResultFile && pSource == o.pSource && pResult == o.pResult &&
               pShown == o.pShown && SourcePixels == o.SourcePixels &&
               ResultPixels == o.ResultPixels && Retarget == o.Retarget;
    }
};

// A load that fails changes nothing: not the picture, not the unsaved result, not the title,
// the fields, the method or the preview; one error names the file and says why. A picture that
// loads in spite of the damage says so in one warning.
TEST_F(SkalvexDlgBadInputTest, BadFilesChangeNothing)
{
    auto PathOf = [this](const BadFile& Case)
    {
        return Case.name[0] == '/' ? wxString::FromAscii(Case.name)
                                   : temp.Path(wxString::FromAscii(Case.name));
    };
    for (const BadFile& Case : kBadFiles)
        Case.make(PathOf(Case));
    for (const BadFile& Case : kBadFiles)
    {
        SCOPED_TRACE(Case.name);
        const wxString Path = PathOf(Case);
        Load(Good());
        ChooseRadio(dlg, "rbRetarget");
        Field(dlg, "edPixelWidth")->ChangeValue(wxT("40"));
        Field(dlg, "edPixelHeight")->ChangeValue(wxT("30"));
        Click(dlg, "bbProcess");
        ASSERT_TRUE(Doc()->m_pResultImg != NULL);
        const Visible Before = Visible::Of(dlg, Doc());
        const std::map<wxString, std::string> Files = FolderContents(Folder());
        const long Rss = ResidentKiB();
        {
            LogCapture Log;
            ToolkitAssertCounter Asserts;
            AddressSpaceCap Cap;
            ChooseFile("bbBrowse", Path);
            if (!Case.loads)
            {
                ASSERT_EQ(Log.entries.size(), 1u) << AllLogged(Log);
                EXPECT_EQ(Log.entries[0].level, wxLogLevel(wxLOG_Error));
                EXPECT_TRUE(Logged(Log, wxT("The file could not be read: ") + Path + wxT("\n")))
                    << AllLogged(Log);
                EXPECT_TRUE(Logged(Log, Case.said)) << AllLogged(Log);
                EXPECT_TRUE(Visible::Of(dlg, Doc()) == Before);
            }
            else
            {
                EXPECT_EQ(Log.CountAtLevel(wxLOG_Error), 0u) << AllLogged(Log);
                if (Case.said != NULL)
                {
                    ASSERT_EQ(Log.entries.size(), 1u) << AllLogged(Log);
                    EXPECT_TRUE(Logged(Log, wxT("The file was loaded, but with problems: ") + Path +
                                                wxT("\n")))
                        << AllLogged(Log);
                    EXPECT_TRUE(Logged(Log, Case.said)) << AllLogged(Log);
                }
                else
                    EXPECT_EQ(Log.entries.size(), 0u) << AllLogged(Log);
                EXPECT_EQ(Doc()->m_pSourceImg->GetSize(), wxSize(64, 48));
                EXPECT_EQ(Doc()->m_SourceFile, Path);
                EXPECT_TRUE(Doc()->m_pResultImg == NULL);
            }
        }
        EXPECT_LT(ResidentKiB() - Rss, 100 * 1024);
        EXPECT_TRUE(FolderContents(Folder()) == Files);
        ExpectUsable();
    }
}

// Each file here crashes, hangs or exhausts one of the toolkit's own decoders: the program
// stays up and, when the decoder fails, says so and keeps the picture and the result it had.
// (A few files survive their decoder's fault and load as a picture.) Tighter limits than the
// program's keep the memory blow-ups and hangs short.
TEST_F(SkalvexDlgBadInputTest, FilesThatCrashTheToolkitsDecodersEndInAMessage)
{
    wxArrayString Crashes;
    wxDir::GetAllFiles(wxT(SKALVEX_DECODER_CRASHES), &Crashes, wxEmptyString, wxDIR_FILES);
    Crashes.Sort();
    wxArrayString Copies;
    for (const wxString& Original : Crashes)
        if (!Original.EndsWith(wxT(".md")))
        {
            Copies.Add(temp.Path(wxFileName(Original).GetFullName()));
            ASSERT_TRUE(wxCopyFile(Original, Copies.Last()));
        }
    ASSERT_GE(Copies.size(), 3u);

    Doc()->m_Decoder.SetLimits({uint64_t(1) << 30, 10});
    Load(Good());
    Field(dlg, "edPixelWidth")->ChangeValue(wxT("32"));
    Field(dlg, "edPixelHeight")->ChangeValue(wxT("24"));
    Click(dlg, "bbProcess");
    ASSERT_TRUE(Doc()->m_pResultImg != NULL);
    Visible Before = Visible::Of(dlg, Doc());
    for (const wxString& Path : Copies)
    {
        SCOPED_TRACE(Path.utf8_str());
        LogCapture Log;
        ToolkitAssertCounter Asserts;
        ChooseFile("bbBrowse", Path);
        if (Doc()->m_SourceFile == Path)
        {
            // Loaded: it is the picture now, and the next file is judged against it.
            EXPECT_TRUE(SkalvexDlgTestAccess::Shown(dlg) == Doc()->m_pSourceImg);
            Before = Visible::Of(dlg, Doc());
        }
        else
        {
            EXPECT_GE(Log.CountAtLevel(wxLOG_Error), 1u) << AllLogged(Log);
            EXPECT_TRUE(Visible::Of(dlg, Doc()) == Before);
        }
        ExpectIdleAndEnabled();
    }
    ExpectUsable();
}

TEST_F(SkalvexDlgBadInputTest, FileVanishingBeforeTheLoadKeepsThePreviousPicture)
{
    const wxString Path = temp.Path(wxT("vanishing.png"));
    ASSERT_TRUE(MakePhoto(20, 10).SaveFile(Path, wxBITMAP_TYPE_PNG));
    Load(Good());
    const Visible Before = Visible::Of(dlg, Doc());
    LogCapture Log;
    ChooseFile("bbBrowse", Path, [&] { ASSERT_TRUE(wxRemoveFile(Path)); });

    EXPECT_TRUE(Logged(Log, wxT("No such file or directory"))) << AllLogged(Log);
    EXPECT_TRUE(Visible::Of(dlg, Doc()) == Before);
    EXPECT_FALSE(wxFileExists(Path));
    ExpectUsable();
}

// The toolkit's flood of warnings for such a file ends in one box, as every load's messages do.
TEST_F(SkalvexDlgBadInputTest, AFloodOfWarningsEndsInOneBox)
{
    const wxString Path = temp.Path(wxT("flood.png"));
    WriteBytes(Path, WithBadChunks(Encoded(wxBITMAP_TYPE_PNG), 2000000));
    wxLog* pGui = new wxLogGui;
    wxLog* pPrevious = wxLog::SetActiveTarget(pGui);
    ModalInterceptor Boxes;
    ChooseFile("bbBrowse", Path);
    wxLog::FlushActive(); // as the main loop does when it is idle
    wxLog::SetActiveTarget(pPrevious);
    delete pGui;
    EXPECT_EQ(Doc()->m_SourceFile, Path);
    // (The file dialog was answered by ChooseFile's own interceptor.)
    ASSERT_EQ(Boxes.seen.size(), 1u);
    // The toolkit's box of several warnings (the lines themselves are checked with the decoder).
    EXPECT_TRUE(Boxes.seen[0].title.EndsWith(wxT("Warning"))) << Boxes.seen[0].title;
}

// A load that takes long shows a progress dialog that names the file, keeps the window painted,
// and ends the decoder at once when the user cancels; the picture stays as it was.
TEST_F(SkalvexDlgBadInputTest, ALongLoadShowsProgressAndCanBeCancelled)
{
    const wxString Path = temp.Path(wxT("slow.png"));
    ASSERT_TRUE(MakePhoto(20, 10).SaveFile(Path, wxBITMAP_TYPE_PNG));
    Load(Good());
    const Visible Before = Visible::Of(dlg, Doc());

    // Watches the load from inside the event dispatch it keeps going.
    class Watcher : public wxEventFilter
    {
    public:
        explicit Watcher(wxWindow* pDlg) : m_pDlg(pDlg) { wxEvtHandler::AddFilter(this); }
        ~Watcher() override { wxEvtHandler::RemoveFilter(this); }
        wxString title, message;
        int paints = 0;
        bool cancelled = false;
        wxStopWatch sinceCancel;

        int FilterEvent(wxEvent& Event) override
        {
            wxGenericProgressDialog* pProgress = RunningProgressDialog();
            if (pProgress == NULL || cancelled)
                return Event_Skip;
            if (title.empty())
            {
                title = pProgress->GetTitle();
                message = pProgress->GetMessage();
                m_pDlg->Refresh();
            }
            wxWindow* pWin = wxDynamicCast(Event.GetEventObject(), wxWindow);
            if (Event.GetEventType() == wxEVT_PAINT && pWin != NULL &&
                wxGetTopLevelParent(pWin) == m_pDlg)
                ++paints;
            if (paints > 0)
            {
                cancelled = true;
                sinceCancel.Start();
                PressCancel(pProgress);
            }
            return Event_Skip;
        }

    private:
        wxWindow* m_pDlg;
    };

    LogCapture Log;
    {
        // It has complained before the user gives up: that is not shown either.
        LyingDecoder Chatty(Doc()->m_Decoder, "complains-then-hangs");
        Watcher Watch(dlg);
        ChooseFile("bbBrowse", Path);
        EXPECT_TRUE(Watch.cancelled) << "no progress dialog, or the window was not painted";
        EXPECT_LT(Watch.sinceCancel.Time(), 2000) << "the load did not end at once";
        EXPECT_EQ(Watch.title, wxT("Load Image"));
        EXPECT_EQ(Watch.message, wxT("Loading slow.png..."));
    }
    // The decoder is gone, and nothing else is.
    int Status;
    EXPECT_EQ(waitpid(-1, &Status, WNOHANG), -1);
    EXPECT_EQ(Log.entries.size(), 0u) << AllLogged(Log);
    EXPECT_TRUE(Visible::Of(dlg, Doc()) == Before);
    ExpectUsable();
}

// The threads the program started itself. GLib names its own (the file chooser's "pool-..."
// workers come and go as they please), while a thread the program starts keeps the program's
// name.
size_t ThreadCount()
{
    const auto NameOf = [](const wxString& Task)
    {
        wxString Name;
        wxFile Comm(Task + wxT("/comm"));
        char Buffer[32] = {};
        if (Comm.IsOpened() && Comm.Read(Buffer, sizeof Buffer - 1) > 0)
            Name = wxString::FromUTF8(Buffer);
        return Name;
    };
    const wxString Program = NameOf(wxT("/proc/self"));
    wxDir Tasks(wxT("/proc/self/task"));
    wxString Name;
    size_t Count = 0;
    for (bool More = Tasks.GetFirst(&Name); More; More = Tasks.GetNext(&Name))
        Count += NameOf(wxT("/proc/self/task/") + Name) == Program;
    return Count;
}

// A save that takes long keeps the window answering (a timer ticks, and the close box is refused
// rather than pulling the window from under the save), shows a progress dialog that names the
// file, and on Cancel leaves the folder byte for byte as it was, says nothing and leaves no
// thread behind.
TEST_F(SkalvexDlgBadInputTest, ALongSaveKeepsTheWindowAnsweringAndCanBeCancelled)
{
    const wxString Path = temp.Path(wxT("big.png"));
    WriteBytes(Path, Encoded(wxBITMAP_TYPE_PNG));
    ASSERT_NO_FATAL_FAILURE(LoadAndResampleTo400x300());
    // Seconds of encoding.
    *Doc()->m_pResultImg = Noise(3000, 3000);
    const Visible Before = Visible::Of(dlg, Doc());
    const std::map<wxString, std::string> Files = FolderContents(Folder());
    const size_t Threads = ThreadCount();

    class Canceller : public wxEventFilter
    {
    public:
        Canceller() { wxEvtHandler::AddFilter(this); }
        ~Canceller() override { wxEvtHandler::RemoveFilter(this); }
        wxString title, message;

        int FilterEvent(wxEvent&) override
        {
            wxGenericProgressDialog* pProgress = RunningProgressDialog();
            if (pProgress != NULL && title.empty())
            {
                title = pProgress->GetTitle();
                message = pProgress->GetMessage();
                PressCancel(pProgress);
            }
            return Event_Skip;
        }
    };

    int TicksWhileSaving = 0;
    wxTimer Ticker;
    Ticker.Bind(wxEVT_TIMER,
                [&](wxTimerEvent&)
                {
                    if (wxIsBusy() && ++TicksWhileSaving == 1)
                        dlg->Close();
                });
    LogCapture Log;
    {
        Canceller Cancel;
        ChooseFile("bbSave", Path, [&] { Ticker.Start(20); });
        Ticker.Stop();
        EXPECT_EQ(Cancel.title, wxT("Save Image"));
        EXPECT_EQ(Cancel.message, wxT("Saving big.png..."));
    }
    EXPECT_GE(TicksWhileSaving, 5);
    EXPECT_TRUE(IsTopLevel(dlg) && !wxTheApp->IsScheduledForDestruction(dlg));
    EXPECT_TRUE(FolderContents(Folder()) == Files);
    EXPECT_EQ(Log.entries.size(), 0u) << AllLogged(Log);
    EXPECT_TRUE(Visible::Of(dlg, Doc()) == Before);
    EXPECT_LE(ThreadCount(), Threads);
    ExpectUsable();
}

// A name whose bytes are not UTF-8 (a Latin-1 name from an old archive) is taken from the file
// chooser as those bytes, opened as them and shown readably, under any locale.
TEST_F(SkalvexDlgBadInputTest, ANameThatIsNotUtf8LoadsThroughTheChooser)
{
    const std::string Latin1 = std::string(temp.Path(wxEmptyString).fn_str()) + "caf\xe9.png";
    const std::string Png = Encoded(wxBITMAP_TYPE_PNG);
    std::ofstream(Latin1, std::ios::binary) << Png;
    ModalInterceptor Hook(
        [&](wxDialog* pDialog)
        {
            GtkFileChooser* pChooser = GTK_FILE_CHOOSER(pDialog->GetHandle());
            gtk_file_chooser_set_filename(pChooser, Latin1.c_str());
            EXPECT_TRUE(PumpUntil(
                [&]
                {
                    gchar* pName = gtk_file_chooser_get_filename(pChooser);
                    const bool Chosen = pName != NULL && Latin1 == pName;
                    g_free(pName);
                    return Chosen;
                },
                3000));
            return int(wxID_OK);
        });
    LogCapture Log;
    Click(dlg, "bbBrowse");
    PumpEvents(20);
    EXPECT_EQ(Log.entries.size(), 0u) << AllLogged(Log);
    ASSERT_TRUE(Doc()->m_pSourceImg != NULL);
    EXPECT_EQ(Doc()->m_pSourceImg->GetSize(), wxSize(64, 48));
    EXPECT_EQ(PathBytes::ToBytes(Doc()->m_SourceFile), Latin1);
    EXPECT_EQ(dlg->GetTitle(), wxString::FromUTF8("caf\xc3\xa9.png - Skalvex"));
}

struct BadTarget
{
    const char* name;
    const char* method;
    const wchar_t *width, *height;
    const wchar_t* thrown; // named in the unhandled-exception box
    bool allocates;        // the library tries to allocate a picture that cannot exist
};

const BadTarget kBadTargets[] = {
    {"ZeroResample", "rbResample", L"0", L"24", L"Vantor::ExInvalidArgument", false},
    {"ZeroRetarget", "rbRetarget", L"32", L"0", L"Vantor::ExInvalidArgument", false},
    {"NegativeResample", "rbResample", L"-32", L"24", L"Vantor::ExInvalidArgument", false},
    {"NegativeRetarget", "rbRetarget", L"32", L"-24", L"Vantor::ExNotImplemented", false},
    {"NotANumber", "rbResample", L"abc", L"24", L"Vantor::ExInvalidArgument", false},
    {"TooLargeToAllocate", "rbResample", L"1000000", L"1000000", L"bad_alloc", true},
};

TEST_F(SkalvexDlgBadInputTest, ImpossibleTargetsEndInTheExceptionBoxAndIgnoreContinues)
{
    Load(Good());
    const std::map<wxString, std::string> Before = FolderContents(Folder());
    for (const BadTarget& Case : kBadTargets)
    {
        SCOPED_TRACE(Case.name);
        if (Case.allocates && kAddressSanitizer)
        {
            // AddressSanitizer ends the process on a failed allocation instead of throwing.
            std::printf("skipped under AddressSanitizer: %s\n", Case.name);
            continue;
        }
        ChooseRadio(dlg, Case.method);
        Field(dlg, "edPixelWidth")->ChangeValue(Case.width);
        Field(dlg, "edPixelHeight")->ChangeValue(Case.height);
        const long Rss = ResidentKiB();
        const std::vector<ModalInterceptor::Seen> Boxes = ProcessCapped();
        ASSERT_NO_FATAL_FAILURE(ExpectTheExceptionBox(Boxes, Case.thrown));
        EXPECT_TRUE(Doc()->m_pResultImg == NULL);
        EXPECT_LT(ResidentKiB() - Rss, 100 * 1024);
        ExpectIdleAndEnabled();
    }
    EXPECT_TRUE(FolderContents(Folder()) == Before);
    ExpectUsable();
}

struct HugePrintSize
{
    const char* field;
    const wchar_t* typed;
    bool locked;
    const wchar_t *width, *height; // the pixel fields afterwards
    const wchar_t* thrown;         // by processing
    bool allocates;
};

// On an 800 x 600 picture at 72 pixels per inch. The resolution comes last: it stays.
const HugePrintSize kHugePrintSizes[] = {
    {"edImageWidth", L"1e8", true, L"2147483647", L"2147483647", L"Vantor::ExInvalidArgument",
     false},
    {"edImageWidth", L"40000000", false, L"2147483647", L"600", L"bad_alloc", true},
    {"edImageRes", L"1e9", true, L"2147483647", L"2147483647", L"Vantor::ExInvalidArgument", false},
};

// A strong shrink of one axis needs the picture, the result and a few rows: 4000 x 12000 to
// 4000 x 4 with Lanczos fits in the address space the cap leaves (1 GiB more than the process
// holds), where keeping every row the kernel's window spans would take more than that.
TEST_F(SkalvexDlgBadInputTest, AStrongShrinkOfOneAxisFitsInLittleMemory)
{
    const wxString Tall = temp.Path(wxT("tall.bmp"));
    ASSERT_TRUE(MakePhoto(4000, 12000).SaveFile(Tall, wxBITMAP_TYPE_BMP));
    Load(Tall);
    ASSERT_EQ(Doc()->m_pSourceImg->GetSize(), wxSize(4000, 12000));
    ChooseRadio(dlg, "rbResample");
    Ctrl<wxChoice>(dlg, "cbResamplingFilter")->SetSelection(7); // Lanczos
    Field(dlg, "edPixelWidth")->ChangeValue(wxT("4000"));
    Field(dlg, "edPixelHeight")->ChangeValue(wxT("4"));
    const std::vector<ModalInterceptor::Seen> Boxes = ProcessCapped();
    EXPECT_EQ(Boxes.size(), 0u) << (Boxes.empty() ? wxString() : Boxes[0].message);
    ASSERT_TRUE(Doc()->m_pResultImg != NULL);
    EXPECT_EQ(Doc()->m_pResultImg->GetSize(), wxSize(4000, 4));
    ExpectIdleAndEnabled();
}

TEST_F(SkalvexDlgBadInputTest, HugePrintSizesShowTheLargestCountAndProcessingRefusesIt)
{
    LoadPhoto(800, 600);
    for (const HugePrintSize& Case : kHugePrintSizes)
    {
        SCOPED_TRACE(::testing::Message() << Case.field << " " << Case.typed);
        if (SkalvexDlgTestAccess::Controller(dlg).IsProportional() != Case.locked)
            Click(dlg, "bbPixelSizeProportional");
        Click(dlg, "bbReset");
        wxTextCtrl* pField = Field(dlg, Case.field);
        dlg->Raise();
        pField->SetFocus();
        pField->Clear();
        const wxString Keys(Case.typed);
        for (size_t i = 0; i < Keys.length(); ++i)
        {
            EXPECT_EQ(TypeKeys(pField, Keys.Mid(i, 1)), wxString());
            EXPECT_FALSE(Text("edPixelWidth").StartsWith(wxT("-")) ||
                         Text("edPixelHeight").StartsWith(wxT("-")))
                << Text("edPixelWidth") << " x " << Text("edPixelHeight") << " after key " << i;
        }
        EXPECT_EQ(pField->GetValue(), Keys);
        EXPECT_EQ(Text("edPixelWidth"), wxString(Case.width));
        EXPECT_EQ(Text("edPixelHeight"), wxString(Case.height));

        if (Case.allocates && kAddressSanitizer)
        {
            std::printf("processing skipped under AddressSanitizer: %s\n", Case.field);
            continue;
        }
        const std::vector<ModalInterceptor::Seen> Boxes = ProcessCapped();
        ASSERT_NO_FATAL_FAILURE(ExpectTheExceptionBox(Boxes, Case.thrown));
        EXPECT_TRUE(Doc()->m_pResultImg == NULL);
        ExpectIdleAndEnabled();
    }
}

struct KeptByTheBox
{
    const char* field;
    const wchar_t* typed;
    const wchar_t* thrown;
    bool allocates;
    Leave leave;
};

// Each makes Process throw: 0 x 0 pixels, a picture beyond any memory, and one whose size the
// library refuses outright. The resolution stays after a reset, so it comes last.
const KeptByTheBox kKeptByTheBox[] = {
    {"edImageWidth", L"0.001", L"Vantor::ExInvalidArgument", false, PressReturn},
    {"edImageWidth", L"0.001", L"Vantor::ExInvalidArgument", false, PressEscape},
    {"edImageWidth", L"0.001", L"Vantor::ExInvalidArgument", false, CloseBox},
    {"edPixelWidth", L"50000", L"bad_alloc", true, PressReturn},
    {"edImageRes", L"1e9", L"Vantor::ExInvalidArgument", false, PressReturn},
};

TEST_F(SkalvexDlgBadInputTest, ReturnEscapeOrTheCloseBoxInTheExceptionBoxKeepTheWork)
{
    LoadPhoto(800, 600);
    Field(dlg, "edPixelWidth")->ChangeValue(wxT("40"));
    Field(dlg, "edPixelHeight")->ChangeValue(wxT("30"));
    Click(dlg, "bbProcess");
    ASSERT_TRUE(Doc()->m_pResultImg != NULL);
    const wxImage Result = Doc()->m_pResultImg->Copy();
    SkalvexDoc* const pDoc = Doc();

    for (const KeptByTheBox& Case : kKeptByTheBox)
    {
        SCOPED_TRACE(::testing::Message() << Case.field << " " << Case.leave);
        if (Case.allocates && kAddressSanitizer)
        {
            std::printf("skipped under AddressSanitizer: %s\n", Case.field);
            continue;
        }
        Click(dlg, "bbReset");
        wxTextCtrl* pField = Field(dlg, Case.field);
        dlg->Raise();
        pField->SetFocus();
        pField->Clear();
        EXPECT_EQ(TypeKeys(pField, Case.typed), wxString());

        std::vector<ModalInterceptor::Seen> Boxes;
        bool WentOn = false;
        {
            AddressSpaceCap Cap;
            WentOn = RunLeavingTheRealBox([this] { RealClick("bbProcess"); }, Case.leave, Boxes);
        }
        EXPECT_TRUE(WentOn) << "the box ended the program's main loop";
        ASSERT_NO_FATAL_FAILURE(ExpectTheExceptionBox(Boxes, Case.thrown));
        EXPECT_TRUE(Boxes[0].message.EndsWith(
            wxT("\n\nPress \"Abort\" to terminate the program, \"Retry\" to exit the program "
                "normally and \"Ignore\" to try to continue.")))
            << Boxes[0].message;

        // The program, its document and the unsaved result are all still there.
        EXPECT_TRUE(IsTopLevel(dlg) && dlg->IsShown());
        EXPECT_EQ(Doc(), pDoc);
        EXPECT_EQ(Doc()->m_pSourceImg->GetSize(), wxSize(800, 600));
        ASSERT_TRUE(Doc()->m_pResultImg != NULL);
        EXPECT_EQ(Doc()->m_pResultImg->GetSize(), Result.GetSize());
        EXPECT_EQ(memcmp(Doc()->m_pResultImg->GetData(), Result.GetData(), 40 * 30 * 3), 0);
        ExpectIdleAndEnabled();
    }
    ExpectUsable();
}

struct CutShortSave
{
    const char* name;
    bool existed;
};

// The encoders carry on past a failed write and report success; only the stream knows. And a
// file that did not exist before.
const CutShortSave kCutShortSaves[] = {
    {"photo.png", true},
    {"photo.bmp", true},
    {"photo.jpg", true},
    {"new.png", false},
};

// A save that stops part-way leaves the file it was to replace as it was, and no other file;
// one message says which file could not be saved and why.
TEST_F(SkalvexDlgBadInputTest, SaveCutShortKeepsTheFileItWouldReplace)
{
    for (const CutShortSave& Case : kCutShortSaves)
        if (Case.existed)
            WriteBytes(temp.Path(wxString::FromAscii(Case.name)), Encoded(wxBITMAP_TYPE_PNG));
    ASSERT_NO_FATAL_FAILURE(LoadAndResampleTo400x300());

    for (const CutShortSave& Case : kCutShortSaves)
    {
        SCOPED_TRACE(Case.name);
        const wxString Path = temp.Path(wxString::FromAscii(Case.name));
        const std::map<wxString, std::string> Before = FolderContents(Folder());
        {
            LogCapture Log;
            {
                FileSizeCap Cap(4096);
                ChooseFile("bbSave", Path);
            }
            EXPECT_EQ(Log.entries.size(), 1u) << AllLogged(Log);
            EXPECT_EQ(Errors(Log),
                      std::vector<wxString>{CouldNotSave(Path, wxT("File too large."))});
        }
        EXPECT_TRUE(FolderContents(Folder()) == Before);
        EXPECT_EQ(wxFileExists(Path), Case.existed);
        EXPECT_EQ(Doc()->m_ResultFile, Path);
    }
    ExpectUsable();
}

// What the user sees of a save into a full disk: one box that names the file and says why, with
// nothing under Details; the file it was to replace is as it was.
TEST_F(SkalvexDlgBadInputTest, AFailedSaveShowsOneBoxThatNamesTheFile)
{
    const wxString Disk = temp.Path(wxT("disk"));
    const SmallDisk Small(PathBytes::ToBytes(Disk), 64 * 1024);
    if (!Small.Mounted())
        std::printf("no disk could be mounted here: only the file-size cap fills one\n");
    const struct
    {
        wxString path;
        rlim_t cap; // a file-size limit, 0 for none
        const wxChar* reason;
        bool available;
    } Cases[] = {
        {Disk + wxT("/photo.png"), 0, wxT("No space left on device."), Small.Mounted()},
        {temp.Path(wxT("photo.png")), 4096, wxT("File too large."), true},
    };
    for (const auto& Case : Cases)
        if (Case.available)
            WriteBytes(Case.path, Encoded(wxBITMAP_TYPE_PNG));
    ASSERT_NO_FATAL_FAILURE(LoadAndResampleTo400x300());
    // Too much for either.
    *Doc()->m_pResultImg = Noise(400, 300);

    for (const auto& Case : Cases)
    {
        if (!Case.available)
            continue;
        SCOPED_TRACE(Case.path.utf8_str());
        const std::string Folder = PathBytes::ToBytes(wxFileName(Case.path).GetPath());
        const std::map<std::string, std::string> Before = FolderBytes(Folder);
        wxLog* const pPrevious = wxLog::SetActiveTarget(new wxLogGui);
        ModalInterceptor Boxes;
        {
            std::unique_ptr<FileSizeCap> Cap(Case.cap ? new FileSizeCap(Case.cap) : NULL);
            ChooseFile("bbSave", Case.path);
        }
        wxLog::FlushActive();
        delete wxLog::SetActiveTarget(pPrevious);

        ASSERT_EQ(Boxes.seen.size(), 1u);
        EXPECT_EQ(Boxes.seen[0].className, wxT("wxMessageDialog"));
        EXPECT_EQ(Boxes.seen[0].message, CouldNotSave(Case.path, Case.reason));
        EXPECT_TRUE(FolderBytes(Folder) == Before);
    }
    ExpectUsable();
}

TEST_F(SkalvexDlgBadInputTest, SavesThatCannotSucceedWriteNothing)
{
    // A folder this process may not write into. Root may write anywhere on disk, but not into
    // the kernel's object tree.
    wxString Locked = temp.Path(wxT("locked"));
    ASSERT_TRUE(wxMkdir(Locked, 0555));
    Load(Good());
    Field(dlg, "edPixelWidth")->ChangeValue(wxT("32"));
    Field(dlg, "edPixelHeight")->ChangeValue(wxT("24"));
    Click(dlg, "bbProcess");
    ASSERT_TRUE(Doc()->m_pResultImg != NULL);

    if (access(Locked.fn_str(), W_OK) == 0)
        Locked = wxT("/sys/kernel");
    const std::map<wxString, std::string> Before = FolderContents(Folder());
    {
        LogCapture Log;
        ChooseFile("bbSave", Locked + wxT("/result.png"));
        EXPECT_EQ(Errors(Log), std::vector<wxString>{
                                   CouldNotSave(Locked + wxT("/result.png"),
                                                wxT("You may not create files in its folder."))});
    }
    EXPECT_FALSE(wxFileExists(Locked + wxT("/result.png")));

    {
        ModalInterceptor Boxes;
        ChooseFile("bbSave", temp.Path(wxT("result")));
        ASSERT_EQ(Boxes.seen.size(), 1u);
        EXPECT_EQ(Boxes.seen[0].title, wxT("Skalvex"));
        EXPECT_EQ(Boxes.seen[0].message, wxT("File format not supported."));
    }
    EXPECT_TRUE(FolderContents(Folder()) == Before);
    ExpectUsable();
}
} // namespace
