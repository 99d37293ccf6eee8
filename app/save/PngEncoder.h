#ifndef SKALVEX_PNGENCODER_H
#define SKALVEX_PNGENCODER_H

#include <functional>

#include <wx/image.h>
#include <wx/stream.h>

// Writes a picture as PNG with the same bytes as the toolkit's PNG handler, one row at a time
// under the caller's eye. The toolkit's handler, once started, deflates every row even when its
// stream has long failed or the user has given up: seconds for a large photo.
namespace PngEncoder
{
// Whether Write makes of this picture what the toolkit would: plain RGB pixels, with no alpha,
// mask, palette or option that changes the file.
bool Handles(const wxImage& Picture);

// Asked before each row; false stops the encoder at once.
typedef std::function<bool()> KeepGoing;

// True when the whole picture was written. libpng's complaints go to the toolkit's log as the
// toolkit's handler logs them.
bool Write(const wxImage& Picture, wxOutputStream& Out, const KeepGoing& Go);
} // namespace PngEncoder

#endif
