#ifndef SKALVEX_FORMATCHECK_H
#define SKALVEX_FORMATCHECK_H

#include <wx/image.h>
#include <wx/stream.h>

// Finds, before the toolkit's decoder does, damage on which that decoder would spend minutes:
// the GIF decoder never ends on an interlaced frame of height 0 (and writes outside a frame of
// width 0), and libpng skips a chunk that claims gigabytes by reading on past the end of the
// file, a kilobyte at a time. Part of the decoder process only: it reads the hostile file.
class FormatCheck
{
public:
    // Why the toolkit's decoder for Type is not to be given this file, or NULL. Reads from the
    // stream's position and goes back to it.
    static const char* Refusal(wxBitmapType Type, wxInputStream& In);

private:
    static bool GifHasEmptyFrame(wxInputStream& In);
    static bool PngRunsPastTheEnd(wxInputStream& In);
    static bool SkipBytes(wxInputStream& In, size_t Count);
    static bool SkipSubBlocks(wxInputStream& In);
};

#endif
