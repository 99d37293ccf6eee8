/*
 * Defines the byte protocol both ends speak over one socket pair. The program sends a packed
 * request header and the path bytes. The decoder answers with a stream of records, each a one-byte
 * kind followed by a packed header and a payload. The decoder side uses plain blocking reads and
 * writes, while Receiver polls on the program side against an absolute deadline and keeps any
 * descriptor that arrives. A picture is a handshake: the decoder sends its buffer addresses and
 * blocks on one answer byte, and the program either copies the pixels out with process_vm_readv or
 * asks for a memfd, which comes with an 'M' record.
 */
#include "DecoderWire.h"

#include <cerrno>
#include <cstring>
#include <type_traits>

#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace
{
// Record kinds, the first byte of every record on the reply stream; ReadReply treats any other
// byte as Malformed.
const char LogRecord = 'L';
const char PictureRecord = 'P';
const char EndRecord = 'E';
const char SharedRecord = 'M';
// The program's answers to a picture record: it read the pixels itself, or it needs them sent.
const char ReadDone = 'D';
// After this answer the decoder must send exactly one SharedRecord, with the memfd attached to
// that byte.
const char SendShared = 'S';

// Longer than any message the toolkit writes; a longer one is not from our decoder.
const uint32_t MaxText = 1 << 16;
// A path longer than the system allows is no request of ours either.
const uint32_t MaxPath = 1 << 16;

// Moves exactly Size bytes through read() or write(); false at the end of the stream or on an
// error.
template <class Buffer, class Op> bool Transfer(int Fd, Buffer* pData, size_t Size, Op Move)
{
    // The conditional keeps const for write's source buffer, so one template serves both
    // directions, stepping through the buffer byte by byte.
    auto* p = reinterpret_cast<typename std::conditional<std::is_const<Buffer>::value, const char,
                                                          char>::type*>(pData);
    while (Size > 0)
    {
        const ssize_t n = Move(Fd, p, Size);
        // An interrupted call is retried; a return of 0 means the stream ended while bytes were
        // still owed, which counts as failure.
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
    return Transfer(Fd, pData, Size, write);
}

bool ReadAll(int Fd, void* pData, size_t Size)
{
    return Transfer(Fd, pData, Size, read);
}

// Reads the reply stream before a deadline. The picture's pixels come as a descriptor passed
// along with its record, so every read must be able to take one.
class Receiver
{
public:
    // DeadlineMs is absolute, on the same clock as NowMs.
    Receiver(int Fd, int64_t DeadlineMs) : m_Fd(Fd), m_Deadline(DeadlineMs) {}
    ~Receiver()
    {
        // A descriptor that arrived but was never taken is closed here, so a reply abandoned on
        // any path leaks none.
        if (m_Passed >= 0)
            close(m_Passed);
    }

    DecoderWire::ReadResult Read(void* pData, size_t Size)
    {
        char* p = static_cast<char*>(pData);
        while (Size > 0)
        {
            // The deadline is checked again on every pass, including after each partial read.
            const int64_t Left = m_Deadline - DecoderWire::NowMs();
            if (Left <= 0)
                return DecoderWire::TimedOut;
            pollfd Wait = {m_Fd, POLLIN, 0};
            // The wait is capped at one second, which also keeps the int cast in range when the
            // deadline is INT64_MAX. For example, with 5500 ms left it waits 1000 ms and then
            // checks again.
            const int Ready = poll(&Wait, 1, int(Left > 1000 ? 1000 : Left));
            if (Ready < 0 && errno != EINTR)
                return DecoderWire::Ended;
            // A timed-out slice or an interrupted poll goes back to check the deadline.
            if (Ready <= 0)
                continue;
            // It asks for at most the bytes still wanted, so it never consumes the start of the
            // next record.
            iovec Part = {p, Size};
            alignas(cmsghdr) char Control[CMSG_SPACE(sizeof(int))];
            msghdr Message = {};
            Message.msg_iov = &Part;
            Message.msg_iovlen = 1;
            Message.msg_control = Control;
            Message.msg_controllen = sizeof Control;
            // A received descriptor gets close-on-exec, so a helper spawned later does not inherit
            // it.
            const ssize_t n = recvmsg(m_Fd, &Message, MSG_CMSG_CLOEXEC);
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (n <= 0)
                return DecoderWire::Ended;
            for (cmsghdr* c = CMSG_FIRSTHDR(&Message); c; c = CMSG_NXTHDR(&Message, c))
                if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS)
                {
                    // A later descriptor replaces an earlier one, which is closed, so at most one
                    // is held.
                    if (m_Passed >= 0)
                        close(m_Passed);
                    std::memcpy(&m_Passed, CMSG_DATA(c), sizeof(int));
                }
            p += n;
            Size -= size_t(n);
        }
        return DecoderWire::Complete;
    }

    // The descriptor that came with the data read so far; the caller owns it.
    int TakePassed()
    {
        const int Fd = m_Passed;
        m_Passed = -1;
        return Fd;
    }

private:
    int m_Fd;
    int64_t m_Deadline;
    int m_Passed = -1;
};

#pragma pack(push, 1)
// The path bytes follow this header, PathLength of them, with no terminator.
struct RequestHeader
{
    uint64_t MemoryBytes;
    uint32_t Seconds;
    uint32_t PathLength;
};
// Followed by Length bytes of UTF-8 text.
struct LogHeader
{
    int32_t Level;
    int64_t Time;
    uint32_t Length;
};
// Mask is meaningful only when HasMask is set, and AlphaAddress only when HasAlpha is set.
struct PictureHeader
{
    int32_t Width;
    int32_t Height;
    uint8_t HasAlpha;
    uint8_t HasMask;
    uint8_t Mask[3];
    uint64_t DataAddress; // where the pixels lie in the decoder's memory
    uint64_t AlphaAddress;
};
#pragma pack(pop)

// MSG_NOSIGNAL turns a decoder that has died into a false return instead of SIGPIPE in the
// program.
bool SendByte(int Fd, char Byte)
{
    ssize_t n;
    while ((n = send(Fd, &Byte, 1, MSG_NOSIGNAL)) < 0 && errno == EINTR)
    {
    }
    return n == 1;
}

bool Validate(const PictureHeader& Header, uint64_t MaxBytes, uint64_t& Pixels, uint64_t& Bytes)
{
    // Non-positive sides are refused before they are multiplied.
    if (Header.Width <= 0 || Header.Height <= 0)
        return false;
    // Both sides are below 2^31, so the product fits in 64 bits; the decoder could not have
    // held more than its limit.
    Pixels = uint64_t(Header.Width) * uint64_t(Header.Height);
    // The RGB plane comes first, then one alpha byte per pixel. For example, 4000×3000 with alpha
    // gives 12,000,000 pixels and 48,000,000 bytes.
    Bytes = Pixels * (Header.HasAlpha ? 4 : 3);
    return Bytes <= MaxBytes;
}

// A new picture of the header's size, without its pixels yet.
bool Allocate(const PictureHeader& Header, wxImage& Picture)
{
    // The pixels are left uninitialised, since the whole buffer is overwritten afterwards.
    if (!Picture.Create(Header.Width, Header.Height, false))
        return false;
    if (Header.HasAlpha)
    {
        Picture.SetAlpha();
        // The alpha buffer's allocation can fail on its own, so it is checked.
        if (!Picture.HasAlpha())
            return false;
    }
    if (Header.HasMask)
        Picture.SetMaskColour(Header.Mask[0], Header.Mask[1], Header.Mask[2]);
    // Large pages where the system offers them on request: a picture of many megabytes
    // otherwise costs one fault per 4 KiB when it is first written.
    const size_t Big = size_t(2) << 20;
    // Start rounds up and End rounds down to 2 MiB, so only whole large pages inside the RGB plane
    // are advised. For example, data at 0x7f0000100000 with 12,000,000 bytes gives 0x7f0000200000
    // to 0x7f0000C00000, which is 10 MiB.
    const uintptr_t Start = (uintptr_t(Picture.GetData()) + Big - 1) & ~uintptr_t(Big - 1);
    const uintptr_t End = (uintptr_t(Picture.GetData()) + size_t(Header.Width) * Header.Height * 3) &
                          ~uintptr_t(Big - 1);
    if (End > Start)
        madvise(reinterpret_cast<void*>(Start), End - Start, MADV_HUGEPAGE);
    return true;
}

// Reads the pixels straight out of the decoder's memory: one copy, no shared memory to fill.
bool ReadFromDecoder(pid_t Pid, const PictureHeader& Header, uint64_t Pixels, wxImage& Picture)
{
    // Each plane pairs a local and a remote range of equal length; the second pair is used only
    // when there is alpha.
    iovec Local[2] = {{Picture.GetData(), size_t(Pixels * 3)}, {Picture.GetAlpha(), size_t(Pixels)}};
    iovec Remote[2] = {{reinterpret_cast<void*>(uintptr_t(Header.DataAddress)), size_t(Pixels * 3)},
                       {reinterpret_cast<void*>(uintptr_t(Header.AlphaAddress)), size_t(Pixels)}};
    const unsigned long Parts = Header.HasAlpha ? 2 : 1;
    const uint64_t Bytes = Pixels * (Header.HasAlpha ? 4 : 3);
    // Large pictures come in more than one call when the system splits the copy.
    uint64_t Done = 0;
    // Each pass rebuilds the ranges past the Done bytes. For example, with Done at 36,000,000 for
    // a 12,000,000-pixel picture, it skips the whole RGB plane and resumes at alpha offset 0.
    while (Done < Bytes)
    {
        iovec L[2], R[2];
        unsigned long n = 0;
        uint64_t Skip = Done;
        for (unsigned long i = 0; i < Parts; ++i)
        {
            if (Skip >= Local[i].iov_len)
            {
                Skip -= Local[i].iov_len;
                continue;
            }
            L[n] = {static_cast<char*>(Local[i].iov_base) + Skip, size_t(Local[i].iov_len - Skip)};
            R[n] = {static_cast<char*>(Remote[i].iov_base) + Skip, size_t(Local[i].iov_len - Skip)};
            Skip = 0;
            ++n;
        }
        // A failure, or a return of 0 that would loop forever, gives false, and the caller then
        // asks for shared memory instead.
        const ssize_t Got = process_vm_readv(Pid, L, n, R, n, 0);
        if (Got <= 0)
            return false;
        Done += uint64_t(Got);
    }
    return true;
}

// Copies the pixels out of the shared memory the decoder passed (and closes it).
bool ReadShared(int Shared, uint64_t Pixels, uint64_t Bytes, wxImage& Picture)
{
    struct stat Info;
    // The map is refused unless the memfd is exactly as large as the validated header says, so the
    // copies below stay inside it.
    const bool Sized = Shared >= 0 && fstat(Shared, &Info) == 0 && uint64_t(Info.st_size) == Bytes;
    void* pMap = Sized ? mmap(NULL, Bytes, PROT_READ, MAP_SHARED | MAP_POPULATE, Shared, 0)
                       : MAP_FAILED;
    // The descriptor is closed on every path, because ownership came with TakePassed; it is
    // negative when none arrived.
    if (Shared >= 0)
        close(Shared);
    if (pMap == MAP_FAILED)
        return false;
    const unsigned char* p = static_cast<const unsigned char*>(pMap);
    std::memcpy(Picture.GetData(), p, Pixels * 3);
    // The alpha plane follows the RGB plane in the mapping.
    if (Picture.HasAlpha())
        std::memcpy(Picture.GetAlpha(), p + Pixels * 3, Pixels);
    munmap(pMap, Bytes);
    return true;
}
} // namespace

