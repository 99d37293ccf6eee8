#include "DecoderWire.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <type_traits>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace
{
// A path longer than the system allows is no request of ours.
const uint32_t MaxPath = 1 << 16;
#pragma pack(push, 1)
struct RequestHeader
{
    uint64_t MemoryBytes;
    uint32_t Seconds;
    uint32_t PathLength;
};
#pragma pack(pop)
// Descriptors beyond these in one message are closed by the system on arrival.
const size_t MaxPassed = 8;

// Moves exactly Size bytes through read() or write(); false at the end of the stream or on an
// error.
template <class Buffer, class Op> bool Transfer(int Fd, Buffer* pData, size_t Size, Op Move)
{
    auto* p = reinterpret_cast<
        typename std::conditional<std::is_const<Buffer>::value, const char, char>::type*>(pData);
    while (Size > 0)
    {
        const ssize_t n = Move(Fd, p, Size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        Size -= size_t(n);
    }
    return true;
}

bool WriteAll(int Fd, const void* pData, size_t Size)
{
    // A socket, so that an end that has gone costs an error here, not SIGPIPE.
    return Transfer(Fd, pData, Size,
                    [](int f, const void* p, size_t n) { return send(f, p, n, MSG_NOSIGNAL); });
}

bool ReadAll(int Fd, void* pData, size_t Size)
{
    return Transfer(Fd, pData, Size, read);
}

void CloseFd(int& Fd)
{
    if (Fd >= 0)
        close(Fd);
    Fd = -1;
}

// Reads the reply stream before a deadline, asking the one who waits now and then whether to
// go on. A descriptor may come with any byte; only the newest is kept, and it is closed unless
// taken, so whatever the decoder passes, nothing is left open.
class Receiver
{
public:
    explicit Receiver(const DecoderWire::Source& From)
        : m_From(From), m_LastAsked(DecoderWire::NowMs())
    {
    }
    ~Receiver() { CloseFd(m_Passed); }

    DecoderWire::ReadResult Read(void* pData, size_t Size)
    {
        char* p = static_cast<char*>(pData);
        while (Size > 0)
        {
            const int64_t Now = DecoderWire::NowMs();
            if (Now >= m_From.DeadlineMs)
                return DecoderWire::TimedOut;
            if (Now - m_LastAsked >= DecoderWire::WaitStepMs && !KeepWaiting())
                return DecoderWire::Cancelled;
            pollfd Wait = {m_From.Fd, POLLIN, 0};
            const int64_t Left = m_From.DeadlineMs - Now;
            const int Ready = poll(
                &Wait, 1, int(Left < DecoderWire::WaitStepMs ? Left : DecoderWire::WaitStepMs));
            if (Ready < 0 && errno != EINTR)
                return DecoderWire::Ended;
            if (Ready <= 0)
                continue;
            iovec Part = {p, Size};
            alignas(cmsghdr) char Control[CMSG_SPACE(MaxPassed * sizeof(int))];
            msghdr Message = {};
            Message.msg_iov = &Part;
            Message.msg_iovlen = 1;
            Message.msg_control = Control;
            Message.msg_controllen = sizeof Control;
            const ssize_t n = recvmsg(m_From.Fd, &Message, MSG_CMSG_CLOEXEC | MSG_DONTWAIT);
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (n > 0)
                Keep(Message);
            if (n <= 0)
                return DecoderWire::Ended;
            p += n;
            Size -= size_t(n);
        }
        return DecoderWire::Complete;
    }

    // Asks the one who waits whether to go on; true when nobody waits.
    bool KeepWaiting()
    {
        m_LastAsked = DecoderWire::NowMs();
        return !m_From.KeepWaiting || m_From.KeepWaiting();
    }

    uint64_t SliceBytes() const { return std::max<uint64_t>(m_From.SliceBytes, 1); }

    void DropPassed() { CloseFd(m_Passed); }

    // The descriptor that came with the data read so far; the caller owns it.
    int TakePassed()
    {
        const int Fd = m_Passed;
        m_Passed = -1;
        return Fd;
    }

private:
    void Keep(msghdr& Message)
    {
        if (Message.msg_controllen == 0)
            return;
        for (cmsghdr* c = CMSG_FIRSTHDR(&Message); c; c = CMSG_NXTHDR(&Message, c))
        {
            if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS)
                continue;
            const size_t Count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (size_t i = 0; i < Count; ++i)
            {
                int Fd;
                std::memcpy(&Fd, CMSG_DATA(c) + i * sizeof(int), sizeof(int));
                if (i == 0)
                {
                    CloseFd(m_Passed);
                    m_Passed = Fd;
                }
                else
                    close(Fd);
            }
        }
    }

    const DecoderWire::Source& m_From;
    int64_t m_LastAsked;
    int m_Passed = -1;
};

bool SendByte(int Fd, char Byte)
{
    return WriteAll(Fd, &Byte, 1);
}

bool Validate(const DecoderWire::PictureHeader& Header, uint64_t MaxBytes, uint64_t& Pixels,
              uint64_t& Bytes)
{
    if (Header.Width <= 0 || Header.Height <= 0)
        return false;
    // Both sides are below 2^31, so the product fits in 64 bits; the decoder could not have
    // held more than its limit.
    Pixels = uint64_t(Header.Width) * uint64_t(Header.Height);
    Bytes = Pixels * (Header.HasAlpha ? 4 : 3);
    return Bytes <= MaxBytes;
}

// Large pages where the system offers them on request: a picture of many megabytes otherwise
// costs one fault per 4 KiB when it is first written.
void AdviseLargePages(unsigned char* pData, size_t Size)
{
    const size_t Big = size_t(2) << 20;
    const uintptr_t Start = (uintptr_t(pData) + Big - 1) & ~uintptr_t(Big - 1);
    const uintptr_t End = (uintptr_t(pData) + Size) & ~uintptr_t(Big - 1);
    if (End > Start)
        madvise(reinterpret_cast<void*>(Start), End - Start, MADV_HUGEPAGE);
}

// A new picture of the header's size, without its pixels yet.
bool Allocate(const DecoderWire::PictureHeader& Header, uint64_t Pixels, wxImage& Picture)
{
    if (!Picture.Create(Header.Width, Header.Height, false))
        return false;
    AdviseLargePages(Picture.GetData(), size_t(Pixels * 3));
    if (Header.HasAlpha)
    {
        Picture.SetAlpha();
        if (!Picture.HasAlpha())
            return false;
        AdviseLargePages(Picture.GetAlpha(), size_t(Pixels));
    }
    if (Header.HasMask)
        Picture.SetMaskColour(Header.Mask[0], Header.Mask[1], Header.Mask[2]);
    return true;
}

enum CopyResult
{
    Copied,
    CannotCopy,
    Stopped // the one who waits gave up
};

// Fills Size bytes at pTo a slice at a time, each through Read(To, Offset, Length), which may
// read less than asked; asks In after every slice whether to go on. A picture of a gigabyte
// takes seconds to copy into fresh memory, and the progress dialog must not freeze meanwhile.
template <class Reader>
CopyResult CopyInSlices(unsigned char* pTo, uint64_t Size, Receiver& In, Reader Read)
{
    for (uint64_t Done = 0; Done < Size;)
    {
        const uint64_t End = Done + std::min(In.SliceBytes(), Size - Done);
        while (Done < End)
        {
            const ssize_t n = Read(pTo + Done, Done, size_t(End - Done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return CannotCopy;
            Done += uint64_t(n);
        }
        if (!In.KeepWaiting())
            return Stopped;
    }
    return Copied;
}

// Reads the pixels straight out of the decoder's memory: one copy, no shared memory to fill.
CopyResult ReadFromDecoder(pid_t Pid, const DecoderWire::PictureHeader& Header, uint64_t Pixels,
                           wxImage& Picture, Receiver& In)
{
    const struct
    {
        unsigned char* pTo;
        uint64_t From;
        uint64_t Size;
    } Parts[] = {{Picture.GetData(), Header.DataAddress, Pixels * 3},
                 {Picture.GetAlpha(), Header.AlphaAddress, Header.HasAlpha ? Pixels : 0}};
    for (const auto& Part : Parts)
    {
        const CopyResult r = CopyInSlices(
            Part.pTo, Part.Size, In,
            [&](unsigned char* p, uint64_t Offset, size_t Length)
            {
                iovec Local = {p, Length};
                // An address that wraps is one the decoder does not have: the call fails.
                iovec Remote = {reinterpret_cast<void*>(uintptr_t(Part.From + Offset)), Length};
                return process_vm_readv(Pid, &Local, 1, &Remote, 1, 0);
            });
        if (r != Copied)
            return r;
    }
    return Copied;
}

// Copies the pixels out of the memory file the decoder passed (and closes it). A decoder of ours
// seals it against shrinking before it sends it; any other file is no answer of ours.
CopyResult ReadShared(int Shared, uint64_t Pixels, uint64_t Bytes, wxImage& Picture, Receiver& In)
{
    if (Shared < 0)
        return CannotCopy;
    struct stat Info;
    const int Seals = fcntl(Shared, F_GET_SEALS);
    const bool Sealed = Seals >= 0 && (Seals & F_SEAL_SHRINK) && fstat(Shared, &Info) == 0 &&
                        S_ISREG(Info.st_mode) && uint64_t(Info.st_size) == Bytes;
    const auto ReadAt = [Shared](uint64_t Start)
    {
        return [Shared, Start](unsigned char* p, uint64_t Offset, size_t Length)
        { return pread(Shared, p, Length, off_t(Start + Offset)); };
    };
    CopyResult r = Sealed ? CopyInSlices(Picture.GetData(), Pixels * 3, In, ReadAt(0)) : CannotCopy;
    if (r == Copied && Picture.HasAlpha())
        r = CopyInSlices(Picture.GetAlpha(), Pixels, In, ReadAt(Pixels * 3));
    close(Shared);
    return r;
}

// A level the program shows as the toolkit would: nothing above an error (a fatal one would end
// the program), nothing below a trace.
wxLogLevel ClampLevel(int32_t Level)
{
    if (Level < int32_t(wxLOG_Error))
        return wxLOG_Error;
    if (Level > int32_t(wxLOG_Trace))
        return wxLOG_Trace;
    return wxLogLevel(Level);
}
} // namespace

int64_t DecoderWire::NowMs()
{
    timespec Now;
    clock_gettime(CLOCK_MONOTONIC, &Now);
    return int64_t(Now.tv_sec) * 1000 + Now.tv_nsec / 1000000;
}

const char* DecoderWire::NotAFile(mode_t Mode)
{
    if (S_ISREG(Mode))
        return NULL;
    if (S_ISDIR(Mode))
        return "It is a folder, not a file.";
    if (S_ISFIFO(Mode))
        return "It is a named pipe, not a file.";
    if (S_ISSOCK(Mode))
        return "It is a socket, not a file.";
    if (S_ISCHR(Mode) || S_ISBLK(Mode))
        return "It is a device, not a file.";
    return "It is not a regular file.";
}

bool DecoderWire::SendWithDescriptor(int Fd, char Byte, int Passed)
{
    iovec Part = {&Byte, 1};
    alignas(cmsghdr) char Control[CMSG_SPACE(sizeof(int))] = {};
    msghdr Message = {};
    Message.msg_iov = &Part;
    Message.msg_iovlen = 1;
    Message.msg_control = Control;
    Message.msg_controllen = sizeof Control;
    cmsghdr* c = CMSG_FIRSTHDR(&Message);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &Passed, sizeof(int));
    ssize_t n;
    while ((n = sendmsg(Fd, &Message, MSG_NOSIGNAL)) < 0 && errno == EINTR)
    {
    }
    return n == 1;
}

bool DecoderWire::WriteRequest(int Fd, const Request& R)
{
    const RequestHeader Header = {R.MemoryBytes, R.Seconds, uint32_t(R.Path.size())};
    return R.Path.size() <= MaxPath && WriteAll(Fd, &Header, sizeof Header) &&
           WriteAll(Fd, R.Path.data(), R.Path.size());
}

bool DecoderWire::ReadRequest(int Fd, Request& R)
{
    RequestHeader Header;
    if (!ReadAll(Fd, &Header, sizeof Header) || Header.PathLength > MaxPath)
        return false;
    R.MemoryBytes = Header.MemoryBytes;
    R.Seconds = Header.Seconds;
    R.Path.assign(Header.PathLength, '\0');
    return ReadAll(Fd, &R.Path[0], R.Path.size());
}

bool DecoderWire::WriteReady(int Fd)
{
    return SendByte(Fd, ReadyRecord);
}

namespace
{
// A header and the text as UTF-8, cut to what the program takes.
bool WriteText(int Fd, int32_t Level, const wxString& Text)
{
    const wxScopedCharBuffer Utf8 = Text.utf8_str();
    size_t Length = Utf8.length();
    if (Length > DecoderWire::MaxLogText)
    {
        // Cut before a character, not inside one.
        Length = DecoderWire::MaxLogText;
        while (Length > 0 && (Utf8.data()[Length] & 0xC0) == 0x80)
            --Length;
    }
    const DecoderWire::LogHeader Header = {Level, uint32_t(Length)};
    return WriteAll(Fd, &Header, sizeof Header) && WriteAll(Fd, Utf8.data(), Length);
}
} // namespace

bool DecoderWire::WriteLog(int Fd, wxLogLevel Level, const wxString& Text)
{
    return SendByte(Fd, LogRecord) && WriteText(Fd, int32_t(Level), Text);
}

bool DecoderWire::WritePicture(int Fd, const wxImage& Picture)
{
    PictureHeader Header = {Picture.GetWidth(),
                            Picture.GetHeight(),
                            Picture.HasAlpha(),
                            Picture.HasMask(),
                            {0, 0, 0},
                            uint64_t(uintptr_t(Picture.GetData())),
                            uint64_t(uintptr_t(Picture.GetAlpha()))};
    if (Header.HasMask)
    {
        Header.Mask[0] = Picture.GetMaskRed();
        Header.Mask[1] = Picture.GetMaskGreen();
        Header.Mask[2] = Picture.GetMaskBlue();
    }
    char Answer;
    if (!SendByte(Fd, PictureRecord) || !WriteAll(Fd, &Header, sizeof Header) ||
        !ReadAll(Fd, &Answer, 1))
        return false;
    if (Answer == ReadDone)
        return true;

    // The program may not read our memory (a stricter system policy): the pixels go through a
    // memory file instead, sealed so that the program can map it without fear of it shrinking.
    const size_t Pixels = size_t(Header.Width) * size_t(Header.Height);
    const size_t Bytes = Pixels * (Header.HasAlpha ? 4 : 3);
    const int Shared = memfd_create("skalvex-picture", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (Shared < 0)
        return false;
    bool Ok = ftruncate(Shared, off_t(Bytes)) == 0;
    void* pMap =
        Ok ? mmap(NULL, Bytes, PROT_WRITE, MAP_SHARED | MAP_POPULATE, Shared, 0) : MAP_FAILED;
    Ok = pMap != MAP_FAILED;
    if (Ok)
    {
        unsigned char* p = static_cast<unsigned char*>(pMap);
        std::memcpy(p, Picture.GetData(), Pixels * 3);
        if (Header.HasAlpha)
            std::memcpy(p + Pixels * 3, Picture.GetAlpha(), Pixels);
        munmap(pMap, Bytes);
        Ok = fcntl(Shared, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) == 0 &&
             SendWithDescriptor(Fd, SharedRecord, Shared);
    }
    close(Shared);
    return Ok;
}

bool DecoderWire::WriteEnd(int Fd, bool Loaded, const wxString& Verdict)
{
    const char Record[2] = {EndRecord, char(Loaded)};
    return WriteAll(Fd, Record, sizeof Record) && WriteText(Fd, 0, Verdict);
}

DecoderWire::ReadResult DecoderWire::ReadReply(const Source& From, Reply& Out)
{
    Receiver In(From);
    char Kind;
    ReadResult r = In.Read(&Kind, 1);
    if (r == Ended)
        return NotStarted;
    if (r != Complete)
        return r;
    if (Kind != ReadyRecord)
        return Malformed;
    for (;;)
    {
        if ((r = In.Read(&Kind, 1)) != Complete)
            return r;
        if (Kind == LogRecord)
        {
            LogHeader Header;
            if ((r = In.Read(&Header, sizeof Header)) != Complete)
                return r;
            if (Header.Length > MaxLogText || Out.Log.size() >= MaxLogRecords)
                return Malformed;
            std::string Text(Header.Length, '\0');
            if ((r = In.Read(&Text[0], Text.size())) != Complete)
                return r;
            Out.Log.push_back({ClampLevel(Header.Level), wxString::FromUTF8(Text)});
        }
        else if (Kind == PictureRecord)
        {
            PictureHeader Header;
            if ((r = In.Read(&Header, sizeof Header)) != Complete)
                return r;
            uint64_t Pixels, Bytes;
            if (Out.Picture.IsOk() || !Validate(Header, From.MaxBytes, Pixels, Bytes))
                return Malformed;
            wxImage Taken;
            if (!Allocate(Header, Pixels, Taken))
                return NoMemory;
            CopyResult Copy = ReadFromDecoder(From.Pid, Header, Pixels, Taken, In);
            if (Copy == Copied)
            {
                if (!SendByte(From.Fd, ReadDone))
                    return Ended;
            }
            else if (Copy == CannotCopy)
            {
                if (!SendByte(From.Fd, SendShared))
                    return Ended;
                In.DropPassed(); // none is due before the answer
                if ((r = In.Read(&Kind, 1)) != Complete)
                    return r;
                Copy = Kind == SharedRecord ? ReadShared(In.TakePassed(), Pixels, Bytes, Taken, In)
                                            : CannotCopy;
                if (Copy == CannotCopy)
                    return Malformed;
            }
            if (Copy == Stopped)
                return Cancelled;
            Out.Picture = Taken;
        }
        else if (Kind == EndRecord)
        {
            char Loaded;
            LogHeader Header;
            if ((r = In.Read(&Loaded, 1)) != Complete ||
                (r = In.Read(&Header, sizeof Header)) != Complete)
                return r;
            if (Header.Length > MaxLogText)
                return Malformed;
            std::string Verdict(Header.Length, '\0');
            if ((r = In.Read(&Verdict[0], Verdict.size())) != Complete)
                return r;
            Out.Verdict = wxString::FromUTF8(Verdict);
            // "Loaded" with no picture is a lie; a picture without "loaded" is not used.
            Out.Loaded = Loaded != 0;
            return Out.Loaded && !Out.Picture.IsOk() ? Malformed : Complete;
        }
        else
            return Malformed;
    }
}
