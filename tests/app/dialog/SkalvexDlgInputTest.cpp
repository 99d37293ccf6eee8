// The main dialog after a load: what it shows, and how it answers typing, the validators, the
// unit lists, the aspect lock, the method buttons and the other buttons.

#include <wx/file.h>

#include "SkalvexDlgTestSupport.h"
#include "dialog/Unbenannt1Dlg.h"

#include "images/Linked.xpm"
#include "images/Unlinked.xpm"

namespace
{
bool SameBitmap(const wxBitmap& a, const wxBitmap& b)
{
    // Compares the sizes and the RGB bytes, three per pixel; memcmp runs only when the sizes
    // match.
    const wxImage ia = a.ConvertToImage();
    const wxImage ib = b.ConvertToImage();
    return ia.GetSize() == ib.GetSize() &&
           memcmp(ia.GetData(), ib.GetData(), size_t(ia.GetWidth()) * ia.GetHeight() * 3) == 0;
}

// Gives the field the real keyboard focus.
void Focus(wxWindow* pDlg, wxWindow* pField)
{
    // Raising the dialog lets it take the real focus; the wait ends once the field has it, at most
    // after a second.
    pDlg->Raise();
    pField->SetFocus();
    EXPECT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == pField; }, 1000));
}
} // namespace

// Each test starts with an 800 x 600 picture loaded at the default 72 pixels per inch.
class SkalvexDlgLoadedTest : public SkalvexDlgTest
{
protected:
    void SetUp() override
    {
        SkalvexDlgTest::SetUp();
        LoadPhoto(800, 600);
    }

    void ExpectChain(const char* const* pXpm)
    {
        // Both chain buttons show the one lock state, so each must carry the given picture.
        EXPECT_TRUE(
            SameBitmap(Ctrl<wxBitmapButton>(dlg, "bbPixelSizeProportional")->GetBitmapLabel(),
                       wxBitmap(pXpm)));
        EXPECT_TRUE(
            SameBitmap(Ctrl<wxBitmapButton>(dlg, "bbImageSizeProportional")->GetBitmapLabel(),
                       wxBitmap(pXpm)));
    }
    void ExpectPixels(const wxString& Width, const wxString& Height)
    {
        EXPECT_EQ(Text("edPixelWidth"), Width);
        EXPECT_EQ(Text("edPixelHeight"), Height);
    }
    // Offered means the Retarget button is enabled; Chosen means it is checked, Resample is not,
    // and the filter list with its group box is disabled.
    void ExpectRetargetOffered(bool Offered, bool Chosen)
    {
        EXPECT_EQ(Ctrl<wxRadioButton>(dlg, "rbRetarget")->IsEnabled(), Offered);
        EXPECT_EQ(Ctrl<wxRadioButton>(dlg, "rbRetarget")->GetValue(), Chosen);
        EXPECT_EQ(Ctrl<wxRadioButton>(dlg, "rbResample")->GetValue(), !Chosen);
        EXPECT_EQ(Ctrl<wxChoice>(dlg, "cbResamplingFilter")->IsEnabled(), !Chosen);
        EXPECT_EQ(dlg->FindWindow(SkalvexDlg::ID_GBRESAMPLINGFILTER)->IsEnabled(), !Chosen);
    }
};

TEST_F(SkalvexDlgLoadedTest, ShowsTheLoadedPictureAtItsSize)
{
    EXPECT_EQ(dlg->GetTitle(), wxT("photo800x600.png - Skalvex"));
    ExpectPixels(wxT("800"), wxT("600"));
    // 800 / 72 and 600 / 72 inches, shown with three decimals.
    EXPECT_EQ(Text("edImageWidth"), wxT("11.111"));
    EXPECT_EQ(Text("edImageHeight"), wxT("8.333"));
    EXPECT_EQ(Text("edImageRes"), wxT("72"));
    for (const char* pList : {"cbImageWidth", "cbImageHeight", "cbImageRes"})
        EXPECT_EQ(Ctrl<wxChoice>(dlg, pList)->GetSelection(), 0) << pList;
    ExpectChain(xpmLinked);
    ExpectRetargetOffered(true, false);
    // After a load every child is enabled, top-level windows aside.
    for (wxWindow* pChild : dlg->GetChildren())
        EXPECT_TRUE(pChild->IsTopLevel() || pChild->IsEnabled()) << pChild->GetName();
}

