#ifndef SKALVEX_FDOUTPUTSTREAM_H
#define SKALVEX_FDOUTPUTSTREAM_H

#include <wx/stream.h>

class SaveSwitch;

// A seekable stream into an open file descriptor that it does not own. The toolkit's file
// streams log every failed write (a full disk gave a thousand identical records for one save),
// and its encoders carry on and report success; this one logs nothing, refuses every write after
// the first failure and keeps that failure's error number for the caller to report once. A save
// that is cancelled fails its next write with ECANCELED.
class FdOutputStream : public wxOutputStream
{
public:
    FdOutputStream(int Fd, const SaveSwitch* pSwitch);

    // The error number of the first write or seek that failed; 0 while none has.
    int Error() const { return m_Error; }

    bool IsSeekable() const override { return true; }
    wxFileOffset GetLength() const override;

protected:
    size_t OnSysWrite(const void* pBuffer, size_t Size) override;
    wxFileOffset OnSysSeek(wxFileOffset Offset, wxSeekMode Mode) override;
    wxFileOffset OnSysTell() const override;

private:
    void Fail(int Error);

    int m_Fd;
    int m_Error;
    const SaveSwitch* m_pSwitch;
};

#endif
