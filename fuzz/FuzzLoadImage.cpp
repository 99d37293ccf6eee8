// Decodes arbitrary bytes as an image file with the toolkit's handlers, as the program's decoder
// process does, and hands a picture that loaded to the pixel adapter. A crash inside the
// toolkit's decoders is contained by that process (scripts/fuzz lists such findings without
// failing); anything else, ours included, is a finding.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

#include "FuzzInput.h"
#include "wxutils.h"

namespace
{
std::string g_Path;

// The toolkit reports unreadable files through its log; here they are expected.
class QuietLog : public wxLog
{
protected:
    void DoLogTextAtLevel(wxLogLevel, const wxString&) override {}
};
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    if (!wxInitialize(*argc, *argv))
    {
        std::fprintf(stderr, "cannot start the toolkit\n");
        std::exit(2);
    }
    wxInitAllImageHandlers();
    // Some decoders trip the toolkit's own debug checks on bad headers before failing cleanly;
    // printing a stack trace for each would slow the run to a crawl.
    wxSetAssertHandler(NULL);
    delete wxLog::SetActiveTarget(new QuietLog);
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/skalvex-fuzz-XXXXXX";
    const int fd = mkstemp(&pattern[0]);
    if (fd < 0)
    {
        std::perror("mkstemp");
        std::exit(2);
    }
    close(fd);
    g_Path = pattern;
    std::atexit([] { std::remove(g_Path.c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    FILE* f = std::fopen(g_Path.c_str(), "wb");
    if (!f || std::fwrite(Data, 1, Size, f) != Size || std::fclose(f) != 0)
        FuzzFail("cannot write the input file");

    wxImage Decoded;
    wxImage* pImg = &Decoded;
    if (!Decoded.LoadFile(wxString::FromUTF8(g_Path.c_str()), wxBITMAP_TYPE_ANY, -1) ||
        !pImg->IsOk())
        return 0;
    if (pImg->GetWidth() <= 0 || pImg->GetHeight() <= 0)
        FuzzFail("a loaded picture with no pixels");

    CPtr<Image<RGB8>> pCopy = new Image<RGB8>();
    Vantor::WxUtils::wxImageToVantor(pImg, pCopy);
    if (pCopy->m_Width != pImg->GetWidth() || pCopy->m_Height != pImg->GetHeight() ||
        std::memcmp(pCopy->GetData(), pImg->GetData(),
                    size_t(pImg->GetWidth()) * size_t(pImg->GetHeight()) * 3) != 0)
        FuzzFail("the adapter's copy differs from the loaded picture");
    return 0;
}
