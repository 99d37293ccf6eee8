#ifndef SKALVEX_TESTS_SKALVEXDLGTESTSUPPORT_H
#define SKALVEX_TESTS_SKALVEXDLGTESTSUPPORT_H

// A fixture with a fresh main dialog and document, and helpers that drive the dialog the way a
// user would: through its controls' events.

#include <gtk/gtk.h>
#include <wx/evtloop.h>
#include <wx/filedlg.h>
#include <wx/progdlg.h>
#include <wx/uiaction.h>

#include "dialog/SkalvexDlg.h"
#include "SkalvexDoc.h"
#include "dialog/SkalvexPreView.h"
#include "WxTestSupport.h"

// Reaches the dialog's state that no control shows.
class SkalvexDlgTestAccess
{
public:
    static wxProgressDialog*& ProgressDlg(SkalvexDlg* pDlg) { return pDlg->m_pProgressDlg; }
    static const SkalvexDlgController& Controller(SkalvexDlg* pDlg) { return pDlg->m_Controller; }
    static wxFileDialog* LoadDlg(SkalvexDlg* pDlg) { return pDlg->m_pLoadDlg; }
    static wxFileDialog* SaveDlg(SkalvexDlg* pDlg) { return pDlg->m_pSaveDlg; }
    static wxImage* Shown(SkalvexDlg* pDlg) { return pDlg->m_pPreview->m_pImage; }
};

// A control of the dialog by its window name.
template <class T> T* Ctrl(wxWindow* pDlg, const char* pName)
{
    T* pCtrl = dynamic_cast<T*>(pDlg->FindWindow(wxString::FromAscii(pName)));
    EXPECT_TRUE(pCtrl != NULL) << "no control " << pName;
    return pCtrl;
}

inline wxTextCtrl* Field(wxWindow* pDlg, const char* pName)
{
    return Ctrl<wxTextCtrl>(pDlg, pName);
}

inline void Click(wxWindow* pDlg, const char* pName)
{
    SendCommand(pDlg->FindWindow(wxString::FromAscii(pName)), wxEVT_COMMAND_BUTTON_CLICKED);
}

// Picks an entry of a choice list as the user would: the selection changes, then the event.
inline void Choose(wxWindow* pDlg, const char* pName, int Index)
{
    wxChoice* pChoice = Ctrl<wxChoice>(pDlg, pName);
    pChoice->SetSelection(Index);
    SendCommand(pChoice, wxEVT_COMMAND_CHOICE_SELECTED, Index, pChoice->GetString(Index));
}

inline void ChooseRadio(wxWindow* pDlg, const char* pName)
{
    wxRadioButton* pButton = Ctrl<wxRadioButton>(pDlg, pName);
    pButton->SetValue(true);
    SendCommand(pButton, wxEVT_COMMAND_RADIOBUTTON_SELECTED, 1);
}

// Types Text into the field one key at a time: each key goes through the field's key filter
// and, when the filter lets it pass, is inserted at the caret, which raises the field's
// text-updated event as a real keystroke does. Returns the keys the filter refused.
inline wxString TypeKeys(wxTextCtrl* pField, const wxString& Text)
{
    wxString Refused;
    for (wxString::const_iterator it = Text.begin(); it != Text.end(); ++it)
    {
        const wxChar Key = *it;
        wxKeyEvent Event(wxEVT_CHAR);
        Event.m_keyCode = Key;
        Event.m_uniChar = Key;
        Event.SetEventObject(pField);
        if (pField->ProcessWindowEvent(Event))
            Refused += Key;
        else
            pField->WriteText(wxString(Key));
    }
    return Refused;
}

// The list of files in a file chooser.
inline GtkWidget* FileList(GtkWidget* pWidget)
{
    if (GTK_IS_TREE_VIEW(pWidget))
        return pWidget;
    GtkWidget* pFound = NULL;
    if (GTK_IS_CONTAINER(pWidget))
        gtk_container_forall(
            GTK_CONTAINER(pWidget),
            [](GtkWidget* pChild, gpointer pData)
            {
                GtkWidget*& Found = *static_cast<GtkWidget**>(pData);
                if (Found == NULL)
                    Found = FileList(pChild);
            },
            &pFound);
    return pFound;
}

