#include "SkalvexDoc.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/file.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/wfstream.h>

#include "core/Debug.h"
#include "wxutils.h"

namespace
{
// The file that Path finally names, through any symbolic links.
std::string FinalFile(const char* Path)
{
    char* pFinal = realpath(Path, NULL);
    const std::string Final = pFinal != NULL ? pFinal : Path;
    std::free(pFinal);
    return Final;
}

// Encodes Image into File as wxImage::SaveFile does; true only when the toolkit reports
// success and every byte has reached the disk.
bool Encode(const wxImage& Image, wxFile& File, wxBitmapType Type)
{
    wxFileOutputStream Stream(File);
    wxBufferedOutputStream Buffered(Stream);
    return Image.SaveFile(Buffered, Type) && Buffered.Close() && Stream.IsOk() && File.Flush() &&
           File.Close();
}

// Saves Image to Path with the toolkit's messages, which name Path, but never truncates the file
// it replaces: the bytes go to a temporary file beside the file that Path finally names, and
// only a complete one is renamed over it. Where a file cannot be replaced that way (a device, a
// folder that takes no new file, a file that may not be renamed over), it is written in place as
// wxImage::SaveFile does.
void SaveReplacing(wxImage& Image, const wxString& Path, wxBitmapType Type)
{
    const wxCharBuffer Name = Path.fn_str();
    struct stat Old;
    const bool Existed = stat(Name, &Old) == 0;

    // Opening the target as the toolkit would gives its messages for a file or folder that may
    // not be written; it creates a missing file with the mode a plain create gives, and leaves
    // an existing one as it is.
    wxFile Target;
    if (!Target.Open(Path, wxFile::write_append))
        return;
    if (fstat(Target.fd(), &Old) != 0 || !S_ISREG(Old.st_mode))
    {
        Target.Close();
        Image.SaveFile(Path, Type);
        return;
    }

    const std::string Final = FinalFile(Name);
    std::string Temp = Final.substr(0, Final.rfind('/') + 1) + ".skalvex-XXXXXX";
    const int Fd = mkostemp(&Temp[0], O_CLOEXEC);
    if (Fd < 0)
    {
        Target.Close();
        Image.SaveFile(Path, Type);
        return;
    }
    // The replacement keeps the old file's owner where it may (only root gives files away),
    // and its permissions, not mkstemp's 0600.
    wxFile Written(Fd);
    if ((fchown(Fd, Old.st_uid, Old.st_gid) == 0 || errno == EPERM) &&
        fchmod(Fd, Old.st_mode & 07777) == 0)
    {
        Image.SetOption(wxIMAGE_OPTION_FILENAME, Path);
        if (!Encode(Image, Written, Type))
        {
            Written.Close();
            unlink(Temp.c_str());
            if (!Existed)
                unlink(Final.c_str());
            return;
        }
        if (rename(Temp.c_str(), Final.c_str()) == 0)
            return;
    }
    Written.Close();
    unlink(Temp.c_str());
    Target.Close();
    Image.SaveFile(Path, Type);
}
} // namespace

SkalvexDoc::SkalvexDoc() : m_pSourceImg(NULL), m_pResultImg(NULL) {}

SkalvexDoc::~SkalvexDoc()
{
    delete m_pSourceImg;
    delete m_pResultImg;
}

bool SkalvexDoc::LoadFile(const wxString& Path, const ImageDecoder::Waiter& Wait)
{
    // Decoded aside and taken over only when it worked, so that a failed load leaves the
    // picture, the result and the paths as they were.
    wxImage Decoded;
    if (!m_Decoder.Decode(Path, Decoded, Wait))
        return false;
    if (m_pSourceImg == NULL)
        m_pSourceImg = new wxImage;
    *m_pSourceImg = Decoded;
    m_SourceFile = Path;
    m_ResultFile = wxEmptyString;
    delete m_pResultImg;
    m_pResultImg = NULL;
    return true;
}

void SkalvexDoc::PrepareLoad()
{
    m_Decoder.Prepare();
}

void SkalvexDoc::SaveResultFile(wxString Path)
{
    VANTOR_ASSERT(m_pResultImg);

    wxFileName Name;
    Name.Assign(Path, wxPATH_NATIVE);
    const int Type = Vantor::WxUtils::GetImageTypeFromExtension(Name.GetExt().Upper());
    if (Type == -1)
    {
        wxMessageBox(wxT("File format not supported."), wxT("Skalvex"), wxOK | wxICON_ERROR, NULL);
        return;
    }
    // Nothing to write without a result; the assertion above has reported it.
    if (m_pResultImg == NULL)
        return;
    SaveReplacing(*m_pResultImg, Path, static_cast<wxBitmapType>(Type));
    m_ResultFile = Path;
}
