#include "FormatCheck.h"

#include <cstdint>
#include <cstring>

const char* FormatCheck::Refusal(wxBitmapType Type, wxInputStream& In)
{
    const char* pWhy = NULL;
    const wxFileOffset Start = In.TellI();
    if (Type == wxBITMAP_TYPE_GIF && GifHasEmptyFrame(In))
        pWhy = "It is damaged: one of its frames is 0 pixels wide or high.";
    else if (Type == wxBITMAP_TYPE_PNG && PngRunsPastTheEnd(In))
        pWhy = "It is damaged or cut short: it ends before the picture does.";
    In.SeekI(Start);
    return pWhy;
}

bool FormatCheck::SkipBytes(wxInputStream& In, size_t Count)
{
    return In.SeekI(wxFileOffset(Count), wxFromCurrent) != wxInvalidOffset;
}

// GIF data sub-blocks: a length byte and that many bytes, until a length of 0.
bool FormatCheck::SkipSubBlocks(wxInputStream& In)
{
    for (;;)
    {
        const int Length = In.GetC();
        if (Length == wxEOF)
            return false;
        if (Length == 0)
            return true;
        if (!SkipBytes(In, size_t(Length)))
            return false;
    }
}

// True at the first empty frame; false at the end of the frames, or where the file stops making
// sense (the toolkit's decoder then judges it).
bool FormatCheck::GifHasEmptyFrame(wxInputStream& In)
{
    unsigned char Header[13];
    if (!In.ReadAll(Header, sizeof Header) || std::memcmp(Header, "GIF", 3) != 0)
        return false;
    // As the toolkit's decoder tells: below version 89a only the first frame is decoded.
    const bool Animation = std::memcmp(Header + 3, "89a", 3) >= 0;
    if ((Header[10] & 0x80) && !SkipBytes(In, 3u << ((Header[10] & 7) + 1)))
        return false;
    for (;;)
    {
        const int Kind = In.GetC();
        if (Kind == 0x21) // an extension: its label, then its data
        {
            if (In.GetC() == wxEOF || !SkipSubBlocks(In))
                return false;
        }
        else if (Kind == 0x2C) // a frame
        {
            unsigned char Frame[9];
            if (!In.ReadAll(Frame, sizeof Frame))
                return false;
            const unsigned Width = Frame[4] | Frame[5] << 8, Height = Frame[6] | Frame[7] << 8;
            if (Width == 0 || Height == 0)
                return true;
            if (!Animation)
                return false;
            if ((Frame[8] & 0x80) && !SkipBytes(In, 3u << ((Frame[8] & 7) + 1)))
                return false;
            if (In.GetC() == wxEOF || !SkipSubBlocks(In))
                return false;
        }
        else // the trailer, the end of the file, or something the decoder will refuse
            return false;
    }
}

// True when a chunk before the closing one claims more bytes than the file has left. libpng
// fails on such a file in the end, for all it reads past the end (as zeros); only the chunk's
// length decides how long that takes.
bool FormatCheck::PngRunsPastTheEnd(wxInputStream& In)
{
    const wxFileOffset Length = In.GetLength();
    unsigned char Signature[8];
    if (Length == wxInvalidOffset || !In.ReadAll(Signature, sizeof Signature))
        return false;
    for (;;)
    {
        unsigned char Head[8];
        const wxFileOffset At = In.TellI();
        if (!In.ReadAll(Head, sizeof Head))
            return At < Length; // cut inside a chunk's head; at the end, libpng judges
        if (std::memcmp(Head + 4, "IEND", 4) == 0)
            return false;
        // The chunk's data and its checksum.
        const uint64_t Size =
            (uint64_t(Head[0]) << 24 | Head[1] << 16 | Head[2] << 8 | Head[3]) + 4;
        if (Size > uint64_t(Length - In.TellI()))
            return true;
        if (!SkipBytes(In, size_t(Size)))
            return false;
    }
}
