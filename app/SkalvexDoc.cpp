#include "SkalvexDoc.h"

#include <vector>

#include <wx/filename.h>
#include <wx/log.h>
#include <wx/msgdlg.h>

#include "PathBytes.h"
#include "save/SafeFileWriter.h"
#include "core/Debug.h"
#include "wxutils.h"

namespace
{
// Holds back what the toolkit's encoders log while one runs: a failed save is told in one
// message of its own. The first error the encoder gave is kept as the reason when the file
// itself had none; the warnings of a save that worked are passed on.
class EncoderLog : public wxLog
{
public:
    EncoderLog() : m_pPrevious(wxLog::SetActiveTarget(this)), m_Errors(0) {}
    ~EncoderLog() override { wxLog::SetActiveTarget(m_pPrevious); }

    bool SawError() const { return m_Errors > 0; }
    const wxString& FirstError() const { return m_FirstError; }
    void PassOnWarnings()
    {
        wxLog::SetActiveTarget(m_pPrevious);
        for (const wxString& Warning : m_Warnings)
            wxLogWarning(wxT("%s"), Warning);
        m_Warnings.clear();
        wxLog::SetActiveTarget(this);
    }

protected:
    void DoLogRecord(wxLogLevel Level, const wxString& Text, const wxLogRecordInfo&) override
    {
        if (Level <= wxLOG_Error && m_Errors++ == 0)
            m_FirstError = Text;
        else if (Level == wxLOG_Warning && m_Warnings.size() < 10)
            m_Warnings.push_back(Text);
    }

private:
    wxLog* m_pPrevious;
    size_t m_Errors;
    wxString m_FirstError;
    std::vector<wxString> m_Warnings;
};

// Encodes Image into the file that Path names, which shows under that name only once complete;
// a save that fails leaves any file it was to replace as it was and says once why.
void Save(wxImage& Image, const wxString& Path, wxBitmapType Type)
{
    SafeFileWriter File(PathBytes::ToBytes(Path));
    wxString Reason = File.Failure();
    if (Reason.empty())
    {
        EncoderLog Log;
        // The XPM encoder names its C array after the file.
        Image.SetOption(wxIMAGE_OPTION_FILENAME, Path);
        // The encoders carry on past a failed write and report success: the file knows.
        const bool Encoded = Image.SaveFile(File.Stream(), Type) && !Log.SawError();
        if (Encoded && File.Commit())
        {
            Log.PassOnWarnings();
            return;
        }
        Reason = File.Failure();
        if (Reason.empty())
            Reason = Log.SawError() ? Log.FirstError()
                                    : wxString(wxT("The picture could not be encoded."));
    }
    wxLogError(wxT("%s"), wxT("The file could not be saved: ") + PathBytes::Readable(Path) +
                              wxT("\n") + Reason);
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
    Save(*m_pResultImg, Path, static_cast<wxBitmapType>(Type));
    m_ResultFile = Path;
}
