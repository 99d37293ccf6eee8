// skalvex-decode: decodes one picture file with the toolkit's own image handlers, in a process of
// its own, so that a file that crashes a decoder, exhausts memory or never ends costs this
// process and not the user's work. It starts, says so, waits for one request on standard input
// (the program starts it ahead of time to hide the start-up), decodes under the request's limits
// and writes the answer to standard output (DecoderWire).

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

#include "DecoderWire.h"
#include "ExifOrientation.h"
#include "FdInputStream.h"
#include "FormatCheck.h"
#include "ImageDecoder.h"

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
// A count as people write it: 2,000,000.
wxString Count(uint64_t n)
{
    wxString Digits = wxString::Format(wxT("%llu"), static_cast<unsigned long long>(n));
    for (size_t i = Digits.length(); i > 3; i -= 3)
        Digits.insert(i - 3, wxT(","));
    return Digits;
}

// Passes the toolkit's messages on as they happen, so that they still arrive when a decoder
// crashes afterwards; but a file can make the toolkit log millions of them. Repeats are
// collapsed into a count, the first few different messages are sent as they come and the last
// few (where the toolkit says why it gave up) at the end; those in between are only counted.
class ForwardingLog : public wxLog
{
public:
    static const size_t MaxFirst = 8;
    static const size_t MaxLast = 2;

    // Sends what was held back.
    void Finish()
    {
        EndRun();
        if (m_LeftOut > 0)
            Send(wxLOG_Warning,
                 wxString::Format(wxT("(%s more messages left out here)"), Count(m_LeftOut)));
        m_LeftOut = 0;
        for (const Run& r : m_Last)
            SendRun(r);
        m_Last.clear();
    }

    // How many messages the toolkit gave, when that is more than the lines that were sent.
    uint64_t SummedUp() const { return m_Heard > m_Lines ? m_Heard : 0; }

protected:
    void DoLogRecord(wxLogLevel Level, const wxString& Text, const wxLogRecordInfo&) override
    {
        // Progress and debugging chatter is no complaint.
        if (Level > wxLOG_Message)
            return;
        ++m_Heard;
        if (m_Runs > 0 && Level == m_Run.Level && Text == m_Run.Text)
        {
            ++m_Run.Times;
            return;
        }
        EndRun();
        m_Run = {Level, Text, 1, m_Runs < MaxFirst};
        ++m_Runs;
        if (m_Run.Sent)
            Send(Level, Text);
    }

private:
    struct Run
    {
        wxLogLevel Level;
        wxString Text;
        uint64_t Times;
        bool Sent;
    };

    void EndRun()
    {
        if (m_Runs == 0 || m_Run.Times == 0)
            return;
        if (m_Run.Sent)
            SendRepeats(m_Run);
        else
        {
            m_Last.push_back(m_Run);
            if (m_Last.size() > MaxLast)
            {
                m_LeftOut += m_Last.front().Times;
                m_Last.erase(m_Last.begin());
            }
        }
        m_Run.Times = 0;
    }

    void SendRun(const Run& r)
    {
        Send(r.Level, r.Text);
        SendRepeats(r);
    }

    void SendRepeats(const Run& r)
    {
        if (r.Times == 2)
            Send(r.Level, wxT("The previous message repeated once."));
        else if (r.Times > 2)
            Send(r.Level, wxString::Format(wxT("The previous message repeated %s times."),
                                           Count(r.Times - 1)));
    }

    void Send(wxLogLevel Level, const wxString& Text)
    {
        if (m_Lines < DecoderWire::MaxLogRecords && DecoderWire::WriteLog(ReplyFd, Level, Text))
            ++m_Lines;
    }

    uint64_t m_Heard = 0, m_Runs = 0, m_LeftOut = 0, m_Lines = 0;
    Run m_Run = {wxLOG_Error, wxString(), 0, false};
    std::vector<Run> m_Last;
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

// What became of the file: the picture, and the words the program shows beside the toolkit's
// messages.
struct Outcome
{
    bool Loaded = false;
    wxString Verdict;

