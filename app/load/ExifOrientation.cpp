#include "ExifOrientation.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <libexif/exif-data.h>
#include <tiffio.h>

namespace
{
// Reads what there is of Count bytes at Offset, up to the end of the file.
size_t ReadUpTo(int Fd, uint64_t Offset, void* Out, size_t Count)
{
    unsigned char* p = static_cast<unsigned char*>(Out);
    size_t Done = 0;
    while (Done < Count && Offset + Done <= uint64_t(INT64_MAX) - Count)
    {
        const ssize_t Got = pread(Fd, p + Done, Count - Done, off_t(Offset + Done));
        if (Got < 0 && errno == EINTR)
            continue;
        if (Got <= 0)
            break;
        Done += size_t(Got);
    }
    return Done;
}

bool ReadAt(int Fd, uint64_t Offset, void* Out, size_t Count)
{
    return ReadUpTo(Fd, Offset, Out, Count) == Count;
}

// The JPEG segment headers, read a block at a time: a hostile file may hold millions of empty
// segments before the picture, and one system call each would cost more than decoding them did.
class SegmentReader
{
public:
    explicit SegmentReader(int Fd) : m_Fd(Fd), m_Start(0), m_Length(0), m_Block(64 * 1024) {}

    // Count bytes at Offset, or NULL where the file ends first.
    const unsigned char* At(uint64_t Offset, size_t Count)
    {
        if (Offset < m_Start || Offset + Count > m_Start + m_Length)
        {
            m_Start = Offset;
            m_Length = ReadUpTo(m_Fd, Offset, m_Block.data(), m_Block.size());
        }
        return Offset + Count <= m_Start + m_Length ? &m_Block[Offset - m_Start] : NULL;
    }

private:
    int m_Fd;
    uint64_t m_Start;
    size_t m_Length;
    std::vector<unsigned char> m_Block;
};

// Fills Dest, Width x Height pixels of Bytes bytes, with pixel First + x * StepX + y * StepY of
// Source at (x, y). In square tiles, so that a walk along the source's columns stays in cache.
template <int Bytes>
void Remap(const unsigned char* Source, unsigned char* Dest, int Width, int Height, ptrdiff_t First,
           ptrdiff_t StepX, ptrdiff_t StepY)
{
    const int Tile = 64;
    for (int y0 = 0; y0 < Height; y0 += Tile)
        for (int x0 = 0; x0 < Width; x0 += Tile)
        {
            const int y1 = std::min(y0 + Tile, Height), x1 = std::min(x0 + Tile, Width);
            for (int y = y0; y < y1; ++y)
            {
                unsigned char* d = Dest + (size_t(y) * size_t(Width) + size_t(x0)) * Bytes;
                ptrdiff_t s = First + x0 * StepX + y * StepY;
                for (int x = x0; x < x1; ++x, d += Bytes, s += StepX)
                    memcpy(d, Source + s * Bytes, Bytes);
            }
        }
}

// libtiff reads through these, so that the file offset stays where it was.
struct TiffSource
{
    int Fd;
    uint64_t Size;
    uint64_t Position;
};

tmsize_t TiffRead(thandle_t Handle, void* Out, tmsize_t Count)
{
    TiffSource* s = static_cast<TiffSource*>(Handle);
    if (Count < 0)
        return -1;
    const size_t Got = ReadUpTo(s->Fd, s->Position, Out, size_t(Count));
    s->Position += Got;
    return tmsize_t(Got);
}

tmsize_t TiffWrite(thandle_t, void*, tmsize_t)
{
    return -1;
}

toff_t TiffSeek(thandle_t Handle, toff_t Offset, int Whence)
{
    TiffSource* s = static_cast<TiffSource*>(Handle);
    if (Whence != SEEK_SET && Whence != SEEK_CUR && Whence != SEEK_END)
        return toff_t(-1);
    const uint64_t Base = Whence == SEEK_CUR ? s->Position : Whence == SEEK_END ? s->Size : 0;
    if (Offset > uint64_t(INT64_MAX) - Base)
        return toff_t(-1);
    s->Position = Base + Offset;
    return s->Position;
}

int TiffClose(thandle_t)
{
    return 0;
}

toff_t TiffSize(thandle_t Handle)
{
    return static_cast<TiffSource*>(Handle)->Size;
}

int TiffMap(thandle_t, void**, toff_t*)
{
    return 0;
}

void TiffUnmap(thandle_t, void*, toff_t) {}

// The toolkit has told the user about this file's faults already when it decoded it.
int TiffQuiet(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}
} // namespace

