/*
 * Runs each decode in a helper process started ahead of time, connected by a socket pair that
 * serves as the helper's standard input and output. m_Pid and m_Channel describe the current
 * helper: Start sets both, and Finish kills or reaps the helper and resets both. Decode calls
 * Prepare, sends one request, and reads the reply under a deadline and a size bound. It always
 * finishes the helper afterwards, replays the helper's log messages, and turns the reply result
 * and exit status into one error naming the file.
 */
#include "ImageDecoder.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <wx/filename.h>
#include <wx/log.h>

#include "DecoderWire.h"

// Read to copy this process's environment into the helper's.
extern char** environ;

namespace
{
const char HelperName[] = "skalvex-decode";

void CloseFd(int& Fd)
{
    if (Fd >= 0)
        close(Fd);
    // Resetting to -1 makes a second call harmless.
    Fd = -1;
}

void ReportFailure(const wxString& Path, const wxString& Reason)
{
    // The text goes in as an argument to %s, so a percent sign in a path is not read as a format
    // directive.
    wxLogError(wxT("%s"), wxT("The file could not be read: ") + Path + wxT("\n") + Reason);
}
} // namespace

ImageDecoder::ImageDecoder()
    : m_Limits(DefaultLimits()), m_Pid(-1), m_Channel(-1), m_StartError(0)
{
}

ImageDecoder::~ImageDecoder()
{
    Stop();
}

ImageDecoder::Limits ImageDecoder::DefaultLimits()
{
    // For example, 16 GiB of memory gives 4 GiB; 1 GiB gives 256 MiB, which is raised to the 512
    // MiB floor. The time limit is 60 seconds.
    const uint64_t Machine = uint64_t(sysconf(_SC_PHYS_PAGES)) * uint64_t(sysconf(_SC_PAGESIZE));
    const uint64_t Floor = uint64_t(512) << 20;
    // The program must hold the picture too, and process it: a quarter leaves room for both.
    return {Machine / 4 > Floor ? Machine / 4 : Floor, 60};
}

wxString ImageDecoder::HelperPath()
{
    char Self[PATH_MAX];
    // readlink writes no terminator, so n is used as the length.
    const ssize_t n = readlink("/proc/self/exe", Self, sizeof Self - 1);
    if (n > 0)
    {
        std::string Beside(Self, size_t(n));
        // With no slash, rfind gives npos and npos + 1 is 0, which leaves the bare helper name.
        Beside = Beside.substr(0, Beside.rfind('/') + 1) + HelperName;
        if (access(Beside.c_str(), X_OK) == 0)
            return wxString(Beside.c_str(), *wxConvFileName);
    }
    return wxString(SKALVEX_DECODER_PATH, *wxConvFileName);
}

bool ImageDecoder::Start()
{
    int Channel[2];
    // Close-on-exec keeps both ends out of unrelated children; dup2 onto 0 and 1 in the helper
    // clears the flag on those copies.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, Channel) != 0)
    {
        m_StartError = errno;
        return false;
    }
    const std::string Path(HelperPath().fn_str());
    char* Argv[] = {const_cast<char*>(Path.c_str()), NULL};
    // The decoder's large buffers on large pages where the system offers them on request:
    // a picture of many megabytes otherwise costs a fault per 4 KiB as it is written.
    std::vector<std::string> Variables;
    std::string Tunables = "GLIBC_TUNABLES=glibc.malloc.hugetlb=1";
    for (char** p = environ; *p; ++p)
    {
        // An existing setting is extended: for example, GLIBC_TUNABLES=a=1 becomes
        // GLIBC_TUNABLES=a=1:glibc.malloc.hugetlb=1.
        if (std::strncmp(*p, "GLIBC_TUNABLES=", 15) == 0)
            Tunables = std::string(*p) + ":glibc.malloc.hugetlb=1";
        else
            Variables.push_back(*p);
    }
    Variables.push_back(Tunables);
    std::vector<char*> Environment;
    // These pointers point into Variables, which must outlive posix_spawn.
    for (std::string& v : Variables)
        Environment.push_back(&v[0]);
    Environment.push_back(NULL);
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    // One socket end is the helper's standard input and standard output.
    posix_spawn_file_actions_adddup2(&Actions, Channel[1], 0);
    posix_spawn_file_actions_adddup2(&Actions, Channel[1], 1);
    pid_t Pid = -1;
    // posix_spawn returns the error number itself rather than setting errno.
    m_StartError = posix_spawn(&Pid, Path.c_str(), &Actions, NULL, Argv, Environment.data());
    posix_spawn_file_actions_destroy(&Actions);
    // The parent closes the helper's end, so the helper's death shows as the end of the stream.
    close(Channel[1]);
    if (m_StartError != 0)
    {
        close(Channel[0]);
        return false;
    }
    m_Pid = Pid;
    m_Channel = Channel[0];
    return true;
}