    void Say(const wxString& Line) { Verdict += (Verdict.empty() ? wxT("") : wxT("\n")) + Line; }
};

// Loads the file named by these bytes as wxImage::LoadFile(path) does, trying every handler that
// recognises the content in the toolkit's order, but opens it by its bytes (the toolkit's own
// conversion of a name loses those that are not UTF-8) and tells why it failed or what the
// picture lacks.
void Decode(const std::string& Path, wxImage& Picture, Outcome& Out)
{
    // The program refuses what is not a regular file; one put in its place since is refused
    // here, and cannot make the open wait for a writer.
    const int Fd = open(Path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (Fd < 0)
    {
        Out.Say(wxT("It cannot be opened: ") + wxString(std::strerror(errno)) + wxT("."));
        return;
    }
    struct stat Info;
    const char* pNotAFile =
        fstat(Fd, &Info) == 0 ? DecoderWire::NotAFile(Info.st_mode) : "Its type cannot be told.";
    if (pNotAFile != NULL)
    {
        Out.Say(wxString::FromAscii(pNotAFile));
        return;
    }
    FdInputStream In(Fd);
    bool Recognised = false;
    wxBitmapType Type = wxBITMAP_TYPE_INVALID;
    for (wxList::compatibility_iterator Node = wxImage::GetHandlers().GetFirst();
         Node && !Out.Loaded && In.Error() == 0; Node = Node->GetNext())
    {
        wxImageHandler* pHandler = static_cast<wxImageHandler*>(Node->GetData());
        if (!pHandler->CanRead(In))
            continue;
        Recognised = true;
        Type = pHandler->GetType();
        if (const char* pRefusal = FormatCheck::Refusal(Type, In))
        {
            Out.Say(wxString::FromAscii(pRefusal));
            return;
        }
        In.ForgetShortReads();
        Out.Loaded = Picture.LoadFile(In, Type, -1) && Picture.IsOk();
    }

    // The JPEG and PNM decoders ask for a buffer's worth at a time and are content with less at
    // the end; the others ask for what they need.
    const bool EndedEarly = Type == wxBITMAP_TYPE_JPEG || Type == wxBITMAP_TYPE_PNM
                                ? In.ReadsAtEnd() > 0
                                : In.ShortReads() > 0;
    // libjpeg fills what a cut-short file lacks with grey, the others with zeros.
    const wxString Lacking = Type == wxBITMAP_TYPE_JPEG
                                 ? wxT("any part of the picture it lacks is grey.")
                                 : wxT("any part of the picture it lacks is black.");
    const wxString Failure = In.Error() != 0 ? wxString(std::strerror(In.Error())) : wxString();
    if (Out.Loaded)
    {
        if (!Failure.empty())
            Out.Say(wxT("Reading it failed part-way: ") + Failure + wxT(". ") +
                    Lacking.Left(1).Upper() + Lacking.Mid(1));
        else if (EndedEarly)
            Out.Say(wxT("The file ends early: ") + Lacking);
        // Turned upright as viewers show it, by what the file it was decoded from says.
        if (!ExifOrientation::Apply(Picture, ExifOrientation::Read(Fd)))
            throw std::bad_alloc();
    }
    else if (!Failure.empty())
        Out.Say(wxT("Reading it failed: ") + Failure + wxT("."));
    else if (!Recognised)
        Out.Say(wxT("It is not a picture, or not one in a format that can be read."));
    else if (EndedEarly)
        Out.Say(wxT("It is damaged or cut short: it ends before the picture does."));
    else
        Out.Say(wxT("It is damaged, or it is not a picture that can be decoded."));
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
    Outcome Out;
    try
    {
        Decode(Request.Path, Picture, Out);
    }
    catch (const std::bad_alloc&)
    {
        return ImageDecoder::ExitOutOfMemory;
    }
    pLog->Finish();
    if (pLog->SummedUp() > 0)
        Out.Say(wxString::Format(wxT("Reading it gave %s messages, summed up here."),
                                 Count(pLog->SummedUp())));
    if (Out.Loaded && !DecoderWire::WritePicture(ReplyFd, Picture))
        return 0;
    DecoderWire::WriteEnd(ReplyFd, Out.Loaded, Out.Verdict);
    // Freeing the picture and the toolkit would only cost time.
    _exit(0);
}
