#include "SafeFileWriter.h"

#include <cerrno>
#include <cstdio>
#include <random>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/log.h>

#include "FdOutputStream.h"

namespace
{
const size_t BufferSize = 1 << 16;

// The folder part of Path with its slash; empty for a name in the current folder.
std::string FolderOf(const std::string& Path)
{
    const size_t Slash = Path.rfind('/');
    return Slash == std::string::npos ? std::string() : Path.substr(0, Slash + 1);
}

// Follows the symbolic links that Path's last part leads through, as an open would; returns 0
// or the error number.
int FollowLinks(std::string& Path)
{
    for (int Hops = 0; Hops < 40; ++Hops)
    {
        struct stat Info;
        if (lstat(Path.c_str(), &Info) != 0 || !S_ISLNK(Info.st_mode))
            return 0;
        std::vector<char> Target(256);
        ssize_t n;
        while ((n = readlink(Path.c_str(), Target.data(), Target.size())) == ssize_t(Target.size()))
            Target.resize(Target.size() * 2);
        if (n <= 0)
            return n < 0 ? errno : ENOENT;
        const std::string To(Target.data(), size_t(n));
        Path = To[0] == '/' ? To : FolderOf(Path) + To;
    }
    return ELOOP;
}

// Calls Create with hidden names in Folder until one is free; returns 0 with that name in Name,
// or the error number that Create left.
template <class F> int WithHiddenName(const std::string& Folder, std::string& Name, F Create)
{
    static const char Letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device Seed;
    std::minstd_rand Random(Seed());
    for (int Attempt = 0; Attempt < 100; ++Attempt)
    {
        Name = Folder + ".skalvex-";
        for (int i = 0; i < 8; ++i)
            Name += Letters[Random() % (sizeof Letters - 1)];
        if (Create(Name.c_str()))
            return 0;
        if (errno != EEXIST)
            break;
    }
    const int Error = errno;
    Name.clear();
    return Error;
}

// The path under which the system reaches the file that Fd has open, and through which a file
// without a name can be given one; empty where /proc does not show it.
std::string FdPath(int Fd)
{
    char Path[32];
    std::snprintf(Path, sizeof Path, "/proc/self/fd/%d", Fd);
    struct stat ViaProc, Direct;
    if (stat(Path, &ViaProc) != 0 || fstat(Fd, &Direct) != 0 || ViaProc.st_dev != Direct.st_dev ||
        ViaProc.st_ino != Direct.st_ino)
        return std::string();
    return Path;
}

// Writes all of Size bytes, from Fd's start, to Target at its current offset.
int CopyAll(int Fd, int Target, off_t Size)
{
    std::vector<char> Buffer(BufferSize);
    for (off_t Done = 0; Done < Size;)
    {
        const ssize_t Got = pread(Fd, Buffer.data(), Buffer.size(), Done);
        if (Got < 0 && errno == EINTR)
            continue;
        if (Got <= 0)
            return Got < 0 ? errno : EIO;
        for (ssize_t Put = 0; Put < Got;)
        {
            const ssize_t n = write(Target, Buffer.data() + Put, size_t(Got - Put));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return n < 0 ? errno : EIO;
            Put += n;
        }
        Done += Got;
    }
    return 0;
}

void Close(int& Fd)
{
    if (Fd >= 0)
        close(Fd);
    Fd = -1;
}
} // namespace

SafeFileWriter::SafeFileWriter(const std::string& Path)
    : m_Final(Path), m_Road(Unnamed), m_Fd(-1), m_TargetFd(-1), m_Error(0), m_Step(Finding),
      m_Committed(false)
{
    Prepare();
    m_pStream.reset(new FdOutputStream(m_Fd));
    m_pBuffered.reset(new wxBufferedOutputStream(*m_pStream, BufferSize));
}

SafeFileWriter::~SafeFileWriter()
{
    // The buffer is dropped, not written out.
    m_pBuffered->GetOutputStreamBuffer()->ResetBuffer();
    m_pBuffered.reset();
    if (!m_Hidden.empty())
        unlink(m_Hidden.c_str());
    Close(m_Fd);
    Close(m_TargetFd);
}

