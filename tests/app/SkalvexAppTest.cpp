/*
 * Tests the application object: the web pages it opens, its main icon resource, how the
 * unhandled-exception box describes each kind of thrown object, and what each answer in that box
 * does to the main loop. The first three call the application directly, with PageOpenRecorder
 * standing in for the browser. The box tests use a fixture that creates a ThrowingFrame for each
 * test and destroys it afterwards. They run the real main loop and use a ModalInterceptor to
 * answer the box.
 */
#include <stdexcept>

#include <wx/evtloop.h>

#include "core/Exceptions.h"
#include "UnhandledException.h"
#include "WxTestSupport.h"

namespace
{

TEST(SkalvexAppTest, WebPagesOpenTheSiteAddressesFollowedByTheirPaths)
{
    // The base must start with https and must not end in a slash, because each path brings its
    // own; Base + "/skalvex" then has exactly one slash at the join.
    const wxString Base = wxT(SKALVEX_WEB_BASE);
    EXPECT_TRUE(Base.StartsWith(wxT("https://"))) << Base;
    EXPECT_FALSE(Base.EndsWith(wxT("/"))) << "the paths bring their own slash";

    // While the recorder lives, no browser starts; the addresses are stored in the order of the
    // calls, so the expected list follows the three calls below.
    PageOpenRecorder pages;
    wxGetApp().ShowHelpPage();
    wxGetApp().ShowDonationPage();
    wxGetApp().ShowHomePage();
    const std::vector<wxString> Expected = {Base + wxT("/skalvex/docu.html"),
                                            Base + wxT("/skalvex/donate.html"),
                                            Base + wxT("/skalvex")};
    EXPECT_EQ(pages.urls, Expected);
}

TEST(SkalvexAppTest, MainIconResourceHoldsFourSizes)
{
    const wxIconBundle Bundle = LoadIconResource(wxT("SKALVEXMAIN"));
    // FALLBACK_NONE makes a missing size give an invalid icon instead of the nearest one, so each
    // of the four sizes must be present at exactly that size.
    ASSERT_EQ(Bundle.GetIconCount(), 4u);
    for (int Size : {16, 24, 32, 48})
    {
        const wxIcon Icon = Bundle.GetIcon(Size, wxIconBundle::FALLBACK_NONE);
        ASSERT_TRUE(Icon.IsOk()) << Size;
        EXPECT_EQ(Icon.GetSize(), wxSize(Size, Size));
    }
    EXPECT_TRUE(LoadIconResource(wxT("OTHER")).IsEmpty());
}

// What the unhandled-exception box says about each kind of thrown object.
TEST(SkalvexAppTest, DescribesEveryKindOfThrownObject)
{
    // ThrowLine must be the line of the lambda below; the description is expected to name it as
    // "line N", so a line added between the two breaks the test.
    const int ThrowLine = __LINE__ + 1;
    const auto ThrowLibrary = [] { VANTOR_THROW(Vantor::ExNotImplemented); };
    const struct
    {
        std::function<void()> Throw;
        std::vector<wxString> Mentions;
    } Cases[] = {
        {ThrowLibrary,
         {wxT("Vantor::ExNotImplemented"), wxT("tests/app/SkalvexAppTest.cpp"),
          wxString::Format(wxT("line %d"), ThrowLine), wxT("TestBody")}},
        {[] { throw "No data"; }, {wxT("\"No data\"")}},
        {[] { throw std::runtime_error("disk on fire"); },
         {wxT("std::runtime_error: disk on fire")}},
        {[] { throw 42; }, {wxT("unknown")}},
    };
    for (const auto& c : Cases)
    {
        wxString Text;
        try
        {
            c.Throw();
        }
        catch (...)
        {
            // DescribeCurrentException is called inside catch (...) because it describes the
            // exception being handled at that moment.
            Text = DescribeCurrentException();
        }
        for (const wxString& m : c.Mentions)
            EXPECT_TRUE(Text.Contains(m)) << Text << " lacks " << m;
    }
}

// A frame with a button whose click handler throws, as a handler of the program would.
class ThrowingFrame : public wxFrame
{
public:
    ThrowingFrame() : wxFrame(NULL, wxID_ANY, wxT("thrower"))
    {
        button = new wxButton(this, wxID_ANY, wxT("throw"));
        button->Bind(wxEVT_BUTTON,
                     [](wxCommandEvent&) { VANTOR_THROW(Vantor::ExInvalidArgument); });
    }
    // Delivers a click the way the toolkit delivers one from the window system.
    void Click()
    {
        wxCommandEvent Click(wxEVT_BUTTON, button->GetId());
        Click.SetEventObject(button);
        // HandleWindowEvent, not ProcessEvent: this is the path on which an exception leaving the
        // handler goes to the application object, and so to the box.
        button->HandleWindowEvent(Click);
    }
    wxButton* button;
};

class UnhandledExceptionTest : public ::testing::Test
{
protected:
    void SetUp() override { frame = new ThrowingFrame; }
    void TearDown() override
    {
        // Destroy only schedules the deletion; pumping lets it happen before the next test creates
        // its frame.
        frame->Destroy();
        PumpEvents(10);
    }