// A photo-like picture: smooth gradients with a few sharp-edged shapes, so that every filter
// and the seam carver give distinct results.
inline wxImage MakePhoto(int Width, int Height)
{
    wxImage Photo(Width, Height, false);
    unsigned char* p = Photo.GetData();
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x, p += 3)
        {
            const bool InDisc =
                (x - Width / 3) * (x - Width / 3) + (y - Height / 2) * (y - Height / 2) <
                (Height / 4) * (Height / 4);
            const bool InBar = x > 2 * Width / 3 && x < 2 * Width / 3 + Width / 10;
            p[0] = InDisc ? 230 : (unsigned char)(x * 255 / Width);
            p[1] = InBar ? 20 : (unsigned char)(y * 255 / Height);
            p[2] = (unsigned char)((x * 7 + y * 13) % 256);
        }
    return Photo;
}

// The progress dialog of a run or a load, once it is complete (its Cancel button is made last).
inline wxGenericProgressDialog* RunningProgressDialog()
{
    for (wxWindow* pWin : wxTopLevelWindows)
    {
        // (the class has no run-time type information of its own: wxDynamicCast would take
        // any dialog for it)
        wxGenericProgressDialog* pProgress = dynamic_cast<wxGenericProgressDialog*>(pWin);
        if (pProgress != NULL && pProgress->FindWindow(wxID_CANCEL) != NULL && pProgress->IsShown())
            return pProgress;
    }
    return NULL;
}

// Presses the progress dialog's Cancel button.
inline void PressCancel(wxGenericProgressDialog* pProgress)
{
    wxCommandEvent Click(wxEVT_BUTTON, wxID_CANCEL);
    Click.SetEventObject(pProgress->FindWindow(wxID_CANCEL));
    pProgress->GetEventHandler()->ProcessEvent(Click);
}

class SkalvexDlgTest : public ::testing::Test
{
protected:
    // As under the program's main loop: with no loop active, the progress dialog would run one
    // of its own and delete it while a yield inside that loop is still going on.
    SkalvexDlgTest() : m_Active(&m_Loop) {}

    void SetUp() override
    {
        delete wxGetApp().m_pDoc;
        wxGetApp().m_pDoc = new SkalvexDoc;
        dlg = new SkalvexDlg;
        dlg->Show();
        // Without a window manager the window under the pointer has the keyboard.
        wxUIActionSimulator().MouseMove(dlg->GetScreenPosition() + wxPoint(450, 200));
        dlg->Raise();
        PumpEvents(50);
    }
    void TearDown() override
    {
        if (IsTopLevel(dlg))
            dlg->Destroy();
        PumpEvents(20);
    }

    SkalvexDoc* Doc() const { return wxGetApp().m_pDoc; }

    // Clicks Button and answers the file dialog it opens with Path; returns how many modal
    // windows came up.
    size_t ClickChoosingFile(const char* Button, const wxString& Path)
    {
        ModalInterceptor Hook(
            [&](wxDialog* pDialog)
            {
                wxFileDialog* pFileDlg = dynamic_cast<wxFileDialog*>(pDialog);
                if (pFileDlg == NULL)
                    return int(wxID_CANCEL);
                pFileDlg->SetPath(Path);
                // GTK's chooser takes the path asynchronously.
                EXPECT_TRUE(PumpUntil([&] { return pFileDlg->GetPath() == Path; }, 3000));
                return int(wxID_OK);
            });
        Click(dlg, Button);
        return Hook.seen.size();
    }

    // Loads Path through the load button, answering the file dialog with that path.
    void Load(const wxString& Path)
    {
        ClickChoosingFile("bbBrowse", Path);
        PumpEvents(20);
    }

    // Writes a picture of that size as a PNG file and loads it.
    void LoadPhoto(int Width, int Height)
    {
        const wxString Path = temp.Path(wxString::Format(wxT("photo%dx%d.png"), Width, Height));
        ASSERT_TRUE(MakePhoto(Width, Height).SaveFile(Path, wxBITMAP_TYPE_PNG));
        Load(Path);
    }

    wxString Text(const char* pName) { return Field(dlg, pName)->GetValue(); }

    TempDir temp;
    SkalvexDlg* dlg = NULL;

private:
    wxGUIEventLoop m_Loop;
    wxEventLoopActivator m_Active;
};

#endif