int ImageDecoder::Finish(bool Kill)
{
    int Status = 0;
    if (m_Pid > 0)
    {
        if (Kill)
            kill(m_Pid, SIGKILL);
        // Retried on EINTR, so the helper is always reaped.
        while (waitpid(m_Pid, &Status, 0) < 0 && errno == EINTR)
        {
        }
    }
    m_Pid = -1;
    CloseFd(m_Channel);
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
    // The helper is already reaped here, so m_Pid is cleared before Finish, which then only closes
    // the channel.
    if (m_Pid > 0 && waitpid(m_Pid, &Status, WNOHANG) == m_Pid)
    {
        m_Pid = -1;
        Finish(false);
    }
    if (m_Pid < 0)
        Start();
}

bool ImageDecoder::Decode(const wxString& Path, wxImage& Picture)
{
    DecoderWire::Request Request = {m_Limits.MemoryBytes, m_Limits.Seconds,
                                    std::string(Path.fn_str())};
    Prepare();
    bool Sent = m_Pid > 0 && DecoderWire::WriteRequest(m_Channel, Request);
    if (!Sent && m_Pid > 0)
    {
        // The waiting helper went away between the check and the request: one fresh try.
        Finish(true);
        Sent = Start() && DecoderWire::WriteRequest(m_Channel, Request);
    }
    if (!Sent)
    {
        const int Error = m_StartError;
        Finish(true);
        ReportFailure(Path, wxString::Format(wxT("The picture decoder %s could not be started: %s."),
                                             HelperPath(), wxString(std::strerror(Error))));
        return false;
    }

    // Zero seconds means no deadline; 60 means now plus 60,000 ms.
    const int64_t Deadline =
        m_Limits.Seconds ? DecoderWire::NowMs() + int64_t(m_Limits.Seconds) * 1000 : INT64_MAX;
    DecoderWire::Reply Reply;
    const DecoderWire::ReadResult Result = DecoderWire::ReadReply(
        m_Channel, m_Pid, Deadline, m_Limits.MemoryBytes ? m_Limits.MemoryBytes : UINT64_MAX, Reply);
    // Nothing more is needed from the helper, whatever it is doing.
    const int Status = Finish(true);

    // The log is replayed after the helper is finished and before any failure report, so the
    // report comes last.
    for (const DecoderWire::LogEntry& Entry : Reply.Log)
        wxLog::OnLog(Entry.Level, Entry.Text, Entry.Time);

    if (Result == DecoderWire::Complete)
    {
        if (Reply.Loaded)
            Picture = Reply.Picture;
        return Reply.Loaded;
    }
    // SIGXCPU comes from the helper's soft CPU limit, which is set one second below the hard
    // limit.
    const bool OutOfTime = Result == DecoderWire::TimedOut ||
                           (WIFSIGNALED(Status) && WTERMSIG(Status) == SIGXCPU);
    const bool OutOfMemory = Result == DecoderWire::NoMemory ||
                             (WIFEXITED(Status) && WEXITSTATUS(Status) == ExitOutOfMemory);
    if (OutOfTime)
        ReportFailure(Path, wxString::Format(wxT("Decoding it took longer than %u seconds."),
                                             m_Limits.Seconds));
    else if (OutOfMemory)
        ReportFailure(Path, wxT("Decoding it needs more memory than can be set aside for one "
                                "picture (") +
                                wxFileName::GetHumanReadableSize(wxULongLong(m_Limits.MemoryBytes)) +
                                wxT(")."));
    else if (WIFEXITED(Status) && WEXITSTATUS(Status) == ExitCannotStart)
        ReportFailure(Path, wxString::Format(wxT("The picture decoder %s could not start."),
                                             HelperPath()));
    else
        ReportFailure(Path, wxT("It is damaged, or it is not a picture that can be decoded."));
    return false;
}
