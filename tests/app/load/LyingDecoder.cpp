// A stand-in for skalvex-decode that a hostile file has taken over: started by the program like
// the real one, it tells the lie that SKALVEX_LIE names. The program must hold against each.

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <wx/log.h>

#include "load/DecoderWire.h"

namespace
{
const int RequestFd = 0;
const int ReplyFd = 1;

bool Write(const void* pData, size_t Size)
{
    return send(ReplyFd, pData, Size, MSG_NOSIGNAL) == ssize_t(Size);
}

bool WriteLogRecord(const std::string& Text, int32_t Level = wxLOG_Warning)
{
    const char Kind = DecoderWire::LogRecord;
    const DecoderWire::LogHeader Header = {Level, uint32_t(Text.size())};
    return Write(&Kind, 1) && Write(&Header, sizeof Header) && Write(Text.data(), Text.size());
}

// A picture record whose pixels the program cannot read out of this process, so that it asks
// for them in a memory file.
bool WritePictureRecordNoOneCanRead(int Width, int Height)
{
    const char Kind = DecoderWire::PictureRecord;
    const DecoderWire::PictureHeader Header = {Width, Height, 0, 0, {0, 0, 0}, 0, 0};
    char Answer = 0;
    return Write(&Kind, 1) && Write(&Header, sizeof Header) && read(RequestFd, &Answer, 1) == 1 &&
           Answer == DecoderWire::SendShared;
}

void SendDescriptors(char Byte, const std::vector<int>& Fds)
{
    iovec Part = {&Byte, 1};
    std::vector<char> Control(CMSG_SPACE(Fds.size() * sizeof(int)));
    msghdr Message = {};
    Message.msg_iov = &Part;
    Message.msg_iovlen = 1;
    Message.msg_control = Control.data();
    Message.msg_controllen = Control.size();
    cmsghdr* c = CMSG_FIRSTHDR(&Message);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(Fds.size() * sizeof(int));
    std::memcpy(CMSG_DATA(c), Fds.data(), Fds.size() * sizeof(int));
    sendmsg(ReplyFd, &Message, MSG_NOSIGNAL);
}

void WriteEnd(bool Loaded)
{
    DecoderWire::WriteEnd(ReplyFd, Loaded);
}
} // namespace

int main()
{
    const char* pLie = std::getenv("SKALVEX_LIE");
    const std::string Lie = pLie ? pLie : "";
    if (Lie == "no-start")
    {
        // As the system's loader does when a shared library is missing.
        const char Message[] = "skalvex-decode: error while loading shared libraries: "
                               "libmissing.so.1: cannot open shared object file\n";
        if (write(2, Message, sizeof Message - 1) < 0)
            return 1;
        return 127;
    }
    DecoderWire::Request Request;
    if (!DecoderWire::WriteReady(ReplyFd) || !DecoderWire::ReadRequest(RequestFd, Request))
        return 0;

    if (Lie == "fatal-level")
    {
        WriteLogRecord("a fatal error", wxLOG_FatalError);
        WriteLogRecord("a level of its own", 1000000);
        WriteEnd(false);
    }
    else if (Lie == "loaded-without-picture")
        WriteEnd(true);
    else if (Lie == "unsealed-memory-file")
    {
        // The right size when the program looks, nothing left when it copies.
        if (!WritePictureRecordNoOneCanRead(1000, 1000))
            return 0;
        const int Shared = memfd_create("lie", MFD_CLOEXEC);
        if (ftruncate(Shared, 1000 * 1000 * 3) != 0)
            return 0;
        SendDescriptors(DecoderWire::SharedRecord, {Shared});
        for (int i = 0; i < 2000; ++i)
        {
            if (ftruncate(Shared, 0) != 0 || ftruncate(Shared, 1000 * 1000 * 3) != 0)
                return 0;
        }
        ftruncate(Shared, 0);
        WriteEnd(true);
    }
    else if (Lie == "descriptors-everywhere")
    {
        // Two descriptors with every log record, and a second one with the memory file.
        const int Spare = open("/dev/null", O_RDONLY | O_CLOEXEC);
        for (int i = 0; i < 20; ++i)
        {
            SendDescriptors(DecoderWire::LogRecord, {Spare, Spare});
            const DecoderWire::LogHeader Header = {wxLOG_Warning, 0};
            Write(&Header, sizeof Header);
        }
        if (!WritePictureRecordNoOneCanRead(2, 2))
            return 0;
        const int Shared = memfd_create("picture", MFD_CLOEXEC | MFD_ALLOW_SEALING);
        const unsigned char Pixels[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
        if (write(Shared, Pixels, sizeof Pixels) != ssize_t(sizeof Pixels) ||
            fcntl(Shared, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW) != 0)
            return 0;
        SendDescriptors(DecoderWire::SharedRecord, {Shared, Spare});
        WriteEnd(true);
    }
    else if (Lie == "endless-long-records" || Lie == "endless-empty-records")
    {
        const std::string Text(Lie == "endless-long-records" ? 65536 : 0, 'x');
        while (WriteLogRecord(Text))
        {
        }
    }
    else if (Lie == "many-lines")
    {
        // Every record full of short lines, and closing words of as many.
        std::string Lines;
        while (Lines.size() + 3 <= DecoderWire::MaxLogText)
            Lines += "ab\n";
        for (uint32_t i = 0; i < DecoderWire::MaxLogRecords; ++i)
            WriteLogRecord(Lines);
        DecoderWire::WriteEnd(ReplyFd, false, wxString::FromAscii(Lines.c_str()));
    }
    else if (Lie == "complains-then-hangs")
    {
        WriteLogRecord("tEXt: CRC error");
        std::this_thread::sleep_for(std::chrono::hours(1));
    }
    else if (Lie == "stderr-flood")
    {
        // Error output the program must drain without keeping it, then silence.
        const std::string Line(1000, 'e');
        for (int i = 0; i < 10000; ++i)
            if (write(2, (Line + "\n").data(), Line.size() + 1) < 0)
                break;
        std::this_thread::sleep_for(std::chrono::hours(1));
    }
    else // "silent": decodes for ever
        std::this_thread::sleep_for(std::chrono::hours(1));
    return 0;
}
