// The decoder process: what it hands back must be exactly what the toolkit decodes here, its
// messages must arrive as the toolkit's, and a decoder that crashes, runs out of memory or
// never ends must cost one message, not the program.

#include <cstdio>
#include <fstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/quantize.h>

#include "ImageDecoder.h"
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
    wxImage Alpha = Gradient(40, 30);
    Alpha.SetAlpha();
    for (int i = 0; i < 40 * 30; ++i)
        Alpha.GetAlpha()[i] = static_cast<unsigned char>(i * 7);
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

TEST_F(ImageDecoderTest, PassesOnTheToolkitsMessagesAndLeavesThePictureAlone)
{
    const wxString Text = dir.Path(wxT("text.png"));
    std::ofstream(Text.fn_str()) << "This is not a picture.\n";
    const struct
    {
        wxString Path;
        const wxChar* Message;
    } Cases[] = {
        {Text, wxT("Unknown image data format.")},
        {dir.Path(wxT("missing.gif")), wxT("No such file or directory")},
    };
    for (const auto& c : Cases)
    {
        SCOPED_TRACE(c.Path.utf8_str());
        wxImage Picture = Gradient(3, 2);
        LogCapture Log;
        EXPECT_FALSE(decoder.Decode(c.Path, Picture));
        EXPECT_TRUE(Logged(Log, c.Message)) << AllLogged(Log);
        EXPECT_GE(Log.CountAtLevel(wxLOG_Error), 1u);
        // Only the toolkit speaks: the decoder itself ended normally.
        EXPECT_FALSE(Logged(Log, wxT("could not be read"))) << AllLogged(Log);
        ExpectSamePicture(Picture, Gradient(3, 2));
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
        ExpectSamePicture(Picture, Gradient(3, 2));
    }
    EXPECT_GE(Tried, 3u);
    EXPECT_GE(Refused, Tried / 2) << "most of these files break their decoder";
}

TEST_F(ImageDecoderTest, ADecoderThatNeverEndsIsStoppedAtTheTimeLimit)
{
    // Opening a named pipe with no writer blocks for ever, in any decoder.
    const wxString Fifo = dir.Path(wxT("endless.png"));
    ASSERT_EQ(mkfifo(Fifo.fn_str(), 0600), 0);
    decoder.SetLimits({ImageDecoder::DefaultLimits().MemoryBytes, 1});
    wxImage Picture;
    LogCapture Log;
    EXPECT_FALSE(decoder.Decode(Fifo, Picture));
    EXPECT_TRUE(Logged(Log, wxT("The file could not be read: ") + Fifo)) << AllLogged(Log);
    EXPECT_TRUE(Logged(Log, wxT("took longer than 1 seconds"))) << AllLogged(Log);
    EXPECT_FALSE(Picture.IsOk());

    // The next file is decoded by a fresh decoder.
    decoder.SetLimits(ImageDecoder::DefaultLimits());
    const wxString Good = dir.Path(wxT("good.png"));
    ASSERT_TRUE(Gradient(8, 8).SaveFile(Good, wxBITMAP_TYPE_PNG));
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
} // namespace
