#ifndef SKALVEX_TESTS_SAVETESTSUPPORT_H
#define SKALVEX_TESTS_SAVETESTSUPPORT_H

// What the tests of saving need: disks that fill up, folders seen as the system's bytes, a save
// run in a child process that can be stopped, killed or denied what a file system may lack.

#include <csignal>
#include <cstddef>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <wx/image.h>

#include "PathBytes.h"
#include "WxTestSupport.h"

// A 3 x 2 picture with six different colours.
inline wxImage SmallPicture(unsigned char Seed = 0)
{
    wxImage Img(3, 2, false);
    unsigned char* p = Img.GetData();
    for (int i = 0; i < 18; ++i)
        p[i] = static_cast<unsigned char>(Seed + 40 * i);
    return Img;
}

// Caps the size of any file this process writes, as a full disk would stop it part-way: a write
// beyond the cap fails with "File too large" instead of raising SIGXFSZ.
class FileSizeCap
{
public:
    explicit FileSizeCap(rlim_t Bytes)
    {
        m_OldSignal = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_Old);
        rlimit Capped = m_Old;
        Capped.rlim_cur = Bytes;
        setrlimit(RLIMIT_FSIZE, &Capped);
    }
    ~FileSizeCap()
    {
        setrlimit(RLIMIT_FSIZE, &m_Old);
        std::signal(SIGXFSZ, m_OldSignal);
    }

private:
    rlimit m_Old;
    void (*m_OldSignal)(int);
};

// Sets the process's file-creation mask while it lives.
class Umask
{
public:
    explicit Umask(mode_t Mask) : m_Old(umask(Mask)) {}
    ~Umask() { umask(m_Old); }

private:
    mode_t m_Old;
};

// A mount on Target while the object lives, taken away lazily at its end. Only a process
// allowed to mount gets one; the others see Mounted() false.
class ScopedMount
{
public:
    ScopedMount(const std::string& Source, const std::string& Target, const char* pType,
                unsigned long Flags, const std::string& Options)
        : m_Target(Target),
          m_Mounted(mount(Source.c_str(), Target.c_str(), pType, Flags, Options.c_str()) == 0)
    {
    }
    ~ScopedMount()
    {
        if (m_Mounted)
            umount2(m_Target.c_str(), MNT_DETACH);
    }
    ScopedMount(const ScopedMount&) = delete;
    ScopedMount& operator=(const ScopedMount&) = delete;
    bool Mounted() const { return m_Mounted; }

private:
    std::string m_Target;
    bool m_Mounted;
};

// A disk of Bytes (a tmpfs) on a new folder while the object lives.
class SmallDisk : public ScopedMount
{
public:
    SmallDisk(const std::string& Folder, size_t Bytes)
        : ScopedMount("skalvex-test", MadeFolder(Folder), "tmpfs", MS_NOSUID | MS_NODEV,
                      "size=" + std::to_string(Bytes) + ",mode=0755")
    {
    }

private:
    static const std::string& MadeFolder(const std::string& Folder)
    {
        mkdir(Folder.c_str(), 0755);
        return Folder;
    }
};

// Mounts the file From on the file To while the object lives, as a container gets a file put in
// place: To can be written, but not renamed over.
class FileMount : public ScopedMount
{
public:
    FileMount(const std::string& From, const std::string& To)
        : ScopedMount(From, To, NULL, MS_BIND, std::string())
    {
    }
};

// Every name in a folder as the system's bytes, hidden ones included, with the file's content
// (a folder's is "/"): a file created, changed or left behind shows as a difference.
inline std::map<std::string, std::string> FolderBytes(const std::string& Folder)
{
    std::map<std::string, std::string> Contents;
    DIR* pDir = opendir(Folder.c_str());
    if (pDir == NULL)
        return Contents;
    while (const dirent* pEntry = readdir(pDir))
    {
        const std::string Name = pEntry->d_name;
        if (Name == "." || Name == "..")
            continue;
        struct stat Info;
        const std::string Path = Folder + "/" + Name;
        if (lstat(Path.c_str(), &Info) == 0 && !S_ISREG(Info.st_mode))
        {
            Contents[Name] = S_ISDIR(Info.st_mode) ? "/" : "(not a file)";
            continue;
        }
        std::ifstream In(Path, std::ios::binary);
        Contents[Name] = std::string(std::istreambuf_iterator<char>(In), {});
    }
    closedir(pDir);
    return Contents;
}

