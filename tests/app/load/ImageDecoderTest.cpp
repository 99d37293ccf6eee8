// The decoder process: what it hands back must be exactly what the toolkit decodes here, its
// messages must arrive as the toolkit's, and a decoder that crashes, runs out of memory or
// never ends must cost one message, not the program.

#include <cstdio>
#include <fstream>
#include <string>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/mstream.h>
#include <wx/quantize.h>

#include "DamagedFiles.h"
#include "DecoderTestSupport.h"
#include "load/DecoderWire.h"
#include "load/ImageDecoder.h"
#include "PathBytes.h"
#include "ProcessMemory.h"
#include "WxTestSupport.h"

namespace
{
// Differs in every row and channel, with a few sharp edges.
wxImage Gradient(int Width, int Height)
{
    wxImage Img(Width, Height, false);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            Img.SetRGB(x, y, (x * 37) & 255, (y * 59) & 255, (x + y) % 3 ? 255 : 0);
    return Img;
}

void ExpectSamePicture(const wxImage& Got, const wxImage& Want)
{
    ASSERT_TRUE(Got.IsOk());
    ASSERT_EQ(Got.GetSize(), Want.GetSize());
    const size_t Pixels = size_t(Want.GetWidth()) * Want.GetHeight();
    EXPECT_EQ(memcmp(Got.GetData(), Want.GetData(), Pixels * 3), 0);
    ASSERT_EQ(Got.HasAlpha(), Want.HasAlpha());
    if (Want.HasAlpha())
    {
        EXPECT_EQ(memcmp(Got.GetAlpha(), Want.GetAlpha(), Pixels), 0);
    }
    ASSERT_EQ(Got.HasMask(), Want.HasMask());
    if (Want.HasMask())
    {
        EXPECT_EQ(Got.GetMaskRed(), Want.GetMaskRed());
        EXPECT_EQ(Got.GetMaskGreen(), Want.GetMaskGreen());
        EXPECT_EQ(Got.GetMaskBlue(), Want.GetMaskBlue());
    }
}

// Picture with an alpha channel that steps by Step from pixel to pixel.
wxImage WithAlpha(wxImage Picture, int Step)
{
    Picture.SetAlpha();
    const int Pixels = Picture.GetWidth() * Picture.GetHeight();
    for (int i = 0; i < Pixels; ++i)
        Picture.GetAlpha()[i] = static_cast<unsigned char>(i * Step);
    return Picture;
}

// The most a load's one message may hold: a headline, four lines of why, a blank line, 24 of the
// decoder's lines and one that counts those left out.
const size_t MostLines = 31;

bool Logged(const LogCapture& Log, const wxString& Text)
{
    for (const auto& e : Log.entries)
        if (e.message.Contains(Text))
            return true;
    return false;
}

wxString AllLogged(const LogCapture& Log)
{
    wxString All;
    for (const auto& e : Log.entries)
        All += wxString::Format(wxT("[%lu] %s\n"), e.level, e.message);
    return All;
}

class ImageDecoderTest : public ::testing::Test
{
protected:
    ImageDecoder decoder;
    TempDir dir;
};

TEST_F(ImageDecoderTest, HandsBackWhatTheToolkitDecodesHere)
{
    const wxImage Alpha = WithAlpha(Gradient(40, 30), 7);
    wxImage Masked;
    wxQuantize::Quantize(Gradient(33, 17), Masked, 64, NULL, wxQUANTIZE_FILL_DESTINATION_IMAGE);
    Masked.SetMaskColour(Masked.GetRed(0, 0), Masked.GetGreen(0, 0), Masked.GetBlue(0, 0));

    const struct
    {
        const char* Name;
        wxImage Picture;
        wxBitmapType Type;
    } Cases[] = {
        {"plain.png", Gradient(64, 48), wxBITMAP_TYPE_PNG},
        {"alpha.png", Alpha, wxBITMAP_TYPE_PNG},
        {"masked.gif", Masked, wxBITMAP_TYPE_GIF},
        {"plain.jpg", Gradient(61, 9), wxBITMAP_TYPE_JPEG},
        {"plain.bmp", Gradient(5, 3), wxBITMAP_TYPE_BMP},
        {"plain.pcx", Gradient(1, 1), wxBITMAP_TYPE_PCX},
        {"plain.xpm", Masked, wxBITMAP_TYPE_XPM},
        {"plain.pnm", Gradient(7, 5), wxBITMAP_TYPE_PNM},
        {"plain.tga", Gradient(6, 4), wxBITMAP_TYPE_TGA},
        // Named for another format: the handler is picked by the content.
        {"really-a-tiff.png", Gradient(300, 200), wxBITMAP_TYPE_TIFF},
    };
    for (const auto& c : Cases)
    {
        SCOPED_TRACE(c.Name);
        const wxString Path = dir.Path(wxString::FromAscii(c.Name));
        ASSERT_TRUE(c.Picture.SaveFile(Path, c.Type));
        wxImage Here;
        {
            LogCapture Quiet;
            ASSERT_TRUE(Here.LoadFile(Path, wxBITMAP_TYPE_ANY, -1));
        }
        wxImage There;
        LogCapture Log;
        ASSERT_TRUE(decoder.Decode(Path, There)) << AllLogged(Log);
        ExpectSamePicture(There, Here);
        EXPECT_EQ(Log.entries.size(), 0u) << AllLogged(Log);
    }
}

// Whatever went wrong and whatever the toolkit said before, a failed load ends in one error: the
// file's name, why, and the toolkit's messages bounded below it. The picture stays as it was.
TEST_F(ImageDecoderTest, AFailedLoadEndsInOneErrorThatNamesTheFileAndSaysWhy)
{
    const std::string Png = DamagedFiles::Encoded(Gradient(16, 16), wxBITMAP_TYPE_PNG);
    const struct
    {
        const char* Name;
        std::string Bytes;
        const wxChar* Why;
        const wxChar* Detail; // a line below it, or NULL
    } Cases[] = {
        {"text.png", "This is not a picture.\n",
         wxT("It is not a picture, or not one in a format that can be read."), NULL},
        {"missing.gif", "", wxT("It cannot be opened: No such file or directory."), NULL},
        {"cut.png", Png.substr(0, Png.size() / 2),
         wxT("It is damaged or cut short: it ends before the picture does."), NULL},
        // libpng would read on past the end for two gigabytes.
        {"lying-chunk.png", DamagedFiles::PngWithLyingChunk(Png, "tEXt", 0x7FFFFFF0),
         wxT("It is damaged or cut short: it ends before the picture does."), NULL},
        // The toolkit's decoder would never end.
        {"empty-frame.gif", DamagedFiles::GifWithFrame(4, 0, true),
         wxT("It is damaged: one of its frames is 0 pixels wide or high."), NULL},
        {"no-width.gif", DamagedFiles::GifWithFrame(0, 4, false),
         wxT("It is damaged: one of its frames is 0 pixels wide or high."), NULL},
        // 120 warnings, then the failure: the toolkit's last word is kept.
        {"unknown-tags.tif", DamagedFiles::TiffWithUnknownTags(120),
         wxT("It is damaged or cut short: it ends before the picture does."),
         wxT("TIFF: Error reading image.")},
    };
    for (const auto& c : Cases)
    {
        SCOPED_TRACE(c.Name);
        const wxString Path = dir.Path(wxString::FromAscii(c.Name));
        if (!c.Bytes.empty())
            DamagedFiles::Write(Path, c.Bytes);
        wxImage Picture = Gradient(3, 2);
        LogCapture Log;
        EXPECT_FALSE(decoder.Decode(Path, Picture));
        ASSERT_EQ(Log.entries.size(), 1u) << AllLogged(Log);
        EXPECT_EQ(Log.entries[0].level, wxLogLevel(wxLOG_Error));
        const wxString Said = DamagedFiles::Report(Log.entries[0].message);
        EXPECT_TRUE(Said.StartsWith(wxT("The file could not be read: ") + Path + wxT("\n") + c.Why))
            << Said;
        if (c.Detail != NULL)
        {
            EXPECT_TRUE(Said.Contains(wxString(wxT("\n")) + c.Detail)) << Said;
        }
        EXPECT_LE(DamagedFiles::Lines(Said).size(), MostLines) << Said;
        ExpectSamePicture(Picture, Gradient(3, 2));
    }
}

// A disk that fails under the file (here the decoder's own memory, which cannot be read at its
// start) is named as what failed, once, and never by a descriptor number.
TEST_F(ImageDecoderTest, AFileThatCannotBeReadSaysSoOnce)
{
    wxImage Picture = Gradient(3, 2);
    LogCapture Log;
    EXPECT_FALSE(decoder.Decode(wxT("/proc/self/mem"), Picture));
    ASSERT_EQ(Log.entries.size(), 1u) << AllLogged(Log);
    EXPECT_EQ(DamagedFiles::Report(Log.entries[0].message),
              wxT("The file could not be read: /proc/self/mem\n"
                  "Reading it failed: Input/output error."));
    ExpectSamePicture(Picture, Gradient(3, 2));
}

// A picture the toolkit decoded although the file ends early, or while it complained, comes with
// one warning that names the file, says it was loaded and what is wrong, and what fills a missing
// part is what the warning says.
TEST_F(ImageDecoderTest, APictureThatLoadsWithComplaintsComesWithOneWarning)
{
    const wxImage Whole = Gradient(64, 128);
    const std::string Jpeg = DamagedFiles::Encoded(Whole, wxBITMAP_TYPE_JPEG);
    const std::string Pnm = DamagedFiles::Encoded(Whole, wxBITMAP_TYPE_PNM);
    const std::string Tga = DamagedFiles::Tga(Whole);
    const std::string Gif = DamagedFiles::GifWithFrame(4, 4, false);
    const struct
    {
        const char* Name;
        const std::string& Complete;
        size_t Kept; // of its bytes
        const wxChar* Said;
        int Filled; // the grey level of the picture's last row, or -1
    } Cases[] = {
        {"cut.jpg", Jpeg, Jpeg.size() / 2,
         wxT("The file ends early: any part of the picture it lacks is grey."), 128},
        {"cut.pnm", Pnm, Pnm.size() / 2,
         wxT("The file ends early: any part of the picture it lacks is black."), 0},
        {"cut.tga", Tga, Tga.size() / 2,
         wxT("The file ends early: any part of the picture it lacks is black."), 0},
        // Without its closing byte: the toolkit complains, and the picture is whole.
        {"no-trailer.gif", Gif, Gif.size() - 1, wxT("GIF: data stream seems to be truncated."), -1},
    };
    for (const auto& c : Cases)
    {
        SCOPED_TRACE(c.Name);
        const wxString Path = dir.Path(wxString::FromAscii(c.Name));
        DamagedFiles::Write(Path, c.Complete.substr(0, c.Kept));
        wxImage Picture;
        LogCapture Log;
        ASSERT_TRUE(decoder.Decode(Path, Picture)) << AllLogged(Log);
        ASSERT_EQ(Log.entries.size(), 1u) << AllLogged(Log);
        EXPECT_EQ(Log.entries[0].level, wxLogLevel(wxLOG_Warning));
        const wxString Said = DamagedFiles::Report(Log.entries[0].message);
        EXPECT_TRUE(
            Said.StartsWith(wxT("The file was loaded, but with problems: ") + Path + wxT("\n")))
            << Said;
        EXPECT_TRUE(Said.Contains(wxString(wxT("\n")) + c.Said)) << Said;
        if (c.Filled >= 0)
        {
            ASSERT_EQ(Picture.GetSize(), Whole.GetSize());
            const unsigned char* pLast = Picture.GetData() + 3 * 64 * 127;
            for (int i = 0; i < 3 * 64; ++i)
                ASSERT_NEAR(pLast[i], c.Filled, 2) << i;
            // and the part the file holds is the picture's
            wxMemoryInputStream WholeFile(c.Complete.data(), c.Complete.size());
            wxImage Here(WholeFile);
            ASSERT_TRUE(Here.IsOk());
            EXPECT_EQ(memcmp(Picture.GetData(), Here.GetData(), 3 * 64 * 8), 0);
        }
    }
}

// Every file that crashes, hangs or exhausts one of the toolkit's decoders ends in a message
// (or, where the decoder survives its own fault, a picture), and this process goes on. Tighter
// limits than the program's keep the memory blow-ups and hangs short.
TEST_F(ImageDecoderTest, SurvivesEveryFileThatCrashesAToolkitDecoder)
{
    decoder.SetLimits({uint64_t(1) << 30, 10});
    wxArrayString Files;
    wxDir::GetAllFiles(wxT(SKALVEX_DECODER_CRASHES), &Files, wxEmptyString, wxDIR_FILES);
    Files.Sort();
    size_t Tried = 0, Refused = 0;
    for (const wxString& Path : Files)
    {
        if (Path.EndsWith(wxT(".md")))
            continue;
        SCOPED_TRACE(Path.utf8_str());
        ++Tried;
        wxImage Picture = Gradient(3, 2);
        LogCapture Log;
        if (decoder.Decode(Path, Picture))
        {
            EXPECT_TRUE(Picture.IsOk());
            continue;
        }
        ++Refused;
        EXPECT_GE(Log.CountAtLevel(wxLOG_Error), 1u) << AllLogged(Log);
        // Its frame count makes the decoder allocate until its limit stops it.
        if (Path.Contains(wxT("ani-billions-of-steps")))
        {
            EXPECT_TRUE(Logged(Log, wxT("needs more memory"))) << AllLogged(Log);
        }
        ExpectSamePicture(Picture, Gradient(3, 2));
    }
    EXPECT_GE(Tried, 3u);
    EXPECT_GE(Refused, Tried / 2) << "most of these files break their decoder";
}

TEST_F(ImageDecoderTest, ADecoderThatNeverEndsIsStoppedAtTheTimeLimit)
{
    const wxString Good = dir.Path(wxT("good.png"));
    ASSERT_TRUE(Gradient(8, 8).SaveFile(Good, wxBITMAP_TYPE_PNG));
    decoder.SetLimits({ImageDecoder::DefaultLimits().MemoryBytes, 1});
    wxImage Picture;
    {
        LyingDecoder Silent(decoder, "silent");
        LogCapture Log;
        EXPECT_FALSE(decoder.Decode(Good, Picture));
        EXPECT_TRUE(Logged(Log, wxT("The file could not be read: ") + Good)) << AllLogged(Log);
        EXPECT_TRUE(Logged(Log, wxT("took longer than 1 seconds"))) << AllLogged(Log);
        EXPECT_FALSE(Picture.IsOk());
    }
    // The next file is decoded by a fresh decoder.
    EXPECT_TRUE(decoder.Decode(Good, Picture));
}

TEST_F(ImageDecoderTest, APictureBeyondTheMemoryLimitIsRefusedWithAMessage)
{
    const wxString Big = dir.Path(wxT("big.png"));
    ASSERT_TRUE(Gradient(3000, 2000).SaveFile(Big, wxBITMAP_TYPE_PNG));
    decoder.SetLimits({8 << 20, 60});
    wxImage Picture;
    LogCapture Log;
    EXPECT_FALSE(decoder.Decode(Big, Picture));
    EXPECT_GE(Log.CountAtLevel(wxLOG_Error), 1u) << AllLogged(Log);
    EXPECT_FALSE(Picture.IsOk());

    decoder.SetLimits(ImageDecoder::DefaultLimits());
    EXPECT_TRUE(decoder.Decode(Big, Picture)) << AllLogged(Log);
    EXPECT_EQ(Picture.GetSize(), wxSize(3000, 2000));
}

TEST_F(ImageDecoderTest, AHelperPreparedAheadIsUsedOnceAndReplaced)
{
    const wxString Good = dir.Path(wxT("good.bmp"));
    ASSERT_TRUE(Gradient(9, 4).SaveFile(Good, wxBITMAP_TYPE_BMP));
    decoder.Prepare();
    decoder.Prepare(); // one waiting helper is enough
    for (int i = 0; i < 3; ++i)
    {
        wxImage Picture;
        EXPECT_TRUE(decoder.Decode(Good, Picture));
        EXPECT_EQ(Picture.GetSize(), wxSize(9, 4));
    }
}
// A PNG whose ancillary chunks all carry bad checksums makes the toolkit log one warning each:
// millions of them arrive as a few lines under a headline that says how many there were, and
// cost the program nothing.
TEST_F(ImageDecoderTest, AFloodOfMessagesArrivesAsAFewLinesWithTrueCounts)
{
    std::string Png = DamagedFiles::Encoded(Gradient(4, 4), wxBITMAP_TYPE_PNG);
    ASSERT_FALSE(Png.empty());
    // An empty tEXt chunk with a checksum of 0, 2 million times after the header chunk.
    const std::string BadChunk("\0\0\0\0tEXt\0\0\0\0", 12);
    std::string Flood;
    Flood.reserve(BadChunk.size() * 2000000);
    for (int i = 0; i < 2000000; ++i)
        Flood += BadChunk;
    Png.insert(8 + 25, Flood);
    const wxString Path = dir.Path(wxT("flood.png"));
    DamagedFiles::Write(Path, Png);
    Flood.clear();
    Flood.shrink_to_fit();

    const long Before = ResidentKiB();
    wxImage Picture;
    LogCapture Log;
    ASSERT_TRUE(decoder.Decode(Path, Picture)) << AllLogged(Log);
    ExpectSamePicture(Picture, Gradient(4, 4));
    ASSERT_EQ(Log.entries.size(), 1u) << AllLogged(Log);
    EXPECT_EQ(Log.entries[0].level, wxLogLevel(wxLOG_Warning))
        << "a picture that loads is no error";
    const wxString Said = DamagedFiles::Report(Log.entries[0].message);
    EXPECT_TRUE(Said.StartsWith(wxT("The file was loaded, but with problems: ") + Path)) << Said;
    EXPECT_TRUE(Said.Contains(wxT("\ntEXt: CRC error\n"))) << Said;
    // Every message counted once: the repeats and the lines add up to the headline's number.
    uint64_t Headline = 0;
    EXPECT_EQ(DamagedFiles::CountedMessages(Said, Headline), Headline) << Said;
    EXPECT_GE(Headline, 2000000u) << Said;
    EXPECT_LE(DamagedFiles::Lines(Said).size(), MostLines) << Said;
    EXPECT_LT(ResidentKiB() - Before, 100 * 1024);
}

// Hundreds of different messages: the first few and the last few (where the toolkit says why it
// gave up) are shown, those between counted.
TEST_F(ImageDecoderTest, ManyDifferentMessagesKeepTheFirstAndTheLast)
{
    const wxString Path = dir.Path(wxT("unknown-tags.tif"));
    DamagedFiles::Write(Path, DamagedFiles::TiffWithUnknownTags(300));
    wxImage Picture;
    LogCapture Log;
    EXPECT_FALSE(decoder.Decode(Path, Picture));
    ASSERT_EQ(Log.entries.size(), 1u) << AllLogged(Log);
    const wxString Said = DamagedFiles::Report(Log.entries[0].message);
    EXPECT_TRUE(Said.Contains(wxT("\nUnknown field with tag 60000 (0xea60) encountered"))) << Said;
    EXPECT_FALSE(Said.Contains(wxT("tag 60150 "))) << Said;
    EXPECT_TRUE(Said.EndsWith(wxT("\nTIFF: Error reading image."))) << Said;
    uint64_t Headline = 0;
    EXPECT_EQ(DamagedFiles::CountedMessages(Said, Headline), Headline) << Said;
    EXPECT_GT(Headline, 300u) << Said;
    EXPECT_LE(DamagedFiles::Lines(Said).size(), MostLines) << Said;
}

// A named pipe would keep the decoder waiting for a writer until the time limit, a device may
// act on being opened: anything but a regular file, once links are followed, is refused at once.
TEST_F(ImageDecoderTest, WhatIsNotAFileIsRefusedBeforeTheDecoderOpensIt)
{
    const wxString Fifo = dir.Path(wxT("pipe.png"));
    ASSERT_EQ(mkfifo(Fifo.fn_str(), 0600), 0);
    const wxString Folder = dir.Path(wxT("folder.png"));
    ASSERT_TRUE(wxMkdir(Folder));
    const wxString Socket = dir.Path(wxT("socket.png"));
    const int Listening = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un Address = {};
    Address.sun_family = AF_UNIX;
    strncpy(Address.sun_path, Socket.fn_str(), sizeof Address.sun_path - 1);
    ASSERT_EQ(bind(Listening, reinterpret_cast<sockaddr*>(&Address), sizeof Address), 0);
    const wxString Link = dir.Path(wxT("link-to-pipe.png"));
    ASSERT_EQ(symlink(Fifo.fn_str(), Link.fn_str()), 0);

    const struct
    {
        wxString Path;
        const wxChar* Why;
    } Cases[] = {
        {Fifo, wxT("It is a named pipe, not a file.")},
        {Link, wxT("It is a named pipe, not a file.")},
        {Folder, wxT("It is a folder, not a file.")},
        {Socket, wxT("It is a socket, not a file.")},
        {wxT("/dev/zero"), wxT("It is a device, not a file.")},
    };
    for (const auto& c : Cases)
    {
        SCOPED_TRACE(c.Path.utf8_str());
        wxImage Picture = Gradient(3, 2);
        LogCapture Log;
        EXPECT_FALSE(decoder.Decode(c.Path, Picture));
        ASSERT_EQ(Log.entries.size(), 1u) << AllLogged(Log);
        EXPECT_EQ(Log.entries[0].level, wxLogLevel(wxLOG_Error));
        EXPECT_TRUE(Log.entries[0].message.EndsWith(wxT("The file could not be read: ") + c.Path +
                                                    wxT("\n") + c.Why))
            << AllLogged(Log);
        ExpectSamePicture(Picture, Gradient(3, 2));
    }
    close(Listening);
}

// Names are bytes in no promised encoding: a Latin-1 name is opened by its bytes, under any
// locale, and named readably when it cannot be read.
TEST_F(ImageDecoderTest, NamesThatAreNotUtf8AreOpenedByTheirBytes)
{
    const std::string Folder(dir.Path(wxEmptyString).fn_str());
    const std::string Latin1 = Folder + "caf\xe9.png";
    const std::string Png = DamagedFiles::Encoded(Gradient(7, 5), wxBITMAP_TYPE_PNG);
    ASSERT_FALSE(Png.empty());
    std::ofstream(Latin1, std::ios::binary) << Png;

    wxImage Picture;
    {
        LogCapture Log;
        ASSERT_TRUE(decoder.Decode(PathBytes::FromBytes(Latin1), Picture)) << AllLogged(Log);
        ExpectSamePicture(Picture, Gradient(7, 5));
    }
    LogCapture Log;
    EXPECT_FALSE(decoder.Decode(PathBytes::FromBytes(Folder + "gon\xe9.png"), Picture));
    EXPECT_TRUE(Logged(Log, wxString::FromUTF8("gon\xc3\xa9.png"))) << AllLogged(Log);
    EXPECT_TRUE(Logged(Log, wxT("No such file or directory"))) << AllLogged(Log);
}

// A decoder that ends before it has said that it started is not a damaged file: the message
// says so, with the last line it wrote.
TEST_F(ImageDecoderTest, ADecoderThatCannotStartIsNotADamagedFile)
{
    const wxString Good = dir.Path(wxT("good.png"));
    ASSERT_TRUE(Gradient(8, 8).SaveFile(Good, wxBITMAP_TYPE_PNG));
    LyingDecoder NoStart(decoder, "no-start");
    for (int Attempt = 0; Attempt < 2; ++Attempt)
    {
        wxImage Picture;
        LogCapture Log;
        EXPECT_FALSE(decoder.Decode(Good, Picture));
        ASSERT_EQ(Log.entries.size(), 1u) << AllLogged(Log);
        EXPECT_TRUE(Logged(Log, wxT("The file could not be read: ") + Good)) << AllLogged(Log);
        EXPECT_TRUE(Logged(Log, wxT("could not start"))) << AllLogged(Log);
        EXPECT_TRUE(Logged(Log, wxT("\nskalvex-decode: error while loading shared libraries: "
                                    "libmissing.so.1: cannot open shared object file")))
            << AllLogged(Log);
        EXPECT_FALSE(Logged(Log, wxT("damaged"))) << AllLogged(Log);
        // The second time, the helper prepared ahead has already ended when the load begins.
        decoder.Prepare();
        wxMilliSleep(100);
    }
}

TEST_F(ImageDecoderTest, ACancelledLoadChangesNothingAndSaysNothing)
{
    const wxString Good = dir.Path(wxT("good.png"));
    ASSERT_TRUE(Gradient(8, 8).SaveFile(Good, wxBITMAP_TYPE_PNG));
    wxImage Picture = Gradient(3, 2);
    {
        // It has complained before the user gives up: that is not shown either.
        LyingDecoder Chatty(decoder, "complains-then-hangs");
        int Asked = 0;
        LogCapture Log;
        wxStopWatch Watch;
        EXPECT_FALSE(decoder.Decode(Good, Picture, [&] { return ++Asked < 6; }));
        EXPECT_LT(Watch.Time(), 5000) << "the decoder is not waited for";
        EXPECT_EQ(Asked, 6);
        EXPECT_EQ(Log.entries.size(), 0u) << AllLogged(Log);
        ExpectSamePicture(Picture, Gradient(3, 2));
    }
    EXPECT_TRUE(decoder.Decode(Good, Picture, [] { return true; }));
    ExpectSamePicture(Picture, Gradient(8, 8));
}

// A picture is copied out of the decoder a slice at a time, with a question to the waiter after
// each and a last one once the decoder has ended. A no to any of them ends the load there: the
// picture is untouched and nothing is said, not even the warnings the decoder passed on.
TEST_F(ImageDecoderTest, ALoadCancelledAtAnyQuestionChangesNothing)
{
    // With alpha: 9 slices of colour and 3 of alpha. A chunk with a wrong checksum makes the
    // toolkit warn.
    std::string Png = DamagedFiles::Encoded(WithAlpha(Gradient(64, 48), 5), wxBITMAP_TYPE_PNG);
    ASSERT_FALSE(Png.empty());
    Png.insert(8 + 25, std::string("\0\0\0\0tEXt\0\0\0\0", 12));
    const wxString Path = dir.Path(wxT("warns.png"));
    DamagedFiles::Write(Path, Png);
    wxImage Here;
    {
        LogCapture Quiet;
        ASSERT_TRUE(Here.LoadFile(Path, wxBITMAP_TYPE_ANY, -1));
    }

    decoder.SetSliceBytes(1024);
    int Cancelled = 0;
    for (int No = 1;; ++No)
    {
        SCOPED_TRACE(No);
        wxImage Picture = Gradient(3, 2);
        int Asked = 0;
        LogCapture Log;
        if (decoder.Decode(Path, Picture, [&] { return ++Asked < No; }))
        {
            ExpectSamePicture(Picture, Here);
            EXPECT_TRUE(Logged(Log, wxT("tEXt: CRC error"))) << AllLogged(Log);
            break;
        }
        EXPECT_EQ(Asked, No) << "asked on after a no";
        EXPECT_EQ(Log.entries.size(), 0u) << AllLogged(Log);
        ExpectSamePicture(Picture, Gradient(3, 2));
        ASSERT_LT(++Cancelled, 200);
    }
    EXPECT_GE(Cancelled, 9 + 3 + 1) << "not asked after every slice and once the decoder ended";
}

// The decoder may have been taken over by the file it decodes: whatever it sends, the program
// shows no more than an error, keeps no descriptor and no unbounded memory, takes no picture it
// cannot read safely, and goes on.
TEST_F(ImageDecoderTest, HoldsAgainstADecoderThatLies)
{
    const wxString Good = dir.Path(wxT("good.png"));
    ASSERT_TRUE(Gradient(8, 8).SaveFile(Good, wxBITMAP_TYPE_PNG));
    decoder.SetLimits({ImageDecoder::DefaultLimits().MemoryBytes, 10});
    const struct
    {
        const char* Lie;
        bool Loads;
        const wxChar* Said;
    } Cases[] = {
        {"fatal-level", false, wxT("a fatal error")},
        {"loaded-without-picture", false, wxT("It is damaged")},
        {"unsealed-memory-file", false, wxT("It is damaged")},
        {"descriptors-everywhere", true, NULL},
        {"endless-long-records", false, wxT("It is damaged")},
        {"endless-empty-records", false, wxT("It is damaged")},
        {"stderr-flood", false, wxT("took longer than")},
        {"many-lines", false, wxT("more lines left out")},
    };
    for (const auto& c : Cases)
    {
        SCOPED_TRACE(c.Lie);
        if (c.Lie == std::string("stderr-flood"))
            decoder.SetLimits({ImageDecoder::DefaultLimits().MemoryBytes, 2});
        const size_t Descriptors = OpenDescriptors();
        const long Resident = ResidentKiB();
        wxImage Picture = Gradient(3, 2);
        LogCapture Log;
        {
            LyingDecoder Liar(decoder, c.Lie);
            EXPECT_EQ(decoder.Decode(Good, Picture), c.Loads) << AllLogged(Log);
        }
        EXPECT_EQ(OpenDescriptors(), Descriptors);
        EXPECT_LT(ResidentKiB() - Resident, 50 * 1024);
        EXPECT_LE(Log.entries.size(), 1u);
        for (const LogCapture::Entry& e : Log.entries)
        {
            EXPECT_GE(e.level, wxLogLevel(wxLOG_Error)) << e.message;
            EXPECT_LE(DamagedFiles::Lines(e.message).size(), MostLines);
            EXPECT_LE(e.message.length(), MostLines * 310u);
        }
        if (c.Said != NULL)
        {
            EXPECT_TRUE(Logged(Log, c.Said)) << AllLogged(Log);
        }
        if (c.Loads)
        {
            ASSERT_EQ(Picture.GetSize(), wxSize(2, 2));
            EXPECT_EQ(Picture.GetData()[11], 12);
        }
        else
            ExpectSamePicture(Picture, Gradient(3, 2));
    }
    // And the real decoder takes over again.
    wxImage Picture;
    EXPECT_TRUE(decoder.Decode(Good, Picture));
}
} // namespace
