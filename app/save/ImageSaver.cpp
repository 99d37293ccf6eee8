#include "ImageSaver.h"

#include <cerrno>
#include <string>
#include <vector>

#include <wx/log.h>
#include <wx/thread.h>

#include "PathBytes.h"
#include "PngEncoder.h"
#include "SafeFileWriter.h"
#include "SaveSwitch.h"

namespace
{
// The worker's log while it encodes: a failed save is told in one message of its own. The first
// error the encoder gave is kept as the reason when the file itself had none; the warnings of a
// save that worked are passed on by the window's thread once the worker has ended.
class EncoderLog : public wxLog
{
public:
    EncoderLog() : m_Errors(0) {}

    bool SawError() const { return m_Errors > 0; }
    const wxString& FirstError() const { return m_FirstError; }
    void PassOnWarnings() const
    {
        for (const wxString& Warning : m_Warnings)
            wxLogWarning(wxT("%s"), Warning);
    }

protected:
    void DoLogRecord(wxLogLevel Level, const wxString& Text, const wxLogRecordInfo&) override
    {
        if (Level <= wxLOG_Error && m_Errors++ == 0)
            m_FirstError = Text;
        else if (Level == wxLOG_Warning && m_Warnings.size() < 10)
            m_Warnings.push_back(Text);
    }

private:
    size_t m_Errors;
    wxString m_FirstError;
    std::vector<wxString> m_Warnings;
};

// The toolkit's images count their references without atomics, so the worker must not share an
// image's data with the window's thread: it gets an image of its own over the same pixels and
// alpha, which it reads and never frees. Results carry no palette and no options but the one set
// here.
wxImage ViewOf(const wxImage& Picture, const wxString& Path)
{
    wxImage View(Picture.GetWidth(), Picture.GetHeight(), Picture.GetData(), true);
    if (Picture.HasAlpha())
        View.SetAlpha(Picture.GetAlpha(), true);
    if (Picture.HasMask())
        View.SetMaskColour(Picture.GetMaskRed(), Picture.GetMaskGreen(), Picture.GetMaskBlue());
    // The XPM encoder names its C array after the file.
    View.SetOption(wxIMAGE_OPTION_FILENAME, Path);
    return View;
}

class SaveThread : public wxThread
{
public:
    SaveThread(const wxImage& Picture, const std::string& Path, wxBitmapType Type,
               SaveSwitch& Switch)
        : wxThread(wxTHREAD_JOINABLE), m_Saved(false), m_Picture(Picture), m_Path(Path),
          m_Type(Type), m_Switch(Switch)
    {
    }

    // Read by the window's thread once the worker has ended.
    wxSemaphore m_Ended;
    bool m_Saved;
    wxString m_Failure;
    EncoderLog m_Log;

protected:
    ExitCode Entry() override
    {
        wxLog::SetThreadActiveTarget(&m_Log);
        Write();
        wxLog::SetThreadActiveTarget(NULL);
        m_Ended.Post();
        return 0;
    }

private:
    void Write()
    {
        SafeFileWriter File(m_Path, &m_Switch);
        m_Failure = File.Failure();
        if (!m_Failure.empty())
            return;
        bool Encoded;
        if (m_Type == wxBITMAP_TYPE_PNG && PngEncoder::Handles(m_Picture))
            Encoded = PngEncoder::Write(m_Picture, File.Stream(),
                                        [&] { return !m_Switch.IsCancelled() && !File.Failed(); });
        else
            Encoded = m_Picture.SaveFile(File.Stream(), m_Type);
        // The toolkit's encoders carry on past a failed write and report success: the file knows.
        if (Encoded && !m_Log.SawError() && File.Commit())
        {
            m_Saved = true;
            return;
        }
        m_Failure = File.Failure();
        if (m_Failure.empty())
            m_Failure = m_Log.SawError() ? m_Log.FirstError()
                                         : wxString(wxT("The picture could not be encoded."));
    }

    const wxImage m_Picture;
    const std::string m_Path;
    const wxBitmapType m_Type;
    SaveSwitch& m_Switch;
};

// Waits for the worker's end however the wait is left, and cancels the save when it is left
// early: a handler that a yield runs may throw.
class Joiner
{
public:
    Joiner(SaveThread& Worker, SaveSwitch& Switch)
        : m_Worker(Worker), m_Switch(Switch), m_Ended(false)
    {
    }
    ~Joiner()
    {
        if (!m_Ended)
            m_Switch.Cancel();
        m_Worker.Wait(wxTHREAD_WAIT_BLOCK);
    }
    void Ended() { m_Ended = true; }
    Joiner(const Joiner&) = delete;
    Joiner& operator=(const Joiner&) = delete;

private:
    SaveThread& m_Worker;
    SaveSwitch& m_Switch;
    bool m_Ended;
};

void ReportFailure(const wxString& Path, const wxString& Reason)
{
    wxLogError(wxT("%s"), wxT("The file could not be saved: ") + PathBytes::Readable(Path) +
                              wxT("\n") + Reason);
}
} // namespace

ImageSaver::Outcome ImageSaver::Save(const wxImage& Picture, const wxString& Path,
                                     wxBitmapType Type, const Waiter& Wait)
{
    SaveSwitch Switch;
    SaveThread Worker(ViewOf(Picture, Path), PathBytes::ToBytes(Path), Type, Switch);
    if (Worker.Run() != wxTHREAD_NO_ERROR)
    {
        ReportFailure(Path, wxSysErrorMsgStr(EAGAIN) + wxT("."));
        return Failed;
    }
    {
        Joiner Join(Worker, Switch);
        while (Worker.m_Ended.WaitTimeout(WaitStepMs) == wxSEMA_TIMEOUT)
            // Asked on after a cancel too: the window answers until the encoder has stopped.
            if (Wait && !Wait())
                Switch.Cancel();
        Join.Ended();
    }
    if (Worker.m_Saved)
    {
        Worker.m_Log.PassOnWarnings();
        return Saved;
    }
    if (Switch.IsCancelled())
        return Cancelled;
    ReportFailure(Path, Worker.m_Failure);
    return Failed;
}
