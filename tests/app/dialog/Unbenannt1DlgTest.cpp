/*
 * Tests the about box. Each test builds one over a shown parent dialog and checks its layout,
 * texts and fonts, and that each way of closing it (OK, close box, Escape) leaves the top-level
 * window count as it was. ShowAboutBox runs the real modal loop: one timer acts once the box is
 * up, and a second ends the loop with a failure if that action never closed it. After the loop the
 * box is destroyed, and events are pumped until its weak reference clears. SetUp records the
 * window count after the parent is on screen, and every closing test compares against it.
 */
#include "dialog/Unbenannt1Dlg.h"
#include "WxTestSupport.h"

#include <wx/weakref.h>

namespace
{
// The caption, system menu and close box are given, but no resize border.
const long AboutStyle = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX;

Unbenannt1Dlg* NewAboutBox(wxWindow* Parent)
{
    // The test of the title expects a title other than the one passed here.
    return new Unbenannt1Dlg(Parent, 1, wxT("Unbenannt1"), wxDefaultPosition, wxDefaultSize,
                             AboutStyle);
}

// A stand-in for the main dialog: same place, same outer size.
class Unbenannt1DlgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        parent = new wxDialog(NULL, wxID_ANY, wxT("parent"), wxPoint(0, 0), wxSize(669, 406));
        parent->Show();
        // Pumping lets the parent appear before counting, so windowsBefore already includes it.
        PumpEvents(50);
        windowsBefore = wxTopLevelWindows.GetCount();
    }
    void TearDown() override
    {
        parent->Destroy();
        // Destroy only queues the deletion, so waiting until the parent leaves the top-level list
        // keeps it out of the next test's count.
        PumpUntil([this] { return !IsTopLevel(parent); });
    }

    // Does what the main dialog's About button does: a new box, ShowModal, Destroy. WhileShown
    // runs inside the modal loop once the box is on screen; it must end the box.
    void ShowAboutBox(const std::function<void(Unbenannt1Dlg*)>& WhileShown)
    {
        AllowRealModal Real;
        Unbenannt1Dlg* Box = NewAboutBox(parent);
        // The reference clears when the box is deleted, so the backstop and the final check never
        // call into a deleted box.
        wxWeakRef<Unbenannt1Dlg> Alive(Box);
        wxTimer Act, Backstop;
        // The action fires 300 ms in, from inside ShowModal's loop. Capturing by reference works
        // because both timers live in this frame until the loop returns.
        Act.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { WhileShown(Box); });
        Backstop.Bind(wxEVT_TIMER,
                      [&](wxTimerEvent&)
                      {
                          ADD_FAILURE() << "the About box did not close";
                          if (Alive)
                              Box->EndModal(wxID_CANCEL);
                      });
        Act.StartOnce(300);
        // If WhileShown fails to end the loop, this timer ends it after five seconds, so a broken
        // closing path fails the test instead of hanging it.
        Backstop.StartOnce(5000);
        Box->ShowModal();
        // Stopped as soon as the loop returns, so it cannot report a failure while the idle
        // pumping below waits for the deletion.
        Backstop.Stop();
        if (Alive)
            Box->Destroy();
        EXPECT_TRUE(PumpUntil([&] { return !Alive; })) << "the box is deleted at idle time";
    }

    wxDialog* parent = NULL;
    size_t windowsBefore = 0;
};

TEST_F(Unbenannt1DlgTest, OpensCentredOverItsParentAndClosesByOk)
{
    bool Checked = false;
    ShowAboutBox(
        [&](Unbenannt1Dlg* Box)
        {
            EXPECT_TRUE(Box->IsModal());
            EXPECT_EQ(Box->GetTitle(), wxT("About Skalvex"));
            EXPECT_EQ(Box->GetSize(), wxSize(320, 347));
            const wxRect Outer = parent->GetScreenRect();
            // With the parent at 669 x 406 and the box at 320 x 347, this is Outer.x + 174 and
            // Outer.y + 29; the integer division drops the odd pixel.
            EXPECT_EQ(Box->GetScreenPosition(), wxPoint(Outer.x + (Outer.width - 320) / 2,
                                                        Outer.y + (Outer.height - 347) / 2));
            EXPECT_EQ(wxWindow::FindFocus(), Box->WxButton1);
            Checked = true;
            SendCommand(Box->WxButton1, wxEVT_BUTTON);
        });
    EXPECT_TRUE(Checked);
    EXPECT_EQ(wxTopLevelWindows.GetCount(), windowsBefore);
}

