#ifndef SKALVEX_TESTS_WXTESTSUPPORT_H
#define SKALVEX_TESTS_WXTESTSUPPORT_H

// Helpers for tests that drive real windows under Xvfb without a running main loop.

#include <functional>
#include <ostream>
#include <vector>

#include <gtest/gtest.h>
#include <wx/wx.h>
#include <wx/log.h>
#include <wx/modalhook.h>

#include "main.h"

inline void PrintTo(const wxString& s, std::ostream* os)
{
    *os << '"' << s.utf8_str() << '"';
}

// Delivers pending events, idle processing, deferred deletions, CallAfter and timers for at
// least Milliseconds.
inline void PumpEvents(int Milliseconds = 50)
{
    wxStopWatch Watch;
    do
    {
        wxTheApp->ProcessPendingEvents();
        wxYield();
        wxMilliSleep(5);
    } while (Watch.Time() < Milliseconds);
}

// Pumps until Done() holds or TimeoutMs passes; returns Done().
inline bool PumpUntil(const std::function<bool()>& Done, int TimeoutMs = 2000)
{
    wxStopWatch Watch;
    while (!Done() && Watch.Time() < TimeoutMs)
        PumpEvents(10);
    return Done();
}

// Answers every modal dialog (ShowModal, message boxes, wxLogGui's boxes) without showing it,
// and records what it saw. Without a handler every dialog gets wxID_OK. A handler that returns
// wxID_NONE lets the dialog really run (see AllowRealModal).
class ModalInterceptor : public wxModalDialogHook
{
public:
    struct Seen
    {
        wxString className, title, message;
    };
    typedef std::function<int(wxDialog*)> Handler;

    explicit ModalInterceptor(Handler h = Handler()) : m_handler(h) { Register(); }
    ~ModalInterceptor() override { Unregister(); }

    std::vector<Seen> seen;

protected:
    int Enter(wxDialog* dlg) override
    {
        Seen s;
        s.className = dlg->GetClassInfo()->GetClassName();
        s.title = dlg->GetTitle();
        if (wxMessageDialogBase* md = dynamic_cast<wxMessageDialogBase*>(dlg))
            s.message = md->GetMessage();
        seen.push_back(s);
        return m_handler ? m_handler(dlg) : wxID_OK;
    }
    void Exit(wxDialog*) override {}

private:
    Handler m_handler;
};

// A modal dialog that no interceptor answered fails the test and is cancelled, so a test can
// never hang on one. Tests that want a real modal loop say so with this guard.
class AllowRealModal
{
public:
    AllowRealModal();
    ~AllowRealModal();
};

// Collects the toolkit's log messages while it lives (instead of stderr or a message box).
class LogCapture : public wxLog
{
public:
    struct Entry
    {
        wxLogLevel level;
        wxString message;
    };
    LogCapture() { m_previous = wxLog::SetActiveTarget(this); }
    ~LogCapture() override { wxLog::SetActiveTarget(m_previous); }

    std::vector<Entry> entries;
    size_t CountAtLevel(wxLogLevel Level) const
    {
        size_t n = 0;
        for (const Entry& e : entries)
            n += e.level == Level;
        return n;
    }

protected:
    void DoLogTextAtLevel(wxLogLevel level, const wxString& msg) override
    {
        entries.push_back(Entry{level, msg});
    }

private:
    wxLog* m_previous;
};

// Records the web addresses the application opens instead of starting a browser.
class PageOpenRecorder
{
public:
    PageOpenRecorder()
    {
        m_previous =
            SkalvexApp::SetPageOpener([this](const wxString& Url) { urls.push_back(Url); });
    }
    ~PageOpenRecorder() { SkalvexApp::SetPageOpener(m_previous); }

    std::vector<wxString> urls;

private:
    SkalvexApp::PageOpener m_previous;
};

// Sends a command event (button click, choice selection, text change ...) to a control; it
// propagates to the parent's static event table like a real one.
inline bool SendCommand(wxWindow* ctrl, wxEventType type, int i = 0, const wxString& s = wxString())
{
    wxCommandEvent ev(type, ctrl->GetId());
    ev.SetEventObject(ctrl);
    ev.SetInt(i);
    ev.SetString(s);
    return ctrl->ProcessWindowEvent(ev);
}

// Sends a kill-focus event to a control, as when the focus moves to newFocus.
inline bool SendKillFocus(wxWindow* ctrl, wxWindow* newFocus = NULL)
{
    wxFocusEvent ev(wxEVT_KILL_FOCUS, ctrl->GetId());
    ev.SetEventObject(ctrl);
    ev.SetWindow(newFocus);
    return ctrl->ProcessWindowEvent(ev);
}

// Sends the close-box event to a top-level window, as the window manager would.
inline bool SendCloseBox(wxTopLevelWindow* win)
{
    return win->Close(false);
}

// The pixels shown on screen in ScreenRect (screen coordinates), read from the X server. The
// window must be shown and painted, and nothing may cover it. (wxScreenDC may return what an
// earlier grab saw.)
wxImage GrabScreen(const wxRect& ScreenRect);

// The smallest size the toolkit's theme lets the control take; a control placed at a smaller
// size is drawn clipped or overlaps its neighbours.
wxSize MinimumSize(wxWindow* win);

// wxGTK shows a wxMessageDialog as a native GTK dialog that is not in wxTopLevelWindows; these
// find the one with that title among the shown windows.
bool NativeBoxShown(const wxString& Title);
// Gives it the keyboard, as a window manager does with a new window.
void GiveNativeBoxTheKeyboard(const wxString& Title);
// True while it has the keyboard, so that real key presses reach it.
bool NativeBoxHasKeyboard(const wxString& Title);
// Closes it as its close box would.
void CloseNativeBox(const wxString& Title);

// A file path in a fresh temporary folder that is removed with the object.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    wxString Path(const wxString& Name) const;

private:
    wxString m_dir;
};

// True while the top-level window list holds a window of exactly that address.
inline bool IsTopLevel(const wxWindow* win)
{
    for (wxWindowList::const_iterator it = wxTopLevelWindows.begin(); it != wxTopLevelWindows.end();
         ++it)
        if (*it == win)
            return true;
    return false;
}

#endif
