/*
 * Encodes a plain RGB picture through libpng, row by row, so that the caller's Go callback can
 * stop the encode between rows. Write creates libpng's structures. Encode then sends the header,
 * the rows and the end through WriteBytes into the stream. A libpng error lands in Fail, which
 * jumps back to Encode's setjmp. Write frees the structures on every path and logs a single error
 * only when the result is Broken.
 */
#include "PngEncoder.h"

#include <csetjmp>

#include <png.h>

#include <wx/log.h>

namespace
{
// The I/O pointer that libpng hands back to every callback: where the bytes go and where Fail
// jumps to.
struct Output
{
    wxOutputStream* pStream;
    std::jmp_buf Failed;
};

extern "C" void WriteBytes(png_structp pPng, png_bytep pData, png_size_t Length)
{
    // Whether the stream took the bytes is left to the stream's own state, not checked here.
    static_cast<Output*>(png_get_io_ptr(pPng))->pStream->Write(pData, Length);
}

extern "C" void Warn(png_structp, png_const_charp pMessage)
{
    wxLogWarning(wxString::FromAscii(pMessage));
}

// The message is logged as a warning, and the longjmp makes Encode's setjmp return 1, so Encode
// returns Broken.
extern "C" void Fail(png_structp pPng, png_const_charp pMessage)
{
    Warn(pPng, pMessage);
    std::longjmp(static_cast<Output*>(png_get_io_ptr(pPng))->Failed, 1);
}

enum Outcome
{
    Done,
    Stopped,
    Broken
};

// Nothing here may need destroying: libpng leaves through longjmp when it fails. The calls and
// their order are the toolkit handler's for an RGB picture, so the file is byte for byte the
// same.
Outcome Encode(png_structp pPng, png_infop pInfo, Output& Out, const wxImage& Picture,
               const PngEncoder::KeepGoing& Go)
{
    // This must be set before the first libpng call that can fail.
    if (setjmp(Out.Failed))
        return Broken;
    png_set_write_fn(pPng, &Out, WriteBytes, NULL);
    png_set_packing(pPng);
    const int Width = Picture.GetWidth();
    const int Height = Picture.GetHeight();
    png_set_IHDR(pPng, pInfo, png_uint_32(Width), png_uint_32(Height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    // Marks all 8 bits of red, green and blue as significant, with no gray or alpha.
    png_color_8 Significant = {8, 8, 8, 0, 0};
    png_set_sBIT(pPng, pInfo, &Significant);
    png_write_info(pPng, pInfo);
    png_set_shift(pPng, &Significant);
    png_set_packing(pPng);
    const unsigned char* pRow = Picture.GetData();
    // A wxImage keeps its rows packed at three bytes per pixel, so a picture 640 wide has rows of
    // 1920 bytes.
    const size_t RowBytes = size_t(Width) * 3;
    for (int y = 0; y < Height; ++y, pRow += RowBytes)
    {
        // A stop leaves the file without its end, and yields Stopped rather than Broken, so no
        // error is logged.
        if (Go && !Go())
            return Stopped;
        png_write_row(pPng, pRow);
    }
    png_write_end(pPng, pInfo);
    return Done;
}
} // namespace

bool PngEncoder::Handles(const wxImage& Picture)
{
    // (The option names are made as strings where they are used.)
    const wxString Changing[] = {
        wxIMAGE_OPTION_PNG_FORMAT,
        wxIMAGE_OPTION_PNG_BITDEPTH,
        wxIMAGE_OPTION_PNG_FILTER,
        wxIMAGE_OPTION_PNG_COMPRESSION_LEVEL,
        wxIMAGE_OPTION_PNG_COMPRESSION_MEM_LEVEL,
        wxIMAGE_OPTION_PNG_COMPRESSION_STRATEGY,
        wxIMAGE_OPTION_PNG_COMPRESSION_BUFFER_SIZE,
        wxIMAGE_OPTION_RESOLUTION,
        wxIMAGE_OPTION_RESOLUTIONX,
        wxIMAGE_OPTION_RESOLUTIONY,
    };
    // Alpha, a mask, a palette or any of the options above would change the toolkit's output, so
    // such pictures are left to the toolkit.
    if (!Picture.IsOk() || Picture.HasAlpha() || Picture.HasMask())
        return false;
#if wxUSE_PALETTE
    if (Picture.HasPalette())
        return false;
#endif
    for (const wxString& Option : Changing)
        if (Picture.HasOption(Option))
            return false;
    return true;
}

bool PngEncoder::Write(const wxImage& Picture, wxOutputStream& Out, const KeepGoing& Go)
{
    png_structp pPng = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, Fail, Warn);
    png_infop pInfo = pPng != NULL ? png_create_info_struct(pPng) : NULL;
    Output Where = {&Out, {}};
    // A picture with no info structure counts as Broken.
    const Outcome Result = pInfo != NULL ? Encode(pPng, pInfo, Where, Picture, Go) : Broken;
    png_destroy_write_struct(&pPng, &pInfo);
    if (Result == Broken)
        wxLogError(wxT("Couldn't save PNG image."));
    // Only Done counts as success.
    return Result == Done;
}