int ExifOrientation::Read(int Fd)
{
    unsigned char Magic[2];
    if (Fd < 0 || !ReadAt(Fd, 0, Magic, sizeof Magic))
        return 1;
    // The signatures by which the toolkit picks its JPEG and TIFF decoders.
    if (Magic[0] == 0xFF && Magic[1] == 0xD8)
        return ReadJpeg(Fd);
    if ((Magic[0] == 'I' && Magic[1] == 'I') || (Magic[0] == 'M' && Magic[1] == 'M'))
        return ReadTiff(Fd);
    return 1;
}

// The EXIF block is the first APP1 segment that starts "Exif\0\0". Segments are followed only
// up to the start of the picture data, each by its own length.
int ExifOrientation::ReadJpeg(int Fd)
{
    static const unsigned char ExifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};
    SegmentReader Segments(Fd);
    uint64_t At = 2; // after the start-of-image marker
    for (;;)
    {
        const unsigned char* p = Segments.At(At, 1);
        if (p == NULL || *p != 0xFF)
            return 1;
        // Any number of fill bytes may stand before a marker.
        do
        {
            p = Segments.At(++At, 1);
            if (p == NULL)
                return 1;
        } while (*p == 0xFF);
        const unsigned char Marker = *p;
        ++At;
        if (Marker == 0xD8 || Marker == 0xD9 || Marker == 0xDA || Marker == 0x00)
            return 1; // the picture data, the end, or no JPEG at all
        if (Marker == 0x01 || (Marker >= 0xD0 && Marker <= 0xD7))
            continue; // markers without a length
        p = Segments.At(At, 2);
        if (p == NULL)
            return 1;
        const size_t Length = size_t(p[0]) << 8 | p[1]; // counts its own two bytes
        if (Length < 2)
            return 1;
        if (Marker == 0xE1 && Length - 2 >= sizeof ExifHeader)
        {
            p = Segments.At(At + 2, sizeof ExifHeader);
            if (p != NULL && memcmp(p, ExifHeader, sizeof ExifHeader) == 0)
            {
                std::vector<unsigned char> Block(Length - 2);
                if (!ReadAt(Fd, At + 2, Block.data(), Block.size()))
                    return 1;
                return FromExifBlock(Block.data(), Block.size());
            }
        }
        At += Length;
    }
}