TEST_F(Unbenannt1DlgTest, ClosesByTheCloseBox)
{
    ShowAboutBox([](Unbenannt1Dlg* Box) { Box->Close(); });
    EXPECT_EQ(wxTopLevelWindows.GetCount(), windowsBefore);
}

TEST_F(Unbenannt1DlgTest, ClosesByEscape)
{
    ShowAboutBox(
        [](Unbenannt1Dlg* Box)
        {
            // A char-hook Escape sent straight to the box's handler is the key a wxWidgets dialog
            // turns into a cancel, so no real key press is needed.
            wxKeyEvent Escape(wxEVT_CHAR_HOOK);
            Escape.m_keyCode = WXK_ESCAPE;
            Escape.SetEventObject(Box);
            Box->GetEventHandler()->ProcessEvent(Escape);
        });
    EXPECT_EQ(wxTopLevelWindows.GetCount(), windowsBefore);
}

TEST_F(Unbenannt1DlgTest, DonateOpensTheDonationPageAndKeepsTheBoxOpen)
{
    PageOpenRecorder Pages;
    ShowAboutBox(
        [&](Unbenannt1Dlg* Box)
        {
            SendCommand(Box->WxBitmapButton1, wxEVT_BUTTON);
            // Pumping runs anything the donate handler posted before the box is checked as still
            // modal and shown.
            PumpEvents(50);
            EXPECT_TRUE(Box->IsModal());
            EXPECT_TRUE(Box->IsShown());
            SendCommand(Box->WxButton1, wxEVT_BUTTON);
        });
    // Exactly one page must have been opened, the donation page under the web base.
    ASSERT_EQ(Pages.urls.size(), 1u);
    EXPECT_EQ(Pages.urls[0], wxT(SKALVEX_WEB_BASE "/skalvex/donate.html"));
}

TEST_F(Unbenannt1DlgTest, ManyOpeningsLeaveNoWindowBehind)
{
    for (int i = 0; i < 4; ++i)
        ShowAboutBox(
            [i](Unbenannt1Dlg* Box)
            {
                // Odd openings use the close box and even ones use OK, so each path is taken
                // twice.
                if (i % 2)
                    Box->Close();
                else
                    SendCommand(Box->WxButton1, wxEVT_BUTTON);
            });
    EXPECT_EQ(wxTopLevelWindows.GetCount(), windowsBefore);
}

