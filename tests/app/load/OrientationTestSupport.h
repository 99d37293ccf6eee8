#ifndef SKALVEX_TESTS_ORIENTATIONTESTSUPPORT_H
#define SKALVEX_TESTS_ORIENTATIONTESTSUPPORT_H

// Photos that carry an orientation tag, made at test time: EXIF blocks written byte by byte into
// JPEG files the toolkit wrote, TIFF files written by ImageMagick, whose -auto-orient also says
// how a viewer shows them.

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>

#include <wx/image.h>
#include <wx/mstream.h>

extern char** environ;

namespace OrientationTest
{
// The names ImageMagick's -orient gives the tag's values 1 to 8.
inline const char* MagickName(int Orientation)
{
    static const char* const Names[] = {"TopLeft", "TopRight", "BottomRight", "BottomLeft",
                                        "LeftTop", "RightTop", "RightBottom", "LeftBottom"};
    return Names[Orientation - 1];
}

// Runs ImageMagick's convert with these arguments (no shell); true when it succeeded.
inline bool Magick(std::initializer_list<std::string> Args)
{
    std::vector<std::string> Words = {"/usr/bin/convert-im6.q16"};
    Words.insert(Words.end(), Args);
    std::vector<char*> Argv;
    for (std::string& w : Words)
        Argv.push_back(&w[0]);
    Argv.push_back(NULL);
    pid_t Pid;
    if (posix_spawn(&Pid, Argv[0], NULL, NULL, Argv.data(), environ) != 0)
        return false;
    int Status = 0;
    while (waitpid(Pid, &Status, 0) < 0)
        if (errno != EINTR)
            return false;
    return WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
}

inline std::string Utf8(const wxString& Path)
{
    return std::string(Path.utf8_str());
}

inline void WriteBytes(const wxString& Path, const std::string& Bytes)
{
    std::ofstream(Utf8(Path), std::ios::binary) << Bytes;
}

inline std::string ReadBytes(const wxString& Path)
{
    std::ifstream In(Utf8(Path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

// 80 x 48 (whole JPEG blocks) of grey with a differently coloured 16 x 16 square in each
// corner, so that every orientation gives another picture.
inline wxImage CornerPhoto()
{
    const int Width = 80, Height = 48, Square = 16;
    wxImage Photo(Width, Height, false);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
        {
            const bool Left = x < Square, Right = x >= Width - Square;
            const bool Top = y < Square, Bottom = y >= Height - Square;
            unsigned char r = 128, g = 128, b = 128;
            if (Top && Left)
                r = 255, g = 0, b = 0;
            else if (Top && Right)
                r = 0, g = 255, b = 0;
            else if (Bottom && Left)
                r = 0, g = 0, b = 255;
            else if (Bottom && Right)
                r = 255, g = 255, b = 0;
            Photo.SetRGB(x, y, r, g, b);
        }
    return Photo;
}

inline std::string JpegOf(wxImage Picture)
{
    Picture.SetOption(wxIMAGE_OPTION_QUALITY, 95);
    wxMemoryOutputStream Out;
    Picture.SaveFile(Out, wxBITMAP_TYPE_JPEG);
    std::string Bytes(Out.GetSize(), '\0');
    Out.CopyTo(&Bytes[0], Bytes.size());
    return Bytes;
}

inline std::string Number(uint32_t Value, int Bytes, bool BigEndian)
{
    std::string s;
    for (int i = 0; i < Bytes; ++i)
        s += char(BigEndian ? Value >> (8 * (Bytes - 1 - i)) : Value >> (8 * i));
    return s;
}

struct Entry
{
    uint16_t Tag, Type; // 3 SHORT, 4 LONG
    uint32_t Count, Value;
};

const uint16_t OrientationTag = 0x0112, Short = 3, Long = 4;

// A directory as written: the entry count (Count when given, else the real one), the entries,
// the next directory's offset.
inline std::string Ifd(const std::vector<Entry>& Entries, bool BigEndian, uint32_t Next = 0,
                       int Count = -1)
{
    std::string s = Number(Count >= 0 ? uint32_t(Count) : uint32_t(Entries.size()), 2, BigEndian);
    for (const Entry& e : Entries)
    {
        s += Number(e.Tag, 2, BigEndian) + Number(e.Type, 2, BigEndian) +
             Number(e.Count, 4, BigEndian);
        // A single SHORT sits at the start of the value field.
        s += e.Type == Short && e.Count == 1 ? Number(e.Value, 2, BigEndian) + std::string(2, '\0')
                                             : Number(e.Value, 4, BigEndian);
    }
    return s + Number(Next, 4, BigEndian);
}

// An APP1 payload: the EXIF header, a TIFF header that places the first directory at
// Ifd0Offset, then Body (the directory at 8 where the header says so).
inline std::string ExifBlock(const std::string& Body, bool BigEndian, uint32_t Ifd0Offset = 8)
{
    return std::string("Exif\0\0", 6) + (BigEndian ? "MM" : "II") + Number(42, 2, BigEndian) +
           Number(Ifd0Offset, 4, BigEndian) + Body;
}

inline std::string TaggedExifBlock(int Orientation, bool BigEndian)
{
    return ExifBlock(Ifd({{OrientationTag, Short, 1, uint32_t(Orientation)}}, BigEndian),
                     BigEndian);
}

inline std::string Segment(unsigned char Marker, const std::string& Payload)
{
    return std::string(1, char(0xFF)) + char(Marker) +
           Number(uint32_t(Payload.size() + 2), 2, true) + Payload;
}

// Segments placed right after the JPEG's start-of-image marker, where cameras put their EXIF.
inline std::string AfterStart(const std::string& Jpeg, const std::string& Segments)
{
    return Jpeg.substr(0, 2) + Segments + Jpeg.substr(2);
}
} // namespace OrientationTest

#endif