TEST_F(SkalvexDlgTest, NumbersAreShownWithThreeDecimalsAtMost)
{
    const struct
    {
        float value;
        int precision;
        const wchar_t* text;
    } Cases[] = {
        {72.0f, 3, L"72"},          {11.111111f, 3, L"11.111"}, {21.166666f, 3, L"21.167"},
        {1.88249993f, 3, L"1.882"}, {0.5f, 3, L"0.5"},          {0.0f, 3, L"0"},
        {0.0004f, 3, L"0"},         {100.0f, 0, L"100"},        {-2.5f, 3, L"-2.5"},
    };
    // At most three decimals with trailing zeros dropped: 21.166666 gives 21.167, 0.5 stays 0.5,
    // 0.0004 rounds to 0, and precision 0 shows 100.
    for (const auto& c : Cases)
        EXPECT_EQ(dlg->FloatToString(c.value, c.precision), wxString(c.text)) << c.value;
}

TEST_F(SkalvexDlgLoadedTest, PixelFieldsFollowEachKeystroke)
{
    const struct
    {
        const char* field;
        const wchar_t* keys;
        // both pixel fields after each key, as "width height"
        std::vector<const wchar_t*> after;
    } Cases[] = {
        {"edPixelWidth", L"120", {L"1 1", L"12 9", L"120 90"}},
        {"edPixelWidth", L"007", {L"0 600", L"00 600", L"7 5"}},
        // "12." and "12.5" are not whole numbers: the controller keeps 12
        {"edPixelWidth", L"12.5", {L"1 1", L"12 9", L"12. 9", L"12.5 9"}},
        {"edPixelHeight", L"30", {L"4 3", L"40 30"}},
        // a count the fields cannot show is not taken: no field turns negative
        {"edPixelHeight",
         L"3000000000",
         {L"4 3", L"40 30", L"400 300", L"4000 3000", L"40000 30000", L"400000 300000",
          L"4000000 3000000", L"40000000 30000000", L"400000000 300000000",
          L"400000000 3000000000"}},
    };
    // In "007" a zero width is shown but not taken, the height keeping 600, then 7 gives 7 x 0.75
    // = 5.25, rounded to 5; in the height field 3 gives 3 / 0.75 = 4.
    for (const auto& c : Cases)
    {
        SCOPED_TRACE(c.field);
        // Reset brings back 800 x 600 before each case.
        Click(dlg, "bbReset");
        wxTextCtrl* pField = Field(dlg, c.field);
        pField->Clear();
        // an empty field changes nothing
        EXPECT_EQ(SkalvexDlgTestAccess::Controller(dlg).GetPixelWidth(), 800u);
        EXPECT_EQ(SkalvexDlgTestAccess::Controller(dlg).GetPixelHeight(), 600u);
        const wxString Keys(c.keys);
        // Keys go in one at a time so that each intermediate text is checked.
        for (size_t i = 0; i < Keys.length(); ++i)
        {
            EXPECT_EQ(TypeKeys(pField, Keys.Mid(i, 1)), wxString());
            EXPECT_EQ(Text("edPixelWidth") + wxT(" ") + Text("edPixelHeight"), wxString(c.after[i]))
                << "after key " << i;
        }
    }
}

TEST_F(SkalvexDlgLoadedTest, FieldBeingTypedInKeepsItsTextWhileTheOthersFollow)
{
    // 800 x 600 at 72 pixels per inch, locked, in inches
    const struct
    {
        const char* field;
        const wchar_t* keys;
        const char* other;             // another print-size field
        const wchar_t* otherText;      // what it shows then
        const wchar_t *width, *height; // the pixel fields
    } Cases[] = {
        {"edImageWidth", L"2.51", "edImageHeight", L"1.882", L"180", L"135"},
        {"edImageHeight", L"4", "edImageWidth", L"5.333", L"384", L"288"},
        // the resolution the picture has keeps its size; a finer one scales it
        {"edImageRes", L"72", "edImageWidth", L"11.111", L"800", L"600"},
        {"edImageRes", L"300", "edImageWidth", L"11.111", L"3333", L"2500"},
    };
    for (const auto& c : Cases)
    {
        SCOPED_TRACE(c.field);
        Click(dlg, "bbReset");
        wxTextCtrl* pField = Field(dlg, c.field);
        // The focus marks the field as the one being typed in, so its text stays as typed, such as
        // 2.51, while the others are refreshed.
        Focus(dlg, pField);
        pField->Clear();
        EXPECT_EQ(TypeKeys(pField, c.keys), wxString());
        EXPECT_EQ(pField->GetValue(), wxString(c.keys));
        // For a locked height of 4 the width is 4 / 0.75 = 5.333, and the pixels 5.333 x 72 = 384
        // by 4 x 72 = 288.
        EXPECT_EQ(Text(c.other), wxString(c.otherText));
        ExpectPixels(c.width, c.height);
    }
}

