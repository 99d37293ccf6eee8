// skalvex-decode: decodes one picture file with the toolkit's own image handlers, in a process of
// its own, so that a file that crashes a decoder, exhausts memory or never ends costs this
// process and not the user's work. It starts, says so, waits for one request on standard input
// (the program starts it ahead of time to hide the start-up), decodes under the request's limits
// and writes the answer to standard output (DecoderWire).

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/file.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/stream.h>
#include <wx/wfstream.h>

#include "DecoderWire.h"
#include "ExifOrientation.h"
#include "ImageDecoder.h"
#include "PathBytes.h"

namespace
{
const int RequestFd = 0;
const int ReplyFd = 1;

// Set once an allocation has failed. Most of the toolkit's decoders do not check, so a decoder
// that reaches the memory limit usually crashes right after; such a crash is reported as what
// it is.
volatile sig_atomic_t g_AllocationFailed = 0;
} // namespace

// Every allocation of this process, the toolkit's and its libraries' included, passes here on
// its way to the C library's own allocator.
extern "C"
{
    void* __libc_malloc(size_t Size);
    void* __libc_calloc(size_t Count, size_t Size);
    void* __libc_realloc(void* p, size_t Size);

    void* malloc(size_t Size)
    {
        void* p = __libc_malloc(Size);
        if (p == NULL && Size != 0)
            g_AllocationFailed = 1;
        return p;
    }

    void* calloc(size_t Count, size_t Size)
    {
        void* p = __libc_calloc(Count, Size);
        if (p == NULL && Count != 0 && Size != 0)
            g_AllocationFailed = 1;
        return p;
    }

    void* realloc(void* pOld, size_t Size)
    {
        void* p = __libc_realloc(pOld, Size);
        if (p == NULL && Size != 0)
            g_AllocationFailed = 1;
        return p;
    }
}

namespace
{
// Passes the toolkit's messages on as they happen, so that they still arrive when a decoder
// crashes afterwards; but a file can make the toolkit log millions of them. Repeats are
// collapsed into a count, at most a screenful is sent, and after many the toolkit is not heard
// any more at all: listening alone would then cost more than decoding.
class ForwardingLog : public wxLog
{
public:
    // Room left for the lines that sum up and for the decoder's own closing messages.
    static const uint32_t MaxForwarded = DecoderWire::MaxLogRecords - 8;
    static const uint32_t MaxHeard = 10000;

    // Sends what was held back and hears the toolkit again.
    void Finish()
    {
        SendRepeats();
        if (m_Silenced)
        {
            Send(m_Level, wxT("Further messages were left out."));
            m_Silenced = false;
            wxLog::EnableLogging(true);
        }
    }

protected:
    void DoLogRecord(wxLogLevel Level, const wxString& Text, const wxLogRecordInfo&) override
    {
        if (++m_Heard > MaxHeard)
            return Silence();
        if (m_Sent > 0 && Level == m_Level && Text == m_Text)
        {
            ++m_Repeats;
            return;
        }
        SendRepeats();
        if (m_Sent >= MaxForwarded)
            return Silence();
        Send(Level, Text);
        m_Level = Level;
        m_Text = Text;
    }

private:
    void Send(wxLogLevel Level, const wxString& Text)
    {
        if (m_Sent < DecoderWire::MaxLogRecords && DecoderWire::WriteLog(ReplyFd, Level, Text))
            ++m_Sent;
    }

    void SendRepeats()
    {
        if (m_Repeats == 0)
            return;
        Send(m_Level,
             m_Repeats == 1
                 ? wxString(wxT("The previous message repeated once."))
                 : wxString::Format(wxT("The previous message repeated %u times."), m_Repeats));
        m_Repeats = 0;
    }

    void Silence()
    {
        m_Silenced = true;
        wxLog::EnableLogging(false);
    }