int ExifOrientation::FromExifBlock(const unsigned char* Data, size_t Size)
{
    ExifData* Exif = exif_data_new();
    if (Exif == NULL)
        return 1;
    // Read as written: libexif would otherwise mend the block as it loads it.
    exif_data_unset_option(Exif, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_load_data(Exif, Data, unsigned(Size));
    // A SHORT by the standard; some writers store a LONG, which viewers accept as well.
    uint32_t Value = 0;
    const ExifEntry* e = exif_content_get_entry(Exif->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
    const ExifByteOrder Order = exif_data_get_byte_order(Exif);
    if (e != NULL && e->components >= 1 && e->data != NULL)
    {
        if (e->format == EXIF_FORMAT_SHORT && e->size >= 2)
            Value = exif_get_short(e->data, Order);
        else if (e->format == EXIF_FORMAT_LONG && e->size >= 4)
            Value = exif_get_long(e->data, Order);
    }
    exif_data_unref(Exif);
    return Value >= 1 && Value <= 8 ? int(Value) : 1;
}

// The toolkit decodes every TIFF through libtiff's RGBA reader, which follows the Orientation
// tag only as far as mirroring: 5 to 8 come out as 1 to 4, rows and columns never swapped. What
// it leaves undone is a swap across one diagonal or the other. The tag is read with the same
// library, so both agree on its value (libtiff takes an invalid one for 1).
int ExifOrientation::ReadTiff(int Fd)
{
    static const int Rest[9] = {1, 1, 1, 1, 1, 5, 7, 5, 7};
    struct stat Info;
    if (fstat(Fd, &Info) != 0 || !S_ISREG(Info.st_mode))
        return 1;
    TiffSource Source = {Fd, uint64_t(Info.st_size), 0};
    TIFFOpenOptions* Options = TIFFOpenOptionsAlloc();
    if (Options == NULL)
        return 1;
    TIFFOpenOptionsSetErrorHandlerExtR(Options, TiffQuiet, NULL);
    TIFFOpenOptionsSetWarningHandlerExtR(Options, TiffQuiet, NULL);
    // The first directory, as the toolkit reads it; "D": the strips' places are not needed.
    TIFF* Tiff = TIFFClientOpenExt("", "rD", &Source, TiffRead, TiffWrite, TiffSeek, TiffClose,
                                   TiffSize, TiffMap, TiffUnmap, Options);
    TIFFOpenOptionsFree(Options);
    if (Tiff == NULL)
        return 1;
    uint16_t Tag = 1;
    if (TIFFGetFieldDefaulted(Tiff, TIFFTAG_ORIENTATION, &Tag) != 1 || Tag < 1 || Tag > 8)
        Tag = 1;
    TIFFClose(Tiff);
    return Rest[Tag];
}

bool ExifOrientation::Apply(wxImage& Picture, int Orientation)
{
    // How the upright picture walks the stored one: along the stored columns (Swap), right to
    // left (ReverseX), bottom to top (ReverseY).
    static const struct
    {
        bool Swap, ReverseX, ReverseY;
    } Turns[9] = {{},
                  {false, false, false},
                  {false, true, false},
                  {false, true, true},
                  {false, false, true},
                  {true, false, false},
                  {true, false, true},
                  {true, true, true},
                  {true, true, false}};
    if (Orientation < 2 || Orientation > 8 || !Picture.IsOk())
        return true;
    const auto& Turn = Turns[Orientation];
    const int Width = Picture.GetWidth(), Height = Picture.GetHeight();
    const size_t Pixels = size_t(Width) * size_t(Height);
    const ptrdiff_t AlongX = Turn.ReverseX ? -1 : 1, AlongY = Turn.ReverseY ? -Width : Width;
    const ptrdiff_t First =
        (Turn.ReverseX ? Width - 1 : 0) + (Turn.ReverseY ? ptrdiff_t(Height - 1) * Width : 0);
    const int NewWidth = Turn.Swap ? Height : Width, NewHeight = Turn.Swap ? Width : Height;
    const ptrdiff_t StepX = Turn.Swap ? AlongY : AlongX, StepY = Turn.Swap ? AlongX : AlongY;

    // Allocated here, so that a failure is an answer rather than the toolkit's assertion.
    unsigned char* Data = static_cast<unsigned char*>(malloc(Pixels * 3));
    unsigned char* Alpha = Picture.HasAlpha() ? static_cast<unsigned char*>(malloc(Pixels)) : NULL;
    if (Data == NULL || (Picture.HasAlpha() && Alpha == NULL))
    {
        free(Data);
        free(Alpha);
        return false;
    }
    Remap<3>(Picture.GetData(), Data, NewWidth, NewHeight, First, StepX, StepY);
    wxImage Turned(NewWidth, NewHeight, Data, false);
    if (Alpha != NULL)
    {
        Remap<1>(Picture.GetAlpha(), Alpha, NewWidth, NewHeight, First, StepX, StepY);
        Turned.SetAlpha(Alpha, false);
    }
    if (Picture.HasMask())
        Turned.SetMaskColour(Picture.GetMaskRed(), Picture.GetMaskGreen(), Picture.GetMaskBlue());
    Picture = Turned;
    return true;
}