TEST_F(SkalvexDlgLoadedTest, RealKeystrokesPassTheKeyFilterAndDriveTheSize)
{
    const struct
    {
        const char* field;
        const char* keys;
        const wchar_t* text; // the field afterwards
        const wchar_t *width, *height;
    } Cases[] = {
        {"edPixelWidth", "12x0", L"120", L"120", L"90"},
        {"edImageRes", "1a44", L"144", L"1600", L"1200"},
    };
    for (const auto& c : Cases)
    {
        SCOPED_TRACE(c.field);
        Click(dlg, "bbReset");
        wxTextCtrl* pField = Field(dlg, c.field);
        Focus(dlg, pField);
        // Selecting all makes the typed keys replace the text; the key filter drops the letters,
        // so 12x0 arrives as 120 and 1a44 as 144.
        pField->SelectAll();
        wxUIActionSimulator().Text(c.keys);
        EXPECT_TRUE(PumpUntil([&] { return pField->GetValue() == c.text; }, 1000))
            << pField->GetValue();
        // At 144 pixels per inch: 11.111 x 144 = 1600 and 8.333 x 144 = 1200.
        ExpectPixels(c.width, c.height);
    }
}

TEST_F(SkalvexDlgLoadedTest, ValidatorsNameTheFaultAndTakeTheFocusBack)
{
    const wxString NotANumber = wxT("Please enter a valid number.");
    const wxString NotPositive = wxT("The number must be greater than zero.");
    const struct
    {
        const char* field;
        const wchar_t* text;
        wxString message; // empty: none
    } Cases[] = {
        {"edPixelWidth", L"", NotANumber},
        {"edPixelWidth", L"12.5", NotANumber},
        {"edPixelWidth", L"4294967296", NotANumber}, // beyond any pixel count
        {"edPixelWidth", L"3000000000", NotANumber}, // beyond what the field can show
        {"edPixelWidth", L"640", wxString()},
        {"edPixelHeight", L"0", NotPositive},
        {"edPixelHeight", L"-5", NotPositive},
        {"edImageRes", L"0", wxT("The value for the resolution must be greater than zero.")},
        {"edImageRes", L"7,5", NotANumber},
        {"edImageRes", L"96.5", wxString()},
        // the print-size fields have no validator
        {"edImageWidth", L"0", wxString()},
        {"edImageHeight", L"", wxString()},
    };
    wxTextCtrl* pElsewhere = Field(dlg, "edImageHeight");
    for (const auto& c : Cases)
    {
        SCOPED_TRACE(std::string(c.field) + " \"" + wxString(c.text).utf8_str().data() + "\"");
        wxTextCtrl* pField = Field(dlg, c.field);
        // The focus moves on to the height field, or to the width field when the height field
        // itself is under test.
        wxTextCtrl* pNext = pField == pElsewhere ? Field(dlg, "edImageWidth") : pElsewhere;
        Focus(dlg, pField);
        // ChangeValue sends no text event, so only the validator sees this text, when the focus
        // leaves.
        pField->ChangeValue(c.text);
        long Style = 0;
        ModalInterceptor Hook(
            [&](wxDialog* pBox)
            {
                if (wxMessageDialogBase* pMessage = dynamic_cast<wxMessageDialogBase*>(pBox))
                    Style = pMessage->GetMessageDialogStyle();
                return int(wxID_OK);
            });
        // Leaving the field runs its validator.
        pNext->SetFocus();
        PumpEvents(30);
        if (c.message.empty())
        {
            EXPECT_EQ(Hook.seen.size(), 0u);
            EXPECT_EQ(wxWindow::FindFocus(), pNext);
            continue;
        }
        ASSERT_EQ(Hook.seen.size(), 1u);
        EXPECT_EQ(Hook.seen[0].message, c.message);
        EXPECT_EQ(Hook.seen[0].title, wxT("Skalvex"));
        EXPECT_TRUE(Style & wxICON_ERROR);
        EXPECT_EQ(wxWindow::FindFocus(), pField);
        EXPECT_EQ(pField->GetValue(), wxString(c.text)); // the text stays for the user to mend
        // A valid value, so this field stays quiet when the focus moves on in the next case.
        pField->ChangeValue(wxT("1"));
    }
}

