#include "SkalvexDoc.h"

#include <wx/filename.h>
#include <wx/msgdlg.h>

#include "core/Debug.h"
#include "wxutils.h"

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

void SkalvexDoc::SaveResultFile(wxString Path, const ImageSaver::Waiter& Wait)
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
    // A cancelled save has changed nothing.
    if (ImageSaver::Save(*m_pResultImg, Path, static_cast<wxBitmapType>(Type), Wait) !=
        ImageSaver::Cancelled)
        m_ResultFile = Path;
}
