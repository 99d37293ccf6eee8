#ifndef SKALVEX_FDINPUTSTREAM_H
#define SKALVEX_FDINPUTSTREAM_H

#include <vector>

#include <wx/stream.h>

// A seekable, buffered stream out of an open file descriptor that it does not own, for the
// toolkit's decoders. The toolkit's own file streams ask the system again on every read past the
// end (a damaged PNG made millions of such reads) and log each failed read by descriptor number;
// this one knows the end once it has found it, logs nothing, and after the first failed read
// reads no more, keeping that failure's error number for the caller to report once.
class FdInputStream : public wxInputStream
{
public:
    explicit FdInputStream(int Fd);

    // The error number of the read that failed; 0 while none has.
    int Error() const { return m_Error; }
    // How many reads got less than they asked for, the file having ended (or failed); and how
    // many of them got nothing at all. A decoder that asks for what it needs wanted more than
    // the file holds after one of the first kind; one that asks for a buffer's worth at a time,
    // after one of the second.
    unsigned long ShortReads() const { return m_ShortReads; }
    unsigned long ReadsAtEnd() const { return m_ReadsAtEnd; }
    void ForgetShortReads() { m_ShortReads = m_ReadsAtEnd = 0; }

    // Not after the end or a failure: the toolkit's reading loop would ask once more.
    bool CanRead() const override { return GetLastError() == wxSTREAM_NO_ERROR; }
    bool IsSeekable() const override { return true; }
    wxFileOffset GetLength() const override { return m_Length; }

protected:
    size_t OnSysRead(void* pBuffer, size_t Size) override;
    wxFileOffset OnSysSeek(wxFileOffset Offset, wxSeekMode Mode) override;
    wxFileOffset OnSysTell() const override { return m_Position; }

private:
    bool Fill();

    int m_Fd;
    wxFileOffset m_Length;   // as the file said when opened
    wxFileOffset m_Position; // of the next byte the decoder reads
    wxFileOffset m_End;      // where a read found the end (or failed); -1 before
    std::vector<char> m_Buffer;
    wxFileOffset m_BufferStart;
    size_t m_Buffered;
    int m_Error;
    unsigned long m_ShortReads, m_ReadsAtEnd;
};

#endif
