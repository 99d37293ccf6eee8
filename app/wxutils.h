#ifndef SKALVEX_WXUTILS_H
#define SKALVEX_WXUTILS_H

#include <wx/image.h>
#include <wx/string.h>

#include "Image.inline"
#include "SmartPtr.h"

// The only place where the toolkit's images and the library's images meet. Both store
// interleaved red-green-blue bytes, rows top first with no padding, so a transfer is one
// block copy.
namespace Vantor
{
namespace WxUtils
{
// Copies the colour bytes of pSrc into pDst, reallocating pDst when the sizes differ.
void wxImageToVantor(wxImage* pSrc, CPtr<Image<RGB8>> pDst);
// Copies pSrc into the colour bytes of pDst, resizing pDst first when the sizes differ.
// Throws the text "No data" when pDst has no pixel buffer.
void VantorToWxImage(CPtr<Image<RGB8>> pSrc, wxImage* pDst);

// A toolkit image of that size for a caller that writes every pixel at once: its pixels are
// left unset and, when large, in huge pages where the system gives them. An image without
// pixels when the size is not positive or the memory cannot be had.
wxImage UnfilledWxImage(int Width, int Height);

// A picture's size, 0 x 0 for an image without pixels.
int WidthOf(const wxImage& Img);
int HeightOf(const wxImage& Img);

// The toolkit's bitmap type for an upper-case file extension, or -1 when the program cannot
// save in that format.
int GetImageTypeFromExtension(const wxString& Extension);
} // namespace WxUtils
} // namespace Vantor

#endif
