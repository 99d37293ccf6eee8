#include "SkalvexPreView.h"

#include <wx/bitmap.h>
#include <wx/dcclient.h>
#include <wx/region.h>

#include "CompactStyle.h"

wxBEGIN_EVENT_TABLE(SkalvexPreView, wxScrolledWindow)
    EVT_MOTION(SkalvexPreView::OnMouseMove)
    EVT_ERASE_BACKGROUND(SkalvexPreView::OnEraseBackground)
    EVT_PAINT(SkalvexPreView::OnPaint)
wxEND_EVENT_TABLE()

SkalvexPreView::SkalvexPreView(wxWindow* pParent, const wxPoint& Pos, const wxSize& Size)
    : wxScrolledWindow(pParent, wxID_ANY, Pos, Size,
                       wxVSCROLL | wxHSCROLL | wxSUNKEN_BORDER | wxALWAYS_SHOW_SB, wxT("Preview")),
      m_NoImageText(wxT("No preview available.")), m_pImage(NULL)
{
    UseClassicScrollbars(this);
}

SkalvexPreView::~SkalvexPreView() {}

void SkalvexPreView::SetImage(wxImage* pImage)
{
    m_pImage = pImage;
    Scroll(0, 0);
    // An image whose load failed has no pixels; it shows as an empty pane.
    if (pImage->IsOk())
        SetVirtualSize(pImage->GetWidth(), pImage->GetHeight());
    else
        SetVirtualSize(0, 0);
    SetScrollRate(1, 1);
    Refresh(true);
}

void SkalvexPreView::OnMouseMove(wxMouseEvent&)
{
    // Mouse motion is taken and ignored.
}

void SkalvexPreView::OnEraseBackground(wxEraseEvent&)
{
    // The paint handler clears what it paints.
}

void SkalvexPreView::OnPaint(wxPaintEvent&)
{
    wxPaintDC Dc(this);
    PrepareDC(Dc);
    Dc.Clear();
    if (m_pImage == NULL || !m_pImage->IsOk())
    {
        if (m_pImage == NULL)
            Dc.DrawText(m_NoImageText, 10, 10);
        return;
    }

    // Painting costs what is exposed, not the whole image: only the exposed part of the image
    // is converted to a bitmap. The bitmap lives for this paint only.
    const wxRect ImageRect(0, 0, m_pImage->GetWidth(), m_pImage->GetHeight());
    for (wxRegionIterator Exposed(GetUpdateRegion()); Exposed; ++Exposed)
    {
        wxRect Area = Exposed.GetRect();
        Area.SetPosition(CalcUnscrolledPosition(Area.GetPosition()));
        Area.Intersect(ImageRect);
        if (Area.IsEmpty())
            continue;
        const wxBitmap Part(m_pImage->GetSubImage(Area), -1);
        Dc.DrawBitmap(Part, Area.GetPosition(), false);
    }
}
