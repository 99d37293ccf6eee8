/*
 * Writes an encoder's output to a descriptor in pieces of at most one mebibyte, and asks the save
 * switch before each piece. The first write or seek that fails records its error number in
 * m_Error, and the stream's error flag is set then too. From then on, writes return 0 and seeks
 * return wxInvalidOffset.
 */
#include "FdOutputStream.h"

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

#include "SaveSwitch.h"

namespace
{
// An encoder that hands over the whole picture in one block (PNM) still sees a cancel soon.
const size_t LargestWrite = 1 << 20;
} // namespace

FdOutputStream::FdOutputStream(int Fd, const SaveSwitch* pSwitch)
    : m_Fd(Fd), m_Error(0), m_pSwitch(pSwitch)
{
}

wxFileOffset FdOutputStream::GetLength() const
{
    struct stat Info;
    return fstat(m_Fd, &Info) == 0 ? wxFileOffset(Info.st_size) : wxInvalidOffset;
}

size_t FdOutputStream::OnSysWrite(const void* pBuffer, size_t Size)
{
    size_t Written = 0;
    // Short writes and EINTR go round the loop again, so Written reaches Size unless m_Error is
    // set.
    while (m_Error == 0 && Written < Size)
    {
        if (m_pSwitch != NULL && m_pSwitch->IsCancelled())
        {
            Fail(ECANCELED);
            break;
        }
        // A 3 MiB block goes out as three 1 MiB writes, with a cancel check before each one.
        const size_t Piece = Size - Written < LargestWrite ? Size - Written : LargestWrite;
        const ssize_t n = write(m_Fd, static_cast<const char*>(pBuffer) + Written, Piece);
        if (n > 0)
            Written += size_t(n);
        else if (n == 0)
            Fail(EIO);
        else if (errno != EINTR)
            Fail(errno);
    }
    if (m_Error != 0)
        m_lasterror = wxSTREAM_WRITE_ERROR;
    return Written;
}

wxFileOffset FdOutputStream::OnSysSeek(wxFileOffset Offset, wxSeekMode Mode)
{
    if (m_Error != 0)
        return wxInvalidOffset;
    // wxFromEnd is the only mode left, so it maps to SEEK_END.
    const int Whence = Mode == wxFromStart ? SEEK_SET : Mode == wxFromCurrent ? SEEK_CUR : SEEK_END;
    const off_t At = lseek(m_Fd, off_t(Offset), Whence);
    if (At < 0)
        Fail(errno);
    return At < 0 ? wxInvalidOffset : wxFileOffset(At);
}

wxFileOffset FdOutputStream::OnSysTell() const
{
    const off_t At = lseek(m_Fd, 0, SEEK_CUR);
    return At < 0 ? wxInvalidOffset : wxFileOffset(At);
}

void FdOutputStream::Fail(int Error)
{
    // Later failures keep the first error number, which is the one the caller reports.
    if (m_Error == 0)
        m_Error = Error;
    m_lasterror = wxSTREAM_WRITE_ERROR;
}
