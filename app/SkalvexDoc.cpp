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

void SkalvexDoc::LoadFile(const wxString& Path)
{
    if (m_pSourceImg == NULL)
        m_pSourceImg = new wxImage;
    // An existing file replaces the picture even when no decoder takes it; only a missing file
    // keeps the previous one. wx 3.2 leaves the image alone when no handler recognises the file,
    // which would show the old picture under the new file's name.
    if (wxFileName::FileExists(Path))
        m_pSourceImg->Destroy();
    m_pSourceImg->LoadFile(Path, wxBITMAP_TYPE_ANY, -1);
    m_SourceFile = Path;
    m_ResultFile = wxEmptyString;
    delete m_pResultImg;
    m_pResultImg = NULL;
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
    m_pResultImg->SaveFile(Path, static_cast<wxBitmapType>(Type));
    m_ResultFile = Path;
}
