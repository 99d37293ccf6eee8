#include "ImageDecoder.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <wx/arrstr.h>
#include <wx/filename.h>
#include <wx/log.h>

#include "DecoderWire.h"
#include "PathBytes.h"

extern char** environ;

namespace
{
const char HelperName[] = "skalvex-decode";
// What is kept of the helper's error output, and read of it at a time: enough for the last
// line, and no more whatever the helper writes.
const size_t ErrorTailBytes = 4096;
const size_t MaxErrorLine = 300;

void CloseFd(int& Fd)
{
    if (Fd >= 0)
        close(Fd);
    Fd = -1;
}

// What one report shows of the decoder's words: enough to tell what happened, not so much that
// the box outgrows the screen.
const size_t MaxDetailLines = 24;
const size_t MaxLineLength = 300;

// Text as lines of a report, each begun with a line break: no more than MaxLines, none longer
// than a line of the box, and (since each line of the decoder counts) none within another.
wxString AsLines(const wxString& Text, size_t MaxLines, size_t& Left)
{
    wxString Lines;
    const wxArrayString Parts = wxSplit(Text, wxT('\n'), wxT('\0'));
    for (wxString Line : Parts)
    {
        Line.Replace(wxT("\r"), wxT(" "));
        Line.Trim();
        if (Line.empty())
            continue;
        if (MaxLines == 0)
        {
            ++Left;
            continue;
        }
        if (Line.length() > MaxLineLength)
            Line = Line.Left(MaxLineLength) + wxT("...");
        Lines += wxT("\n") + Line;
        --MaxLines;
    }
    return Lines;
}

// The one message of a load: a headline that names the file, the reason or what the picture
// lacks, and then the decoder's messages as detail lines.
wxString Report(const wxString& Headline, const wxString& Words,
                const std::vector<DecoderWire::LogEntry>& Log)
{
    size_t Left = 0;
    wxString Text = Headline + AsLines(Words, 4, Left);
    size_t Room = MaxDetailLines;
    wxString Details;
    for (const DecoderWire::LogEntry& Entry : Log)
    {
        if (Entry.Level > wxLOG_Message) // progress and debugging chatter
            continue;
        const wxString Lines = AsLines(Entry.Text, Room, Left);
        Room -= size_t(Lines.Freq(wxT('\n')));
        Details += Lines;
    }
    if (Left > 0)
        Details += wxString::Format(wxT("\n(%zu more lines left out)"), Left);
    // A blank line between what happened and the decoder's own words.
    return Details.empty() ? Text : Text + wxT("\n") + Details;
}

void ReportFailure(const wxString& Shown, const wxString& Reason,
                   const std::vector<DecoderWire::LogEntry>& Log = {})
{
    wxLogError(wxT("%s"), Report(wxT("The file could not be read: ") + Shown, Reason, Log));
}
} // namespace

ImageDecoder::ImageDecoder()
    : m_Limits(DefaultLimits()), m_Helper(HelperPath()),
      m_SliceBytes(DecoderWire::DefaultSliceBytes), m_Pid(-1), m_Channel(-1), m_Errors(-1),
      m_StartError(0)
{
}

ImageDecoder::~ImageDecoder()
{
    Stop();
}

ImageDecoder::Limits ImageDecoder::DefaultLimits()
{
    const uint64_t Machine = uint64_t(sysconf(_SC_PHYS_PAGES)) * uint64_t(sysconf(_SC_PAGESIZE));
    const uint64_t Floor = uint64_t(512) << 20;
    // The program must hold the picture too, and process it: a quarter leaves room for both.
    return {Machine / 4 > Floor ? Machine / 4 : Floor, 60};
}

wxString ImageDecoder::HelperPath()
{
    char Self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", Self, sizeof Self - 1);
    if (n > 0)
    {
        std::string Beside(Self, size_t(n));
        Beside = Beside.substr(0, Beside.rfind('/') + 1) + HelperName;
        if (access(Beside.c_str(), X_OK) == 0)
            return PathBytes::FromBytes(Beside);
    }
    return PathBytes::FromBytes(SKALVEX_DECODER_PATH);
}

