#ifndef SKALVEX_SKALVEXPREVIEW_H
#define SKALVEX_SKALVEXPREVIEW_H

#include <wx/image.h>
#include <wx/scrolwin.h>

// The scrolling pane that shows one image at its natural size, or a short text while it has
// none. It borrows the image: the document owns it.
class SkalvexPreView : public wxScrolledWindow
{
public:
    SkalvexPreView(wxWindow* pParent, const wxPoint& Pos, const wxSize& Size);
    ~SkalvexPreView() override;

    // Shows pImage from its top-left corner; pImage must outlive its display.
    void SetImage(wxImage* pImage);

private:
    friend class SkalvexDlgTestAccess;

    void OnMouseMove(wxMouseEvent& event);
    void OnEraseBackground(wxEraseEvent& event);
    void OnPaint(wxPaintEvent& event);

    wxString m_NoImageText;
    wxImage* m_pImage;

    wxDECLARE_EVENT_TABLE();
};

#endif