    // Runs the application's main loop, in which the button is clicked; returns whether the loop
    // ended by itself. A second click comes later, and a timer ends the loop if nothing else does.
    bool MainLoopEndsAfterClick(int& Clicks)
    {
        bool EndedByTimer = false;
        wxTimer Backstop;
        Backstop.Bind(wxEVT_TIMER,
                      [&](wxTimerEvent&)
                      {
                          EndedByTimer = true;
                          wxTheApp->ExitMainLoop();
                      });
        // Timeline: click at the start of the loop, a second click 300 ms later, backstop at 1000
        // ms. Ignore gives two clicks and a loop that runs until the backstop ends it (returns
        // false). Retry ends the loop at the first box, so the second click never fires (returns
        // true).
        Backstop.StartOnce(1000);
        wxTimer Later;
        Later.Bind(wxEVT_TIMER,
                   [&](wxTimerEvent&)
                   {
                       ++Clicks;
                       frame->Click();
                   });
        // CallAfter makes the first click run inside MainLoop, where an escaping exception reaches
        // the box instead of leaving this function.
        frame->CallAfter(
            [&]
            {
                ++Clicks;
                frame->Click();
                Later.StartOnce(300);
            });
        wxTheApp->MainLoop();
        return !EndedByTimer;
    }

    ThrowingFrame* frame = NULL;
};

TEST_F(UnhandledExceptionTest, IgnoreContinuesTheMainLoop)
{
    ModalInterceptor hook([](wxDialog*) { return int(ExceptionBoxIgnore); });
    int Clicks = 0;
    EXPECT_FALSE(MainLoopEndsAfterClick(Clicks));
    EXPECT_EQ(Clicks, 2);
    ASSERT_EQ(hook.seen.size(), 2u);
    EXPECT_EQ(hook.seen[0].title, wxT("Unhandled exception"));
    EXPECT_TRUE(hook.seen[0].message.Contains(wxT("Vantor::ExInvalidArgument")))
        << hook.seen[0].message;
    EXPECT_TRUE(hook.seen[0].message.Contains(wxT("tests/app/SkalvexAppTest.cpp")));
}

TEST_F(UnhandledExceptionTest, RetryEndsTheMainLoop)
{
    ModalInterceptor hook([](wxDialog*) { return int(ExceptionBoxRetry); });
    int Clicks = 0;
    EXPECT_TRUE(MainLoopEndsAfterClick(Clicks));
    EXPECT_EQ(Clicks, 1);
    EXPECT_EQ(hook.seen.size(), 1u);
}

TEST_F(UnhandledExceptionTest, AbortTerminatesTheProgram)
{
    // EXPECT_EXIT runs the block in a child process, so the abort ends only the child; the empty
    // pattern accepts any output.
    EXPECT_EXIT(
        {
            ModalInterceptor hook([](wxDialog*) { return int(ExceptionBoxAbort); });
            frame->Click();
        },
        ::testing::KilledBySignal(SIGABRT), "");
}

} // namespace