bool ImageDecoder::Start()
{
    m_ErrorTail.clear();
    int Channel[2], Errors[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, Channel) != 0)
    {
        m_StartError = errno;
        return false;
    }
    if (pipe2(Errors, O_CLOEXEC) != 0)
    {
        m_StartError = errno;
        close(Channel[0]);
        close(Channel[1]);
        return false;
    }
    const std::string Path = PathBytes::ToBytes(m_Helper);
    char* Argv[] = {const_cast<char*>(Path.c_str()), NULL};
    // The decoder's large buffers on large pages where the system offers them on request:
    // a picture of many megabytes otherwise costs a fault per 4 KiB as it is written.
    std::vector<std::string> Variables;
    std::string Tunables = "GLIBC_TUNABLES=glibc.malloc.hugetlb=1";
    for (char** p = environ; *p; ++p)
    {
        if (std::strncmp(*p, "GLIBC_TUNABLES=", 15) == 0)
            Tunables = std::string(*p) + ":glibc.malloc.hugetlb=1";
        else
            Variables.push_back(*p);
    }
    Variables.push_back(Tunables);
    std::vector<char*> Environment;
    for (std::string& v : Variables)
        Environment.push_back(&v[0]);
    Environment.push_back(NULL);
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_adddup2(&Actions, Channel[1], 0);
    posix_spawn_file_actions_adddup2(&Actions, Channel[1], 1);
    posix_spawn_file_actions_adddup2(&Actions, Errors[1], 2);
    pid_t Pid = -1;
    m_StartError = posix_spawn(&Pid, Path.c_str(), &Actions, NULL, Argv, Environment.data());
    posix_spawn_file_actions_destroy(&Actions);
    close(Channel[1]);
    close(Errors[1]);
    if (m_StartError != 0)
    {
        close(Channel[0]);
        close(Errors[0]);
        return false;
    }
    fcntl(Errors[0], F_SETFL, O_NONBLOCK);
    m_Pid = Pid;
    m_Channel = Channel[0];
    m_Errors = Errors[0];
    return true;
}

