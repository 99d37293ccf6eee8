#include "SafeFileWriter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/log.h>

#include "FdOutputStream.h"
#include "SaveSwitch.h"

namespace
{
const size_t BufferSize = 1 << 16;
const char HiddenPrefix[] = ".skalvex-";
const char Letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
const size_t HiddenLetters = 8;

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
    std::random_device Seed;
    std::minstd_rand Random(Seed());
    for (int Attempt = 0; Attempt < 100; ++Attempt)
    {
        Name = Folder + HiddenPrefix;
        for (size_t i = 0; i < HiddenLetters; ++i)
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

bool IsHiddenName(const char* pName)
{
    const size_t Prefix = sizeof HiddenPrefix - 1;
    return std::strncmp(pName, HiddenPrefix, Prefix) == 0 &&
           std::strlen(pName) == Prefix + HiddenLetters &&
           std::strspn(pName + Prefix, Letters) == HiddenLetters;
}

// An exclusive lock on the whole file, held by the open file and so released when its writer
// closes it or dies; EAGAIN or EACCES while another holds one. (Where the file system has no
// locks the file goes unlocked, and a later save leaves it alone.)
int Lock(int Fd, short Type)
{
    flock Whole = {};
    Whole.l_type = Type;
    Whole.l_whence = SEEK_SET;
    return fcntl(Fd, F_OFD_SETLK, &Whole) == 0 ? 0 : errno;
}

// Removes the hidden files in Folder whose writers are gone: a save that was killed before its
// file took its name. A file still locked by its writer, or whose lock cannot be tested, stays.
void RemoveLeftovers(const std::string& Folder)
{
    DIR* pDir = opendir(Folder.empty() ? "." : Folder.c_str());
    if (pDir == NULL)
        return;
    const int DirFd = dirfd(pDir);
    while (const dirent* pEntry = readdir(pDir))
    {
        // Not even opened unless a plain file: opening a device may act on it.
        struct stat Named, Opened;
        if (!IsHiddenName(pEntry->d_name) ||
            fstatat(DirFd, pEntry->d_name, &Named, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(Named.st_mode))
            continue;
        const int Fd = openat(DirFd, pEntry->d_name,
                              O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (Fd < 0)
            continue;
        // Still the file under that name once locked: not one that another save removed and a
        // new writer made meanwhile.
        if (fstat(Fd, &Opened) == 0 && S_ISREG(Opened.st_mode) && Lock(Fd, F_RDLCK) == 0 &&
            fstatat(DirFd, pEntry->d_name, &Named, AT_SYMLINK_NOFOLLOW) == 0 &&
            Named.st_dev == Opened.st_dev && Named.st_ino == Opened.st_ino)
            unlinkat(DirFd, pEntry->d_name, 0);
        close(Fd);
    }
    closedir(pDir);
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

bool IsFolder(const std::string& Path)
{
    struct stat Info;
    return stat(Path.empty() ? "." : Path.c_str(), &Info) == 0 && S_ISDIR(Info.st_mode);
}

void Close(int& Fd)
{
    if (Fd >= 0)
        close(Fd);
    Fd = -1;
}
} // namespace

SafeFileWriter::SafeFileWriter(const std::string& Path, SaveSwitch* pSwitch)
    : m_Final(Path), m_pSwitch(pSwitch), m_Road(Unnamed), m_Fd(-1), m_TargetFd(-1), m_Error(0),
      m_Step(Finding), m_Committed(false)
{
    Prepare();
    m_pStream.reset(new FdOutputStream(m_Fd, pSwitch));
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
    RemoveLeftovers(Folder);
    // Readable too: should the target refuse to be renamed over, the bytes are copied onto it.
    m_Fd = open(Folder.empty() ? "." : Folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (m_Fd >= 0 && !FdPath(m_Fd).empty())
    {
        // It takes a hidden name for a moment when it replaces a file.
        Lock(m_Fd, F_WRLCK);
        return;
    }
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
                           if (m_Fd < 0)
                               return false;
                           // Another save may have taken the new file for a dead writer's
                           // before it was locked: it is removing it, so another name is tried.
                           struct stat Info;
                           const int Locked = Lock(m_Fd, F_WRLCK);
                           if ((Locked != EAGAIN && Locked != EACCES) && fstat(m_Fd, &Info) == 0 &&
                               Info.st_nlink > 0)
                               return true;
                           Close(m_Fd);
                           errno = EEXIST;
                           return false;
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
    if (Failed() || m_Committed)
        return false;
    if (m_Road != InPlace && fsync(m_Fd) != 0)
        return Fail(errno, Writing);
    // From here on the target changes: a cancel that comes later is too late.
    if (m_pSwitch != NULL && !m_pSwitch->Finish())
        return Fail(ECANCELED, Writing);
    if (m_Road == InPlace)
        return ReplaceInPlace();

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

bool SafeFileWriter::Failed() const
{
    return m_Error != 0 || (m_pStream && m_pStream->Error() != 0);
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
        // A folder of the system's (/proc) says the same of every new name in it.
        if (During == Creating)
            return IsFolder(FolderOf(m_Final)) ? wxT("No file can be created in its folder.")
                                               : wxT("Its folder does not exist.");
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
