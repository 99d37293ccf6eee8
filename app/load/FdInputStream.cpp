#include "FdInputStream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
const size_t BufferBytes = 64 * 1024;
}

FdInputStream::FdInputStream(int Fd)
    : m_Fd(Fd), m_Length(0), m_Position(0), m_End(-1), m_Buffer(BufferBytes), m_BufferStart(0),
      m_Buffered(0), m_Error(0), m_ShortReads(0), m_ReadsAtEnd(0)
{
    struct stat Info;
    if (fstat(Fd, &Info) == 0)
        m_Length = wxFileOffset(Info.st_size);
}

// Reads the buffer's worth at the current position; false at the end or after a failure.
bool FdInputStream::Fill()
{
    if (m_End >= 0 && m_Position >= m_End)
        return false;
    for (;;)
    {
        const ssize_t n = pread(m_Fd, m_Buffer.data(), m_Buffer.size(), off_t(m_Position));
        if (n > 0)
        {
            m_BufferStart = m_Position;
            m_Buffered = size_t(n);
            return true;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
        {
            // A failing disk fails again at the same place, slowly: nothing after it is read.
            m_Error = errno;
            m_End = 0;
        }
        else
            m_End = m_Position;
        return false;
    }
}

size_t FdInputStream::OnSysRead(void* pBuffer, size_t Size)
{
    char* p = static_cast<char*>(pBuffer);
    size_t Done = 0;
    while (Done < Size)
    {
        const wxFileOffset Offset = m_Position - m_BufferStart;
        if (Offset < 0 || Offset >= wxFileOffset(m_Buffered))
        {
            if (!Fill())
                break;
            continue;
        }
        const size_t n = std::min(Size - Done, m_Buffered - size_t(Offset));
        std::memcpy(p + Done, m_Buffer.data() + Offset, n);
        Done += n;
        m_Position += wxFileOffset(n);
    }
    if (Done == Size)
    {
        m_lasterror = wxSTREAM_NO_ERROR;
        return Done;
    }
    ++m_ShortReads;
    if (Done == 0)
        ++m_ReadsAtEnd;
    // The end is said with the last bytes, as the toolkit's buffered stream says it, so that
    // its reading loop does not ask again.
    m_lasterror = m_Error != 0 ? wxSTREAM_READ_ERROR : wxSTREAM_EOF;
    return Done;
}

wxFileOffset FdInputStream::OnSysSeek(wxFileOffset Offset, wxSeekMode Mode)
{
    const wxFileOffset From = Mode == wxFromStart     ? 0
                              : Mode == wxFromCurrent ? m_Position
                                                      : m_Length;
    if ((Offset < 0 && From < -Offset) ||
        (Offset > 0 && From > std::numeric_limits<wxFileOffset>::max() - Offset))
        return wxInvalidOffset;
    m_Position = From + Offset;
    return m_Position;
}