int64_t DecoderWire::NowMs()
{
    timespec Now;
    clock_gettime(CLOCK_MONOTONIC, &Now);
    // The monotonic clock keeps deadlines unaffected by changes to the wall clock.
    return int64_t(Now.tv_sec) * 1000 + Now.tv_nsec / 1000000;
}

bool DecoderWire::WriteRequest(int Fd, const Request& R)
{
    // ReadRequest refuses a PathLength above MaxPath.
    RequestHeader Header = {R.MemoryBytes, R.Seconds, uint32_t(R.Path.size())};
    std::string Bytes(reinterpret_cast<const char*>(&Header), sizeof Header);
    Bytes += R.Path;
    // A socket, so that a decoder that has died costs an error here, not SIGPIPE.
    size_t Sent = 0;
    while (Sent < Bytes.size())
    {
        // MSG_NOSIGNAL, so a dead decoder gives an error and not SIGPIPE; partial sends are
        // resumed at Sent.
        const ssize_t n = send(Fd, Bytes.data() + Sent, Bytes.size() - Sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        Sent += size_t(n);
    }
    return true;
}

bool DecoderWire::ReadRequest(int Fd, Request& R)
{
    RequestHeader Header;
    // The path length is checked before anything is allocated for it.
    if (!ReadAll(Fd, &Header, sizeof Header) || Header.PathLength > MaxPath)
        return false;
    R.MemoryBytes = Header.MemoryBytes;
    R.Seconds = Header.Seconds;
    // A zero-length path reads nothing, and ReadAll returns true at once.
    R.Path.assign(Header.PathLength, '\0');
    return ReadAll(Fd, &R.Path[0], R.Path.size());
}

bool DecoderWire::WriteLog(int Fd, wxLogLevel Level, const wxString& Text, time_t Time)
{
    const wxScopedCharBuffer Utf8 = Text.utf8_str();
    // Text is cut at MaxText, so the reader's Length check never rejects a record written here;
    // for example, a 70,000-byte message is sent as 65,536 bytes.
    const uint32_t Length = uint32_t(Utf8.length() < MaxText ? Utf8.length() : MaxText);
    LogHeader Header = {int32_t(Level), int64_t(Time), Length};
    // Each record is written straight to the descriptor, unbuffered, so it is out before any later
    // crash.
    return WriteAll(Fd, &LogRecord, 1) && WriteAll(Fd, &Header, sizeof Header) &&
           WriteAll(Fd, Utf8.data(), Length);
}

bool DecoderWire::WritePicture(int Fd, const wxImage& Picture)
{
    // These are addresses in this process. The program reads them with process_vm_readv while this
    // process stays blocked on the answer byte below, so the buffers cannot change meanwhile.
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
    if (!WriteAll(Fd, &PictureRecord, 1) || !WriteAll(Fd, &Header, sizeof Header) ||
        !ReadAll(Fd, &Answer, 1))
        return false;
    // Any other answer is taken as a request for shared memory.
    if (Answer == ReadDone)
        return true;

    // The program may not read our memory (a stricter system policy): the pixels go through
    // shared memory instead.
    const size_t Pixels = size_t(Header.Width) * size_t(Header.Height);
    const size_t Bytes = Pixels * (Header.HasAlpha ? 4 : 3);
    const int Shared = memfd_create("skalvex-picture", MFD_CLOEXEC);
    if (Shared < 0)
        return false;
    // The memfd is sized to exactly Bytes, which ReadShared requires.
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

        // The record byte and the descriptor travel in one sendmsg, so the receiver gets the
        // descriptor with the 'M' byte.
        iovec Part = {const_cast<char*>(&SharedRecord), 1};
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
        std::memcpy(CMSG_DATA(c), &Shared, sizeof(int));
        ssize_t n;
        while ((n = sendmsg(Fd, &Message, 0)) < 0 && errno == EINTR)
        {
        }
        // It succeeds only when the single byte went out.
        Ok = n == 1;
    }
    // Closing this copy after sending leaves the copy passed to the program open.
    close(Shared);
    return Ok;
}