void ImageDecoder::DrainErrors()
{
    char Buffer[ErrorTailBytes];
    for (size_t Read = 0; m_Errors >= 0 && Read < 16 * ErrorTailBytes;)
    {
        const ssize_t n = read(m_Errors, Buffer, sizeof Buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        Read += size_t(n);
        m_ErrorTail.append(Buffer, size_t(n));
        if (m_ErrorTail.size() > ErrorTailBytes)
            m_ErrorTail.erase(0, m_ErrorTail.size() - ErrorTailBytes);
    }
}

wxString ImageDecoder::LastErrorLine() const
{
    const size_t End = m_ErrorTail.find_last_not_of("\r\n");
    if (End == std::string::npos)
        return wxString();
    const size_t Begin = m_ErrorTail.find_last_of('\n', End);
    std::string Line =
        m_ErrorTail.substr(Begin == std::string::npos ? 0 : Begin + 1, End + 1 - (Begin + 1));
    if (Line.size() > MaxErrorLine)
        Line = Line.substr(0, MaxErrorLine) + "...";
    return PathBytes::Readable(PathBytes::FromBytes(Line));
}

int ImageDecoder::Finish(bool Kill)
{
    int Status = 0;
    if (m_Pid > 0)
    {
        if (Kill)
            kill(m_Pid, SIGKILL);
        while (waitpid(m_Pid, &Status, 0) < 0 && errno == EINTR)
        {
        }
    }
    m_Pid = -1;
    DrainErrors();
    CloseFd(m_Channel);
    CloseFd(m_Errors);
    return Status;
}

void ImageDecoder::Stop()
{
    Finish(true);
}

void ImageDecoder::Prepare()
{
    // A helper that has gone meanwhile (killed from outside) is replaced.
    int Status;
    if (m_Pid > 0 && waitpid(m_Pid, &Status, WNOHANG) == m_Pid)
    {
        m_Pid = -1;
        Finish(false);
    }
    if (m_Pid < 0)
        Start();
}

bool ImageDecoder::Decode(const wxString& Path, wxImage& Picture, const Waiter& Wait)
{
    const int64_t Deadline =
        m_Limits.Seconds ? DecoderWire::NowMs() + int64_t(m_Limits.Seconds) * 1000 : INT64_MAX;
    const wxString Shown = PathBytes::Readable(Path);
    const DecoderWire::Request Request = {m_Limits.MemoryBytes, m_Limits.Seconds,
                                          PathBytes::ToBytes(Path)};
    // Refused before the helper opens it: a named pipe would keep it waiting for a writer, and
    // a device may act on being opened.
    struct stat Info;
    if (stat(Request.Path.c_str(), &Info) == 0 && DecoderWire::NotAFile(Info.st_mode))
    {
        ReportFailure(Shown, wxString::FromAscii(DecoderWire::NotAFile(Info.st_mode)));
        return false;
    }

    Prepare();
    if (m_Pid > 0 && !DecoderWire::WriteRequest(m_Channel, Request))
    {
        // The waiting helper went away between the check and the request: one fresh try.
        Finish(true);
        if (Start())
            DecoderWire::WriteRequest(m_Channel, Request);
    }
    if (m_Pid <= 0)
    {
        ReportFailure(Shown,
                      wxString::Format(wxT("The picture decoder %s could not be started: %s."),
                                       PathBytes::Readable(m_Helper),
                                       wxString(std::strerror(m_StartError))));
        return false;
    }

    // A request that could not be sent leaves a helper that ends without an answer: what it
    // wrote tells why.
    DecoderWire::Reply Reply;
    const DecoderWire::ReadResult Result = DecoderWire::ReadReply(
        {m_Channel, m_Pid, Deadline, m_Limits.MemoryBytes ? m_Limits.MemoryBytes : UINT64_MAX,
         [&]
         {
             DrainErrors();
             return !Wait || Wait();
         },
         m_SliceBytes},
        Reply);
    // Nothing more is needed from the helper, whatever it is doing.
    const int Status = Finish(true);
    // The user gave up: whatever the decoder had said is no longer of interest. Ending the helper
    // takes a moment when it held a large picture: a Cancel meanwhile still counts.
    if (Result == DecoderWire::Cancelled ||
        (Result == DecoderWire::Complete && Reply.Loaded && Wait && !Wait()))
        return false;

    if (Result == DecoderWire::Complete && Reply.Loaded)
    {
        Picture = Reply.Picture;
        const wxString Said = Report(wxString(), Reply.Verdict, Reply.Log);
        if (!Said.empty())
            wxLogWarning(wxT("%s"), wxT("The file was loaded, but with problems: ") + Shown + Said);
        return true;
    }
    if (Result == DecoderWire::Complete)
    {
        ReportFailure(
            Shown,
            Reply.Verdict.empty()
                ? wxString(wxT("It is damaged, or it is not a picture that can be decoded."))
                : Reply.Verdict,
            Reply.Log);
        return false;
    }
    const bool OutOfTime =
        Result == DecoderWire::TimedOut || (WIFSIGNALED(Status) && WTERMSIG(Status) == SIGXCPU);
    const bool OutOfMemory = Result == DecoderWire::NoMemory ||
                             (WIFEXITED(Status) && WEXITSTATUS(Status) == ExitOutOfMemory);
    if (OutOfTime)
        ReportFailure(
            Shown,
            wxString::Format(wxT("Decoding it took longer than %u seconds."), m_Limits.Seconds),
            Reply.Log);
    else if (OutOfMemory)
        ReportFailure(Shown,
                      wxT("Decoding it needs more memory than can be set aside for one "
                          "picture (") +
                          wxFileName::GetHumanReadableSize(wxULongLong(m_Limits.MemoryBytes)) +
                          wxT(")."),
                      Reply.Log);
    else if (Result == DecoderWire::NotStarted)
    {
        const wxString Line = LastErrorLine();
        ReportFailure(Shown, wxString::Format(wxT("The picture decoder %s could not start."),
                                              PathBytes::Readable(m_Helper)) +
                                 (Line.empty() ? wxString() : wxT("\n") + Line));
    }
    else
        ReportFailure(Shown, wxT("It is damaged, or it is not a picture that can be decoded."),
                      Reply.Log);
    return false;
}
