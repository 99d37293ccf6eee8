// The decoder turns a photo by its orientation tag, read from the same hostile file as the
// pixels: an intact tag counts wherever a valid file may put it, a broken or lying block leaves
// the picture as stored, and the alpha channel turns with the pixels.

#include <cstring>

#include "load/ImageDecoder.h"
#include "OrientationTestSupport.h"
#include "WxTestSupport.h"

using namespace OrientationTest;

namespace
{
// Differs in every row and column.
wxImage Gradient(int Width, int Height)
{
    wxImage Img(Width, Height, false);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            Img.SetRGB(x, y, x * 255 / Width, y * 255 / Height, (x + y) % 2 ? 200 : 50);
    return Img;
}

bool SamePixels(const wxImage& a, const wxImage& b)
{
    return a.IsOk() && b.IsOk() && a.GetSize() == b.GetSize() && a.HasAlpha() == b.HasAlpha() &&
           memcmp(a.GetData(), b.GetData(), size_t(a.GetWidth()) * a.GetHeight() * 3) == 0;
}

wxImage LoadHere(const wxString& Path)
{
    LogCapture Quiet;
    return wxImage(Path, wxBITMAP_TYPE_ANY);
}

class DecoderOrientationTest : public ::testing::Test
{
protected:
    ImageDecoder decoder;
    TempDir dir;
};

TEST_F(DecoderOrientationTest, TurnsByAnIntactExifTagAndLeavesBrokenBlocksAlone)
{
    const std::string Jpeg = JpegOf(Gradient(40, 24));
    const std::string Six = TaggedExifBlock(6, false);
    const std::string SixBigEndian = TaggedExifBlock(6, true);
    std::string Comments;
    for (int i = 0; i < 20000; ++i)
        Comments += Segment(0xFE, "");
    const auto TagOf = [](uint16_t Type, uint32_t Count, uint32_t Value) {
        return Ifd({{OrientationTag, Type, Count, Value}}, false);
    };
    const struct
    {
        const char* Name;
        std::string Before, After; // segments after the start, bytes after the end
        bool Turned;
    } Cases[] = {
        {"intact", Segment(0xE1, Six), "", true},
        {"big-endian, behind an XMP block and fill bytes",
         Segment(0xE1, std::string("http://ns.adobe.com/xap/1.0/\0<x/>", 33)) + "\xFF\xFF\xFF" +
             Segment(0xE1, SixBigEndian),
         "", true},
        {"behind 20,000 comments", Comments + Segment(0xE1, Six), "", true},
        {"stored as a LONG", Segment(0xE1, ExifBlock(TagOf(Long, 1, 6), false)), "", true},
        // The tag itself is intact: what follows it is not read.
        {"links that loop back",
         Segment(0xE1,
                 ExifBlock(Ifd({{OrientationTag, Short, 1, 6}, {0x8769, Long, 1, 8}}, false, 8),
                           false)),
         "", true},
        {"value 0", Segment(0xE1, ExifBlock(TagOf(Short, 1, 0), false)), "", false},
        {"value 9", Segment(0xE1, ExifBlock(TagOf(Short, 1, 9), false)), "", false},
        {"values outside the block", Segment(0xE1, ExifBlock(TagOf(Short, 2000, 6), false)), "",
         false},
        {"first directory outside the block",
         Segment(0xE1, ExifBlock(TagOf(Short, 1, 6), false, 60000)), "", false},
        {"entry cut off by the end of the block",
         Segment(0xE1, ExifBlock(TagOf(Short, 1, 6).substr(0, 9), false)), "", false},
        {"no TIFF header", Segment(0xE1, "Exif" + std::string(2, '\0') + Six.substr(8)), "", false},
        {"block cut short", Segment(0xE1, Six.substr(0, 10)), "", false},
        {"behind the picture data", "", Segment(0xE1, Six), false},
    };
    for (const auto& c : Cases)
    {
        SCOPED_TRACE(c.Name);
        const wxString Path = dir.Path(wxT("tagged.jpg"));
        WriteBytes(Path, AfterStart(Jpeg, c.Before) + c.After);
        const wxImage Stored = LoadHere(Path); // the toolkit reads no tag
        ASSERT_TRUE(Stored.IsOk());
        wxImage Picture;
        LogCapture Log;
        ASSERT_TRUE(decoder.Decode(Path, Picture));
        EXPECT_TRUE(SamePixels(Picture, c.Turned ? Stored.Rotate90(true) : Stored));
        EXPECT_EQ(Log.entries.size(), 0u);
    }
}

TEST_F(DecoderOrientationTest, TiffAlphaTurnsWithThePixelsAndAnInvalidTagTurnsNothing)
{
    // Opaque corners on a see-through gradient: libtiff hands back see-through colours
    // premultiplied, so only the opaque ones compare with ImageMagick's.
    wxImage Photo = CornerPhoto();
    Photo.SetAlpha();
    for (int y = 0; y < Photo.GetHeight(); ++y)
        for (int x = 0; x < Photo.GetWidth(); ++x)
            Photo.SetAlpha(x, y, Photo.GetRed(x, y) == 128 ? (x * 3 + y) % 255 : 255);
    const wxString Plain = dir.Path(wxT("alpha.png"));
    ASSERT_TRUE(Photo.SaveFile(Plain, wxBITMAP_TYPE_PNG));
    const wxString Tiff = dir.Path(wxT("alpha.tif")), Upright = dir.Path(wxT("upright.png"));
    ASSERT_TRUE(Magick({Utf8(Plain), "-endian", "LSB", "-orient", "RightTop", Utf8(Tiff)}));
    ASSERT_TRUE(Magick({Utf8(Tiff), "-auto-orient", Utf8(Upright)}));
    const wxImage Want(Upright, wxBITMAP_TYPE_PNG);
    ASSERT_TRUE(Want.HasAlpha());

    wxImage Picture;
    ASSERT_TRUE(decoder.Decode(Tiff, Picture));
    ASSERT_EQ(Picture.GetSize(), Want.GetSize());
    ASSERT_TRUE(Picture.HasAlpha());
    const size_t Pixels = size_t(Want.GetWidth()) * Want.GetHeight();
    EXPECT_EQ(memcmp(Picture.GetAlpha(), Want.GetAlpha(), Pixels), 0);
    size_t Opaque = 0;
    for (size_t i = 0; i < Pixels; ++i)
        if (Want.GetAlpha()[i] == 255)
        {
            ++Opaque;
            EXPECT_EQ(memcmp(Picture.GetData() + 3 * i, Want.GetData() + 3 * i, 3), 0) << i;
        }
    EXPECT_EQ(Opaque, 4u * 16 * 16);

    // libtiff refuses a value outside 1-8 and reads the file as stored; so does the decoder.
    std::string Bytes = ReadBytes(Tiff);
    const std::string Tag("\x12\x01\x03\x00\x01\x00\x00\x00\x06\x00", 10);
    const size_t At = Bytes.find(Tag);
    ASSERT_NE(At, std::string::npos);
    Bytes[At + 8] = 9;
    const wxString Invalid = dir.Path(wxT("invalid.tif"));
    WriteBytes(Invalid, Bytes);
    wxImage Here;
    std::vector<wxString> Complaints;
    {
        LogCapture Log;
        ASSERT_TRUE(Here.LoadFile(Invalid, wxBITMAP_TYPE_ANY));
        // Without the time and the level the log puts before them.
        for (const LogCapture::Entry& e : Log.entries)
            Complaints.push_back(e.message.AfterFirst(wxT(' ')).AfterFirst(wxT(' ')));
    }
    ASSERT_GE(Complaints.size(), 1u);
    LogCapture Log;
    ASSERT_TRUE(decoder.Decode(Invalid, Picture));
    EXPECT_TRUE(SamePixels(Picture, Here));
    // One warning that it was loaded, with the toolkit's complaints: reading the tag again adds
    // no second copy of them.
    ASSERT_EQ(Log.entries.size(), 1u);
    EXPECT_EQ(Log.entries[0].level, wxLogLevel(wxLOG_Warning));
    const wxString& Said = Log.entries[0].message;
    EXPECT_TRUE(Said.Contains(wxT("The file was loaded, but with problems: ") + Invalid)) << Said;
    for (const wxString& Complaint : Complaints)
    {
        const size_t First = Said.find(wxT("\n") + Complaint);
        EXPECT_NE(First, wxString::npos) << Complaint << "\n" << Said;
        EXPECT_EQ(First, Said.rfind(wxT("\n") + Complaint)) << Complaint << "\n" << Said;
    }
}
} // namespace