// The thirteen controls in creation (= tab) order, where the layout puts them; every one fits
// its place with the theme's minimum sizes and lies inside the window.
TEST_F(Unbenannt1DlgTest, ControlsInOrderAtTheirPlaces)
{
    Unbenannt1Dlg* Box = NewAboutBox(parent);
    // Shown without a modal loop; the pumping lets layout finish before positions are read.
    Box->Show();
    PumpEvents(100);
    const struct
    {
        wxWindow* Ctrl;
        int Id;
        const wxChar* Name;
        wxPoint Pos;
        wxSize Size; // -1: the control's natural size
    } Table[] = {
        {Box->WxBitmapButton1, 1021, wxT("WxBitmapButton1"), wxPoint(8, 283), wxSize(25, 25)},
        {Box->WxButton1, 1018, wxT("WxButton1"), wxPoint(232, 284), wxSize(75, 25)},
        {Box->WxStaticLine1, 1017, wxT("staticLine"), wxPoint(8, 272), wxSize(302, -1)},
        {Box->WxMemo1, 1016, wxT("WxMemo1"), wxPoint(136, 200), wxSize(169, 65)},
        {Box->WxStaticText8, 1014, wxT("WxStaticText8"), wxPoint(136, 160), wxDefaultSize},
        {Box->WxStaticText7, 1013, wxT("WxStaticText7"), wxPoint(136, 176), wxDefaultSize},
        {Box->WxStaticText6, 1012, wxT("WxStaticText6"), wxPoint(136, 144), wxDefaultSize},
        {Box->WxStaticText5, 1011, wxT("WxStaticText5"), wxPoint(136, 128), wxDefaultSize},
        {Box->WxStaticText4, 1010, wxT("WxStaticText4"), wxPoint(136, 96), wxDefaultSize},
        {Box->WxStaticText3, 1009, wxT("WxStaticText3"), wxPoint(136, 80), wxDefaultSize},
        {Box->WxStaticText2, 1008, wxT("WxStaticText2"), wxPoint(136, 48), wxDefaultSize},
        {Box->WxStaticText1, 1007, wxT("WxStaticText1"), wxPoint(136, 8), wxDefaultSize},
        {Box->WxStaticBitmap1, 1006, wxT("staticBitmap"), wxPoint(8, 8), wxSize(120, 257)},
    };
    const wxWindowList& Children = Box->GetChildren();
    // Exactly thirteen children, listed by GetChildren in creation order, which is what Index
    // walks.
    ASSERT_EQ(Children.GetCount(), 13u);
    const wxRect Client(Box->GetClientSize());
    size_t Index = 0;
    for (const auto& Row : Table)
    {
        SCOPED_TRACE(wxString(Row.Name).utf8_str());
        EXPECT_EQ(Children[Index++], Row.Ctrl) << "creation order";
        EXPECT_EQ(Row.Ctrl->GetId(), Row.Id);
        EXPECT_EQ(Row.Ctrl->GetName(), Row.Name);
        EXPECT_EQ(Row.Ctrl->GetPosition(), Row.Pos);
        const wxSize Size = Row.Ctrl->GetSize();
        // A size of -1 leaves that axis unchecked: the static line's height and both axes of the
        // texts.
        if (Row.Size.x > 0)
        {
            EXPECT_EQ(Size.x, Row.Size.x);
        }
        if (Row.Size.y > 0)
        {
            EXPECT_EQ(Size.y, Row.Size.y);
        }
        const wxSize Min = MinimumSize(Row.Ctrl);
        EXPECT_LE(Min.x, Size.x);
        EXPECT_LE(Min.y, Size.y);
        // Child rects are in client coordinates, so they are tested against the client area placed
        // at 0,0.
        EXPECT_TRUE(Client.Contains(Row.Ctrl->GetRect())) << "inside the window";
    }
    Box->Destroy();
}

TEST_F(Unbenannt1DlgTest, TextsFontsAndNotice)
{
    Unbenannt1Dlg* Box = NewAboutBox(parent);
    EXPECT_EQ(Box->WxStaticText1->GetLabel(), wxT("Skalvex"));
    EXPECT_EQ(Box->WxStaticText1->GetFont().GetPointSize(), 20);
    EXPECT_EQ(Box->WxStaticText1->GetFont().GetWeight(), wxFONTWEIGHT_BOLD);
    EXPECT_EQ(Box->WxStaticText2->GetLabel(), wxT("Version 1.1.0 Build R1"));
    // GetLabelText drops mnemonic markup, so the ampersand is compared as it is shown on screen.
    EXPECT_EQ(Box->WxStaticText3->GetLabelText(), wxT("Development & Engineering"));
    EXPECT_EQ(Box->WxStaticText3->GetFont().GetWeight(), wxFONTWEIGHT_BOLD);
    EXPECT_EQ(Box->WxStaticText5->GetLabel(), wxT("Based on Research by:"));
    EXPECT_EQ(Box->WxStaticText2->GetFont().GetPointSize(), 8);
    EXPECT_EQ(Box->WxStaticText2->GetFont().GetWeight(), wxFONTWEIGHT_NORMAL);
    EXPECT_EQ(Box->WxBitmapButton1->GetToolTipText(), wxT("Make a donation to the developer"));
    EXPECT_EQ(Box->WxButton1->GetLabel(), wxT("&OK"));
    EXPECT_FALSE(Box->WxStaticBitmap1->IsEnabled());

    wxTextCtrl* Memo = Box->WxMemo1;
    EXPECT_TRUE(Memo->IsMultiLine());
    EXPECT_FALSE(Memo->IsEditable());
    EXPECT_EQ(Memo->GetNumberOfLines(), 4);
    // Four lines and no trailing newline, which would add an empty fifth line.
    EXPECT_FALSE(Memo->GetValue().EndsWith(wxT("\n")));
    EXPECT_EQ(Memo->GetInsertionPoint(), Memo->GetLastPosition());
    Box->Destroy();
}

} // namespace