inline bool FileSystemHasUnnamedFiles(const std::string& Folder)
{
    const int Fd = open(Folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (Fd >= 0)
        close(Fd);
    return Fd >= 0;
}

// A picture whose bytes no encoder can squeeze, so that its file is as large as its pixels and
// takes a while to write.
inline wxImage Noise(int Width, int Height)
{
    wxImage Picture(Width, Height, false);
    unsigned char* p = Picture.GetData();
    unsigned State = 2463534242u;
    for (size_t i = 0; i < size_t(Width) * Height * 3; ++i)
    {
        State ^= State << 13;
        State ^= State >> 17;
        State ^= State << 5;
        p[i] = static_cast<unsigned char>(State >> 24);
    }
    return Picture;
}

// Runs Body in a child process, which leaves with _exit: the parent's display connection and
// files are not shut down twice. Body writes what it has to tell into the descriptor it gets.
class ChildProcess
{
public:
    explicit ChildProcess(const std::function<void(int Out)>& Body)
    {
        int Pipe[2];
        if (pipe2(Pipe, O_CLOEXEC) != 0)
            return;
        std::fflush(NULL);
        m_Pid = fork();
        if (m_Pid == 0)
        {
            close(Pipe[0]);
            Body(Pipe[1]);
            _exit(0);
        }
        close(Pipe[1]);
        m_Out = Pipe[0];
    }
    ~ChildProcess()
    {
        if (m_Pid > 0 && !m_Ended)
        {
            kill(m_Pid, SIGKILL);
            Wait();
        }
        if (m_Out >= 0)
            close(m_Out);
    }

    pid_t Pid() const { return m_Pid; }
    // The bytes the child has passed to write() so far, by the kernel's count.
    long long Written() const
    {
        std::ifstream Io("/proc/" + std::to_string(m_Pid) + "/io");
        std::string Key;
        long long Value = 0;
        while (Io >> Key >> Value)
            if (Key == "wchar:")
                return Value;
        return 0;
    }
    // Waits until the child stops or ends; returns its status.
    int Wait(int Options = 0)
    {
        int Status = 0;
        while (waitpid(m_Pid, &Status, Options) < 0 && errno == EINTR)
        {
        }
        m_Ended = WIFEXITED(Status) || WIFSIGNALED(Status);
        return Status;
    }
    // Waits until the child ends; returns everything it wrote.
    std::string Output()
    {
        std::string All;
        char Buffer[4096];
        ssize_t n;
        while ((n = read(m_Out, Buffer, sizeof Buffer)) > 0 || (n < 0 && errno == EINTR))
            All.append(Buffer, size_t(n > 0 ? n : 0));
        Wait();
        return All;
    }

private:
    pid_t m_Pid = -1;
    int m_Out = -1;
    bool m_Ended = false;
};

// From now on this process sees file systems without unnamed files: every open that asks for
// one fails as it does there. For a child process only: it cannot be undone.
inline bool DenyUnnamedFiles()
{
#if defined(__x86_64__) || defined(__aarch64__)
#if defined(__x86_64__)
    const __u32 Arch = AUDIT_ARCH_X86_64;
#else
    const __u32 Arch = AUDIT_ARCH_AARCH64;
#endif
    sock_filter Filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, Arch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 3),
        // The flags' low word (little-endian).
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, O_TMPFILE & ~O_DIRECTORY, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EOPNOTSUPP),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog Program = {static_cast<unsigned short>(sizeof Filter / sizeof Filter[0]), Filter};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &Program) == 0;
#else
    return false;
#endif
}

// The errors logged, without the time and level the log puts before them.
inline std::vector<wxString> Errors(const LogCapture& Log)
{
    std::vector<wxString> All;
    for (const LogCapture::Entry& e : Log.entries)
        if (e.level <= wxLOG_Error)
        {
            const int Start = e.message.Find(wxT("Error: "));
            All.push_back(Start == wxNOT_FOUND ? e.message : e.message.Mid(Start + 7));
        }
    return All;
}

// What a failed save says.
inline wxString CouldNotSave(const wxString& Shown, const wxString& Reason)
{
    return wxT("The file could not be saved: ") + Shown + wxT("\n") + Reason;
}

#endif
