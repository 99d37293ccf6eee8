// skalvex-decode: decodes one picture file with the toolkit's own image handlers, in a process of
// its own, so that a file that crashes a decoder, exhausts memory or never ends costs this
// process and not the user's work. It starts, waits for one request on standard input (the
// program starts it ahead of time to hide the start-up), decodes under the request's limits and
// writes the answer to standard output (DecoderWire).

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

#include "DecoderWire.h"
#include "ExifOrientation.h"
#include "ImageDecoder.h"

namespace
{
const int RequestFd = 0;
const int ReplyFd = 1;

// Every message the toolkit logs goes to the program at once, so that it still arrives when a
// decoder crashes afterwards.
class ForwardingLog : public wxLog
{
protected:
    void DoLogRecord(wxLogLevel Level, const wxString& Text, const wxLogRecordInfo& Info) override
    {
        DecoderWire::WriteLog(ReplyFd, Level, Text, Info.timestamp);
    }
};

// The size of this process's address space now: the memory limit is counted on top of it.
rlim_t AddressSpaceInUse()
{
    unsigned long Pages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r"))
    {
        if (std::fscanf(f, "%lu", &Pages) != 1)
            Pages = 0;
        std::fclose(f);
    }
    return rlim_t(Pages) * rlim_t(sysconf(_SC_PAGESIZE));
}

void Limit(int Resource, rlim_t Soft, rlim_t Hard)
{
    const rlimit Value = {Soft, Hard};
    setrlimit(Resource, &Value);
}

// C++ code inside a decoder may throw through C frames, which ends in terminate().
[[noreturn]] void OnTerminate()
{
    try
    {
        if (std::current_exception())
            std::rethrow_exception(std::current_exception());
    }
    catch (const std::bad_alloc&)
    {
        _exit(ImageDecoder::ExitOutOfMemory);
    }
    catch (...)
    {
    }
    std::abort();
}
} // namespace

int main()
{
    Limit(RLIMIT_CORE, 0, 0); // a crash is expected here now and then: no core files
    wxInitializer Toolkit;
    if (!Toolkit.IsOk())
        return ImageDecoder::ExitCannotStart;
    // The toolkit's debug checks fire on some broken headers before the decoder fails cleanly;
    // there is nobody to answer them here.
    wxSetAssertHandler(NULL);
    wxInitAllImageHandlers();

    DecoderWire::Request Request;
    if (!DecoderWire::ReadRequest(RequestFd, Request))
        return 0; // the program no longer needs us
    close(RequestFd);

    if (Request.MemoryBytes > 0)
    {
        const rlim_t Bytes = AddressSpaceInUse() + rlim_t(Request.MemoryBytes);
        Limit(RLIMIT_AS, Bytes, Bytes);
    }
    if (Request.Seconds > 0)
        Limit(RLIMIT_CPU, Request.Seconds, Request.Seconds + 1);
    std::set_terminate(OnTerminate);
    delete wxLog::SetActiveTarget(new ForwardingLog);

    wxImage Picture;
    bool Loaded = false;
    try
    {
        Loaded = Picture.LoadFile(wxString(Request.Path.c_str(), *wxConvFileName),
                                  wxBITMAP_TYPE_ANY, -1);
    }
    catch (const std::bad_alloc&)
    {
        return ImageDecoder::ExitOutOfMemory;
    }
    Loaded = Loaded && Picture.IsOk();
    if (Loaded)
    {
        // Turned upright as viewers show it, by what the file says (opened a second time here).
        const int Fd = open(Request.Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        const int Orientation = ExifOrientation::Read(Fd);
        if (Fd >= 0)
            close(Fd);
        if (!ExifOrientation::Apply(Picture, Orientation))
            return ImageDecoder::ExitOutOfMemory;
    }
    if (Loaded && !DecoderWire::WritePicture(ReplyFd, Picture))
        return 0;
    DecoderWire::WriteEnd(ReplyFd, Loaded);
    // Freeing the picture and the toolkit would only cost time.
    _exit(0);
}