void SafeFileWriter::Prepare()
{
    if (const int Error = FollowLinks(m_Final))
    {
        Fail(Error, Finding);
        return;
    }
    struct stat Old;
    const bool Exists = stat(m_Final.c_str(), &Old) == 0;
    if (!Exists && errno != ENOENT)
    {
        Fail(errno, Finding);
        return;
    }
    if (Exists && S_ISDIR(Old.st_mode))
    {
        Fail(EISDIR, Finding);
        return;
    }
    // A file the user may not write is not replaced either.
    if (Exists && access(m_Final.c_str(), W_OK) != 0)
    {
        Fail(errno, Opening);
        return;
    }
    if (Exists && !S_ISREG(Old.st_mode))
    {
        OpenInPlace();
        return;
    }

    const std::string Folder = FolderOf(m_Final);
    // Readable too: should the target refuse to be renamed over, the bytes are copied onto it.
    m_Fd = open(Folder.empty() ? "." : Folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (m_Fd >= 0 && !FdPath(m_Fd).empty())
        return;
    // File systems without unnamed files refuse them in one of these ways.
    if (m_Fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
    {
        if (Exists && (errno == EACCES || errno == EPERM))
            OpenInPlace();
        else
            Fail(errno, Creating);
        return;
    }
    Close(m_Fd);
    m_Road = Hidden;
    const int Error =
        WithHiddenName(Folder, m_Hidden,
                       [this](const char* Name)
                       {
                           m_Fd = open(Name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
                           return m_Fd >= 0;
                       });
    if (Error == 0)
        return;
    if (Exists && (Error == EACCES || Error == EPERM))
        OpenInPlace();
    else
        Fail(Error, Creating);
}

void SafeFileWriter::OpenInPlace()
{
    m_Road = InPlace;
    // Not blocking: a FIFO that no program reads fails at once instead of freezing the window.
    m_TargetFd = open(m_Final.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_TargetFd < 0)
    {
        Fail(errno, Opening);
        return;
    }
    fcntl(m_TargetFd, F_SETFL, fcntl(m_TargetFd, F_GETFL) & ~O_NONBLOCK);
    m_Fd = memfd_create("skalvex-save", MFD_CLOEXEC);
    if (m_Fd < 0)
        Fail(errno, Writing);
}

wxOutputStream& SafeFileWriter::Stream()
{
    return *m_pBuffered;
}

bool SafeFileWriter::Commit()
{
    m_pBuffered->Sync();
    if (!Failure().empty() || m_Committed)
        return false;
    if (m_Road == InPlace)
        return ReplaceInPlace();
    if (fsync(m_Fd) != 0)
        return Fail(errno, Writing);

    struct stat Old;
    const bool Replacing = stat(m_Final.c_str(), &Old) == 0;
    // The replacement keeps the old file's owner where it may (only root gives files away, but
    // an owner may pass a file to another of its groups), and its permissions.
    if (Replacing)
    {
        if (fchown(m_Fd, Old.st_uid, Old.st_gid) != 0)
            fchown(m_Fd, uid_t(-1), Old.st_gid);
        if (fchmod(m_Fd, Old.st_mode & 07777) != 0)
            return Fail(errno, Writing);
    }
    if (m_Road == Unnamed)
    {
        const std::string Unnamed = FdPath(m_Fd);
        if (!Replacing)
        {
            if (linkat(AT_FDCWD, Unnamed.c_str(), AT_FDCWD, m_Final.c_str(), AT_SYMLINK_FOLLOW) ==
                0)
                return m_Committed = true;
            if (errno != EEXIST)
                return Fail(errno, Writing);
        }
        // Only rename() replaces a name in one step, so the file takes a hidden name first.
        const int Error = WithHiddenName(
            FolderOf(m_Final), m_Hidden,
            [&](const char* Name)
            { return linkat(AT_FDCWD, Unnamed.c_str(), AT_FDCWD, Name, AT_SYMLINK_FOLLOW) == 0; });
        if (Error != 0)
            return Fail(Error, Writing);
    }
    if (rename(m_Hidden.c_str(), m_Final.c_str()) == 0)
    {
        m_Hidden.clear();
        return m_Committed = true;
    }
    const int Error = errno;
    unlink(m_Hidden.c_str());
    m_Hidden.clear();
    // A file that may not be renamed over (a mount point, a sticky folder's file of another
    // user) is written in place.
    if (Replacing && (Error == EBUSY || Error == EXDEV || Error == EPERM || Error == EACCES))
    {
        m_TargetFd = open(m_Final.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (m_TargetFd < 0)
            return Fail(errno, Opening);
        return ReplaceInPlace();
    }
    return Fail(Error, Writing);
}

bool SafeFileWriter::ReplaceInPlace()
{
    struct stat Written, Target;
    if (fstat(m_Fd, &Written) != 0 || fstat(m_TargetFd, &Target) != 0)
        return Fail(errno, Writing);
    const bool Regular = S_ISREG(Target.st_mode);
    // Room for every byte is taken before the first old byte is overwritten. Taking it past the
    // file's end leaves its size alone, and so also skips the check of the file-size limit.
    rlimit Limit;
    if (Regular && getrlimit(RLIMIT_FSIZE, &Limit) == 0 && Limit.rlim_cur != RLIM_INFINITY &&
        rlim_t(Written.st_size) > Limit.rlim_cur)
        return Fail(EFBIG, Writing);
    if (Regular && Written.st_size > 0 &&
        fallocate(m_TargetFd, FALLOC_FL_KEEP_SIZE, 0, Written.st_size) != 0 && errno != EOPNOTSUPP)
        return Fail(errno, Writing);
    if (const int Error = CopyAll(m_Fd, m_TargetFd, Written.st_size))
        return Fail(Error, Writing);
    if (Regular && (ftruncate(m_TargetFd, Written.st_size) != 0 || fsync(m_TargetFd) != 0))
        return Fail(errno, Writing);
    const int Closed = close(m_TargetFd);
    m_TargetFd = -1;
    if (Closed != 0 && errno != EINTR)
        return Fail(errno, Writing);
    return m_Committed = true;
}

bool SafeFileWriter::Fail(int Error, Step During)
{
    if (m_Error == 0)
    {
        m_Error = Error;
        m_Step = During;
    }
    return false;
}

wxString SafeFileWriter::Failure() const
{
    int Error = m_Error;
    Step During = m_Step;
    if (Error == 0 && m_pStream && m_pStream->Error() != 0)
    {
        Error = m_pStream->Error();
        During = Writing;
    }
    switch (Error)
    {
    case 0:
        return wxString();
    case EISDIR:
        return wxT("It is a folder.");
    case ENOTDIR:
        return wxT("A part of its path is not a folder.");
    case ENOENT:
        if (During == Creating)
            return wxT("Its folder does not exist.");
        break;
    case EACCES:
    case EPERM:
        if (During == Finding)
            return wxT("You may not open a folder on its path.");
        if (During == Creating)
            return wxT("You may not create files in its folder.");
        if (During == Opening)
            return wxT("You may not write to it.");
        break;
    case ENXIO:
        if (During == Opening)
            return wxT("Nothing is reading from it.");
        break;
    }
    return wxSysErrorMsgStr(Error) + wxT(".");
}