    uint32_t m_Sent = 0, m_Heard = 0, m_Repeats = 0;
    wxLogLevel m_Level = wxLOG_Error;
    wxString m_Text;
    bool m_Silenced = false;
};

// The size of this process's address space now: the memory limit is counted on top of it.
rlim_t AddressSpaceInUse()
{
    unsigned long Pages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r"))
    {
        if (std::fscanf(f, "%lu", &Pages) != 1)
            Pages = 0;
        std::fclose(f);
    }
    return rlim_t(Pages) * rlim_t(sysconf(_SC_PAGESIZE));
}

void Limit(int Resource, rlim_t Soft, rlim_t Hard)
{
    const rlimit Value = {Soft, Hard};
    setrlimit(Resource, &Value);
}

// C++ code inside a decoder may throw through C frames, which ends in terminate().
[[noreturn]] void OnTerminate()
{
    try
    {
        if (std::current_exception())
            std::rethrow_exception(std::current_exception());
    }
    catch (const std::bad_alloc&)
    {
        _exit(ImageDecoder::ExitOutOfMemory);
    }
    catch (...)
    {
    }
    std::abort();
}

void OnFatalSignal(int Signal)
{
    if (g_AllocationFailed)
        _exit(ImageDecoder::ExitOutOfMemory);
    raise(Signal); // the default action, once this handler returns
}

void CatchFatalSignals()
{
    // Its own stack, so that a decoder that overran the stack still gets here.
    static char Stack[64 * 1024];
    const stack_t Alternate = {Stack, 0, sizeof Stack};
    sigaltstack(&Alternate, NULL);
    struct sigaction Action = {};
    Action.sa_handler = OnFatalSignal;
    Action.sa_flags = SA_ONSTACK | SA_RESETHAND;
    for (int Signal : {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL})
        sigaction(Signal, &Action, NULL);
}

// Loads the file named by these bytes as wxImage::LoadFile(path) does, with its messages, but
// opens it by its bytes: the toolkit's own conversion of a name loses those that are not UTF-8.
bool Decode(const std::string& Path, wxImage& Picture, ForwardingLog& Log)
{
    const wxString Shown = PathBytes::Readable(PathBytes::FromBytes(Path));
    // The program refuses what is not a regular file; one put in its place since is refused
    // here, and cannot make the open wait for a writer.
    const int Fd = open(Path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (Fd < 0)
    {
        wxLogSysError(long(errno), wxT("can't open file '%s'"), Shown);
        wxLogError(wxT("Failed to load image from file \"%s\"."), Shown);
        return false;
    }
    wxFile File(Fd);
    struct stat Info;
    const char* pNotAFile =
        fstat(Fd, &Info) == 0 ? DecoderWire::NotAFile(Info.st_mode) : "Its type cannot be told.";
    if (pNotAFile != NULL)
    {
        wxLogError(wxT("%s"), wxT("The file could not be read: ") + Shown + wxT("\n") +
                                  wxString::FromAscii(pNotAFile));
        return false;
    }
    wxFileInputStream In(File);
    wxBufferedInputStream Buffered(In);
    const bool Loaded = Picture.LoadFile(Buffered, wxBITMAP_TYPE_ANY, -1) && Picture.IsOk();
    Log.Finish();
    if (!Loaded)
    {
        wxLogError(wxT("Failed to load image from file \"%s\"."), Shown);
        return false;
    }
    // Turned upright as viewers show it, by what the file it was decoded from says.
    if (!ExifOrientation::Apply(Picture, ExifOrientation::Read(Fd)))
        throw std::bad_alloc();
    return true;
}
} // namespace

int main()
{
    Limit(RLIMIT_CORE, 0, 0); // a crash is expected here now and then: no core files
    wxInitializer Toolkit;
    if (!Toolkit.IsOk())
        return ImageDecoder::ExitCannotStart;
    // The toolkit's debug checks fire on some broken headers before the decoder fails cleanly;
    // there is nobody to answer them here.
    wxSetAssertHandler(NULL);
    wxInitAllImageHandlers();

    DecoderWire::Request Request;
    if (!DecoderWire::WriteReady(ReplyFd) || !DecoderWire::ReadRequest(RequestFd, Request))
        return 0; // the program no longer needs us
    close(RequestFd);

    if (Request.MemoryBytes > 0)
    {
        const rlim_t Bytes = AddressSpaceInUse() + rlim_t(Request.MemoryBytes);
        Limit(RLIMIT_AS, Bytes, Bytes);
    }
    if (Request.Seconds > 0)
        Limit(RLIMIT_CPU, Request.Seconds, Request.Seconds + 1);
    std::set_terminate(OnTerminate);
    CatchFatalSignals();
    ForwardingLog* pLog = new ForwardingLog;
    delete wxLog::SetActiveTarget(pLog);

    wxImage Picture;
    bool Loaded = false;
    try
    {
        Loaded = Decode(Request.Path, Picture, *pLog);
    }
    catch (const std::bad_alloc&)
    {
        return ImageDecoder::ExitOutOfMemory;
    }
    if (Loaded && !DecoderWire::WritePicture(ReplyFd, Picture))
        return 0;
    DecoderWire::WriteEnd(ReplyFd, Loaded);
    // Freeing the picture and the toolkit would only cost time.
    _exit(0);
}