bool DecoderWire::WriteEnd(int Fd, bool Loaded)
{
    // The toolkit's own load result goes in the second byte.
    const char Record[2] = {EndRecord, char(Loaded)};
    return WriteAll(Fd, Record, sizeof Record);
}

DecoderWire::ReadResult DecoderWire::ReadReply(int Fd, pid_t Pid, int64_t DeadlineMs,
                                               uint64_t MaxBytes, Reply& Out)
{
    // On every return, the Receiver's destructor closes a descriptor that was received but not
    // taken.
    Receiver In(Fd, DeadlineMs);
    for (;;)
    {
        char Kind;
        ReadResult r = In.Read(&Kind, 1);
        if (r != Complete)
            return r;
        if (Kind == LogRecord)
        {
            LogHeader Header;
            if ((r = In.Read(&Header, sizeof Header)) != Complete)
                return r;
            if (Header.Length > MaxText)
                return Malformed;
            std::string Text(Header.Length, '\0');
            if ((r = In.Read(&Text[0], Text.size())) != Complete)
                return r;
            Out.Log.push_back(
                {wxLogLevel(Header.Level), wxString::FromUTF8(Text), time_t(Header.Time)});
        }
        else if (Kind == PictureRecord)
        {
            PictureHeader Header;
            if ((r = In.Read(&Header, sizeof Header)) != Complete)
                return r;
            uint64_t Pixels, Bytes;
            // A second picture record is malformed, and the size is bounded by MaxBytes before
            // anything is allocated.
            if (Out.Picture.IsOk() || !Validate(Header, MaxBytes, Pixels, Bytes))
                return Malformed;
            wxImage Taken;
            // An allocation that fails here is reported as NoMemory, not Malformed.
            if (!Allocate(Header, Taken))
                return NoMemory;
            // The direct copy is tried first; ReadDone releases the decoder without any shared
            // memory.
            if (ReadFromDecoder(Pid, Header, Pixels, Taken))
            {
                if (!SendByte(Fd, ReadDone))
                    return Ended;
            }
            else
            {
                char Kind2;
                if (!SendByte(Fd, SendShared))
                    return Ended;
                if ((r = In.Read(&Kind2, 1)) != Complete)
                    return r;
                // The descriptor is taken from whichever read delivered it.
                if (Kind2 != SharedRecord || !ReadShared(In.TakePassed(), Pixels, Bytes, Taken))
                    return Malformed;
            }
            // The picture is set only once all its pixels are in.
            Out.Picture = Taken;
        }
        else if (Kind == EndRecord)
        {
            char Loaded;
            if ((r = In.Read(&Loaded, 1)) != Complete)
                return r;
            // Any nonzero byte means loaded. Complete is returned even when no picture record
            // came.
            Out.Loaded = Loaded != 0;
            return Complete;
        }
        else
            return Malformed;
    }
}