TEST_F(SkalvexDlgTest, TwoInvalidFieldsDoNotFightOverTheFocus)
{
    // Both pixel fields hold a count no picture can have.
    const wxString Path = temp.Path(wxT("photo.png"));
    ASSERT_TRUE(MakePhoto(8, 6).SaveFile(Path, wxBITMAP_TYPE_PNG));
    Load(Path);
    Field(dlg, "edPixelWidth")->ChangeValue(wxT("0"));
    Field(dlg, "edPixelHeight")->ChangeValue(wxT("0"));

    wxTextCtrl* pWidth = Field(dlg, "edPixelWidth");
    wxTextCtrl* pHeight = Field(dlg, "edPixelHeight");
    {
        // Absorbs any message box raised while the focus moves to the width field.
        ModalInterceptor Quiet; // leaving whichever field had the focus
        Focus(dlg, pWidth);
    }
    ModalInterceptor Hook(
        [&](wxDialog*)
        {
            // A real message box takes the focus from whichever field holds it.
            if (wxWindow* pFocus = wxWindow::FindFocus())
                SendKillFocus(pFocus);
            if (Hook.seen.size() > 4) // without the cure this never ends: make both valid
            {
                pWidth->ChangeValue(wxT("1"));
                pHeight->ChangeValue(wxT("1"));
            }
            return int(wxID_OK);
        });
    // Leaving the width field must raise one box only and bring the focus back to it, although
    // each box takes the focus from whichever field holds it.
    pHeight->SetFocus();
    PumpEvents(50);
    ASSERT_EQ(Hook.seen.size(), 1u);
    EXPECT_EQ(Hook.seen[0].message, wxT("The number must be greater than zero."));
    EXPECT_EQ(wxWindow::FindFocus(), pWidth);

    // Each field still speaks for itself when it is left.
    pWidth->ChangeValue(wxT("5"));
    pHeight->SetFocus();
    PumpEvents(30);
    Field(dlg, "edImageRes")->SetFocus();
    PumpEvents(30);
    ASSERT_EQ(Hook.seen.size(), 2u);
    EXPECT_EQ(wxWindow::FindFocus(), pHeight);
}

TEST_F(SkalvexDlgLoadedTest, SizeUnitListsSwitchBothAxesAndResolutionUnitOnlyItself)
{
    // Choosing index 2 in either list moves both axes: 11.111 x 25.4 = 282.222 and 8.333 x 25.4 =
    // 211.667.
    Choose(dlg, "cbImageHeight", 2);
    EXPECT_EQ(Ctrl<wxChoice>(dlg, "cbImageWidth")->GetSelection(), 2);
    EXPECT_EQ(Text("edImageWidth"), wxT("282.222"));
    EXPECT_EQ(Text("edImageHeight"), wxT("211.667"));

    // The resolution becomes 72 / 2.54 = 28.346 while the size units stay.
    Choose(dlg, "cbImageRes", 1);
    EXPECT_EQ(Text("edImageRes"), wxT("28.346"));
    EXPECT_EQ(Ctrl<wxChoice>(dlg, "cbImageWidth")->GetSelection(), 2);
    EXPECT_EQ(Ctrl<wxChoice>(dlg, "cbImageHeight")->GetSelection(), 2);
    EXPECT_EQ(Text("edImageWidth"), wxT("282.222"));

    // Index 3 gives 11.111 x 72 = 800 and 8.333 x 72 = 600, the same numbers as the pixels.
    Choose(dlg, "cbImageWidth", 3);
    EXPECT_EQ(Ctrl<wxChoice>(dlg, "cbImageHeight")->GetSelection(), 3);
    EXPECT_EQ(Text("edImageWidth"), wxT("800"));
    EXPECT_EQ(Text("edImageHeight"), wxT("600"));
    ExpectPixels(wxT("800"), wxT("600"));

    // Reset restores the size but keeps the units.
    TypeKeys(Field(dlg, "edPixelWidth"), wxT("0"));
    Click(dlg, "bbReset");
    ExpectPixels(wxT("800"), wxT("600"));
    EXPECT_EQ(Ctrl<wxChoice>(dlg, "cbImageWidth")->GetSelection(), 3);
    EXPECT_EQ(Ctrl<wxChoice>(dlg, "cbImageRes")->GetSelection(), 1);
}

