#ifndef SKALVEX_TESTS_DAMAGEDFILES_H
#define SKALVEX_TESTS_DAMAGEDFILES_H

// Small damaged pictures made byte by byte, of the kinds that mutated files from the wild take:
// files cut short, length fields that lie, frames of no size, directories full of unknown tags.
// And the reading of the one message a load ends in.

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include <wx/image.h>
#include <wx/mstream.h>
#include <wx/tokenzr.h>

namespace DamagedFiles
{
inline void Write(const wxString& Path, const std::string& Bytes)
{
    std::ofstream(Path.fn_str(), std::ios::binary) << Bytes;
}

inline std::string Encoded(const wxImage& Picture, wxBitmapType Type)
{
    wxMemoryOutputStream Out;
    if (!Picture.SaveFile(Out, Type))
        return std::string();
    std::string Bytes(Out.GetLength(), '\0');
    Out.CopyTo(&Bytes[0], Bytes.size());
    return Bytes;
}

inline std::string BigEndian32(uint32_t v)
{
    return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

inline std::string Little16(unsigned v)
{
    return std::string{char(v & 0xFF), char(v >> 8)};
}

inline std::string Little32(uint32_t v)
{
    return Little16(v & 0xFFFF) + Little16(v >> 16);
}

// The PNG with a chunk after its header chunk whose length claims Claimed bytes, with only a
// few of them there: libpng reads on past the end of the file until it has skipped them all.
inline std::string PngWithLyingChunk(const std::string& Png, const char* Type, uint32_t Claimed)
{
    std::string Bytes = Png;
    return Bytes.insert(8 + 25, BigEndian32(Claimed) + Type + "abc");
}

// A 4 x 4 GIF (version 89a: every frame is decoded) whose one frame is Width x Height, with 64
// pixels of data. Interlaced, a frame of height 0 keeps the toolkit's decoder looking for a row
// to write the next pixel into for ever.
inline std::string GifWithFrame(unsigned Width, unsigned Height, bool Interlaced)
{
    // Minimum code size 2: clear is 4, end is 5; a clear before every two pixels keeps every
    // code 3 bits wide.
    std::string Codes;
    uint32_t Bits = 0;
    int Count = 0;
    auto Put = [&](unsigned Code)
    {
        Bits |= Code << Count;
        Count += 3;
        while (Count >= 8)
        {
            Codes += char(Bits & 0xFF);
            Bits >>= 8;
            Count -= 8;
        }
    };
    for (int i = 0; i < 64; ++i)
    {
        if (i % 2 == 0)
            Put(4);
        Put(i % 2);
    }
    Put(5);
    if (Count > 0)
        Codes += char(Bits & 0xFF);
    std::string Gif = "GIF89a" + Little16(4) + Little16(4) + std::string("\x80\0\0", 3) +
                      std::string("\0\0\0\xff\xff\xff", 6);
    Gif += "\x2C" + Little16(0) + Little16(0) + Little16(Width) + Little16(Height) +
           char(Interlaced ? 0x40 : 0);
    Gif += char(2) + std::string(1, char(Codes.size())) + Codes + std::string(1, '\0');
    return Gif + ";";
}

// A little-endian 4 x 4 grey TIFF with Unknown tags libtiff has never heard of, each of which it
// warns about, and its one strip beyond the end of the file: the load fails after all of them.
inline std::string TiffWithUnknownTags(unsigned Unknown)
{
    struct Entry
    {
        unsigned Tag, Type;
        uint32_t Value;
    };
    std::vector<Entry> Entries = {{256, 3, 4}, {257, 3, 4}, {258, 3, 8},
                                  {259, 3, 1}, {262, 3, 1}, {273, 4, 1000000},
                                  {277, 3, 1}, {278, 3, 4}, {279, 4, 16}};
    for (unsigned i = 0; i < Unknown; ++i)
        Entries.push_back({60000 + i, 3, 1});
    std::string Tiff = "II" + Little16(42) + Little32(8) + Little16(unsigned(Entries.size()));
    for (const Entry& e : Entries)
        Tiff += Little16(e.Tag) + Little16(e.Type) + Little32(1) +
                (e.Type == 3 ? Little16(e.Value) + Little16(0) : Little32(e.Value));
    return Tiff + Little32(0);
}

// An uncompressed 24-bit TGA of the picture, rows from the top.
inline std::string Tga(const wxImage& Picture)
{
    std::string Tga = std::string("\0\0\x02", 3) + std::string(9, '\0') +
                      Little16(unsigned(Picture.GetWidth())) +
                      Little16(unsigned(Picture.GetHeight())) + "\x18\x20";
    for (int i = 0; i < Picture.GetWidth() * Picture.GetHeight(); ++i)
        Tga += std::string{char(Picture.GetData()[3 * i + 2]), char(Picture.GetData()[3 * i + 1]),
                           char(Picture.GetData()[3 * i])};
    return Tga;
}

// A logged report without the time and level the log puts before it.
inline wxString Report(const wxString& Logged)
{
    const int At = Logged.Find(wxT("The file "));
    return At == wxNOT_FOUND ? Logged : Logged.Mid(size_t(At));
}

// The lines of a report, the headline first.
inline wxArrayString Lines(const wxString& Report)
{
    return wxStringTokenize(Report, wxT("\n"), wxTOKEN_RET_EMPTY_ALL);
}

// What a report's lines add up to, repeats and the messages left out included; 0 when the report
// does not say how many messages there were. Returns the number it says in Said.
inline uint64_t CountedMessages(const wxString& Report, uint64_t& Said)
{
    Said = 0;
    uint64_t Counted = 0;
    auto Number = [](wxString Text)
    {
        Text.Replace(wxT(","), wxT(""));
        unsigned long long n = 0;
        Text.ToULongLong(&n);
        return uint64_t(n);
    };
    bool Details = false;
    for (const wxString& Line : Lines(Report))
    {
        wxString Rest;
        if (Line.StartsWith(wxT("Reading it gave "), &Rest))
        {
            Said = Number(Rest.BeforeFirst(wxT(' ')));
            Details = true;
        }
        else if (!Details || Line.empty())
            continue;
        else if (Line == wxT("The previous message repeated once."))
            Counted += 1;
        else if (Line.StartsWith(wxT("The previous message repeated "), &Rest))
            Counted += Number(Rest.BeforeFirst(wxT(' ')));
        else if (Line.StartsWith(wxT("("), &Rest) &&
                 Line.EndsWith(wxT(" more messages left out here)")))
            Counted += Number(Rest.BeforeFirst(wxT(' ')));
        else
            Counted += 1;
    }
    return Counted;
}
} // namespace DamagedFiles

#endif
