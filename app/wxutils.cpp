#include "wxutils.h"

#include <cstring>

#include "PixelMemory.h"
#include "core/Debug.h"

namespace
{
unsigned char* DataOf(const wxImage& Img)
{
    return Img.IsOk() ? Img.GetData() : NULL;
}
} // namespace

namespace Vantor
{
namespace WxUtils
{

// The toolkit asserts when an image without pixels is asked for its size or buffer.
int WidthOf(const wxImage& Img)
{
    return Img.IsOk() ? Img.GetWidth() : 0;
}

int HeightOf(const wxImage& Img)
{
    return Img.IsOk() ? Img.GetHeight() : 0;
}

void wxImageToVantor(wxImage* pSrc, CPtr<Image<RGB8>> pDst)
{
    VANTOR_ASSERT(pSrc != NULL);
    VANTOR_ASSERT(pDst != NULL);

    // Every pixel is copied below.
    if (pDst->m_Width != WidthOf(*pSrc) || pDst->m_Height != HeightOf(*pSrc))
        pDst->AllocUnfilled(WidthOf(*pSrc), HeightOf(*pSrc));
    const unsigned char* pSrcData = DataOf(*pSrc);
    RGB8* pDstData = pDst->GetData();
    std::memcpy(pDstData, pSrcData, size_t(pDst->m_Width) * size_t(pDst->m_Height) * 3);
}

void VantorToWxImage(CPtr<Image<RGB8>> pSrc, wxImage* pDst)
{
    VANTOR_ASSERT(pSrc != NULL);
    VANTOR_ASSERT(pDst != NULL);

    // Resizing an image without pixels gives an image without pixels, so it is skipped.
    if (pDst->IsOk() && (pDst->GetWidth() != pSrc->m_Width || pDst->GetHeight() != pSrc->m_Height))
        *pDst = pDst->Size(wxSize(pSrc->m_Width, pSrc->m_Height), wxPoint(0, 0), -1, -1, -1);
    const RGB8* pSrcData = pSrc->GetData();
    unsigned char* pDstData = DataOf(*pDst);
    if (pDstData == NULL)
        throw "No data";
    std::memcpy(pDstData, pSrcData, size_t(pSrc->m_Width) * size_t(pSrc->m_Height) * 3);
}

wxImage UnfilledWxImage(int Width, int Height)
{
    if (Width <= 0 || Height <= 0 || size_t(Width) > SIZE_MAX / 3 / size_t(Height))
        return wxImage();
    void* pData = PixelMemory::AllocateForFree(size_t(Width) * size_t(Height) * 3);
    if (pData == NULL)
        return wxImage();
    // The toolkit takes the buffer over and frees it with free().
    return wxImage(Width, Height, static_cast<unsigned char*>(pData), false);
}

int GetImageTypeFromExtension(const wxString& Extension)
{
    static const struct
    {
        const wxChar* Key;
        int Type;
    } Formats[] = {
        {wxT("BMP"), wxBITMAP_TYPE_BMP},   {wxT("JPG"), wxBITMAP_TYPE_JPEG},
        {wxT("JPEG"), wxBITMAP_TYPE_JPEG}, {wxT("JPE"), wxBITMAP_TYPE_JPEG},
        {wxT("PNG"), wxBITMAP_TYPE_PNG},   {wxT("PCX"), wxBITMAP_TYPE_PCX},
        {wxT("PNM"), wxBITMAP_TYPE_PNM},   {wxT("TIF"), wxBITMAP_TYPE_TIF},
        {wxT("TIFF"), wxBITMAP_TYPE_TIF},  {wxT("XPM"), wxBITMAP_TYPE_XPM},
    };
    for (const auto& Format : Formats)
        if (Extension == Format.Key)
            return Format.Type;
    return -1;
}

} // namespace WxUtils
} // namespace Vantor