TEST_F(SkalvexDlgLoadedTest, EitherChainButtonTogglesTheOneAspectLock)
{
    // Either chain button flips the one lock; unlocked, the height changes on its own.
    Click(dlg, "bbImageSizeProportional");
    ExpectChain(xpmUnlinked);
    Field(dlg, "edPixelHeight")->Clear();
    TypeKeys(Field(dlg, "edPixelHeight"), wxT("100"));
    ExpectPixels(wxT("800"), wxT("100"));

    // Relocking recomputes the height from the source's ratio.
    Click(dlg, "bbPixelSizeProportional");
    ExpectChain(xpmLinked);
    ExpectPixels(wxT("800"), wxT("600"));
}

TEST_F(SkalvexDlgLoadedTest, RetargetIsOfferedOnlyWhileTheTargetFitsTheSource)
{
    wxTextCtrl* pWidth = Field(dlg, "edPixelWidth");
    const struct
    {
        const wchar_t* width;
        bool offered, chosen;
    } Steps[] = {
        {L"800", true, true}, // equal size fits
        {L"900", false, false},
        {L"700", true, true},
    };
    // Retarget is chosen first; each width then decides whether it stays offered.
    ChooseRadio(dlg, "rbRetarget");
    ExpectRetargetOffered(true, true);
    for (const auto& s : Steps)
    {
        SCOPED_TRACE(wxString(s.width).utf8_str().data());
        pWidth->Clear();
        // 900 exceeds the 800-pixel source, so Retarget is disabled and Resample checked; at 700
        // Retarget is offered and checked again.
        TypeKeys(pWidth, s.width);
        ExpectRetargetOffered(s.offered, s.chosen);
    }
    ChooseRadio(dlg, "rbResample");
    ExpectRetargetOffered(true, false);
}

TEST_F(SkalvexDlgLoadedTest, SaveBeforeProcessingAsksForProcessingFirst)
{
    // Catches the message box the button raises.
    ModalInterceptor Hook;
    Click(dlg, "bbSave");
    ASSERT_EQ(Hook.seen.size(), 1u);
    EXPECT_EQ(Hook.seen[0].message,
              wxT("You need to process the image at least once before you can save the result."));
    EXPECT_EQ(Hook.seen[0].title, wxT("Skalvex"));
}

TEST_F(SkalvexDlgTest, HelpAndDonateOpenTheirOwnPages)
{
    // Records each page the buttons open, in order.
    PageOpenRecorder Pages;
    Click(dlg, "bbHelp");
    Click(dlg, "bbDonate");
    ASSERT_EQ(Pages.urls.size(), 2u);
    EXPECT_TRUE(Pages.urls[0].EndsWith(wxT("/skalvex/docu.html"))) << Pages.urls[0];
    EXPECT_TRUE(Pages.urls[1].EndsWith(wxT("/skalvex/donate.html"))) << Pages.urls[1];
}

TEST_F(SkalvexDlgTest, AboutBoxOpensModallyAndIsGoneAfterwards)
{
    ModalInterceptor Hook;
    Click(dlg, "bbAbout");
    ASSERT_EQ(Hook.seen.size(), 1u);
    EXPECT_EQ(Hook.seen[0].title, wxT("About Skalvex"));
    // Once events are pumped the about box must be gone from the top-level windows and the main
    // dialog enabled again.
    EXPECT_TRUE(PumpUntil(
        []
        {
            for (wxWindow* pWin : wxTopLevelWindows)
                if (dynamic_cast<Unbenannt1Dlg*>(pWin) != NULL)
                    return false;
            return true;
        }));
    EXPECT_TRUE(dlg->IsEnabled());
}
