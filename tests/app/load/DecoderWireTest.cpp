// The records between the program and its decoder process, both ends in this process: the
// decoder's side runs on a thread, the program's side reads as the program does.

#include <functional>
#include <thread>

#include <sys/socket.h>
#include <unistd.h>

#include "load/DecoderWire.h"
#include "WxTestSupport.h"

namespace
{
wxImage Picture(int Width, int Height, bool Alpha, bool Mask)
{
    wxImage Img(Width, Height, false);
    for (int i = 0; i < Width * Height * 3; ++i)
        Img.GetData()[i] = static_cast<unsigned char>(i * 31 + 7);
    if (Alpha)
    {
        Img.SetAlpha();
        for (int i = 0; i < Width * Height; ++i)
            Img.GetAlpha()[i] = static_cast<unsigned char>(255 - i);
    }
    if (Mask)
        Img.SetMaskColour(1, 2, 3);
    return Img;
}

struct Channel
{
    int Program, Decoder;
    Channel()
    {
        int Fds[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, Fds), 0);
        Program = Fds[0];
        Decoder = Fds[1];
    }
    ~Channel()
    {
        close(Program);
        close(Decoder);
    }
};

DecoderWire::ReadResult Exchange(const wxImage& Sent, pid_t Reader, uint64_t MaxBytes,
                                 DecoderWire::Reply& Got,
                                 uint64_t SliceBytes = DecoderWire::DefaultSliceBytes,
                                 const std::function<bool()>& KeepWaiting = {})
{
    Channel c;
    std::thread Decoder(
        [&]
        {
            DecoderWire::WriteReady(c.Decoder);
            DecoderWire::WriteLog(c.Decoder, wxLOG_Warning, wxT("first \u00e9"));
            if (DecoderWire::WritePicture(c.Decoder, Sent))
                DecoderWire::WriteEnd(c.Decoder, true);
            shutdown(c.Decoder, SHUT_WR);
        });
    const DecoderWire::ReadResult r = DecoderWire::ReadReply(
        {c.Program, Reader, DecoderWire::NowMs() + 10000, MaxBytes, KeepWaiting, SliceBytes}, Got);
    shutdown(c.Program, SHUT_RDWR); // a decoder still waiting for an answer gives up
    Decoder.join();
    return r;
}

// The pixels come straight out of the decoder's memory, or through shared memory when the
// program may not read it (here: a process id that is not the writer's); in one piece, or in
// slices that end anywhere in a row or a pixel with a question to the one who waits after each.
TEST(DecoderWireTest, APictureArrivesWholeByEitherRoad)
{
    const struct
    {
        const char* Road;
        pid_t Reader;
        uint64_t Slice;
    } Roads[] = {{"direct", getpid(), DecoderWire::DefaultSliceBytes},
                 {"shared", 0, DecoderWire::DefaultSliceBytes},
                 {"direct in slices", getpid(), 1000},
                 {"shared in slices", 0, 1000}};
    const struct
    {
        int Width, Height;
        bool Alpha, Mask;
    } Shapes[] = {
        {1, 1, false, false}, {37, 5, true, false}, {3, 200, false, true}, {640, 480, true, true}};
    for (const auto& Road : Roads)
        for (const auto& Shape : Shapes)
        {
            SCOPED_TRACE(std::string(Road.Road) + " " + std::to_string(Shape.Width) + "x" +
                         std::to_string(Shape.Height));
            const wxImage Sent = Picture(Shape.Width, Shape.Height, Shape.Alpha, Shape.Mask);
            const size_t Pixels = size_t(Shape.Width) * Shape.Height;
            const uint64_t Slices = (Pixels * 3 + Road.Slice - 1) / Road.Slice +
                                    (Shape.Alpha ? (Pixels + Road.Slice - 1) / Road.Slice : 0);
            uint64_t Asked = 0;
            DecoderWire::Reply Got;
            ASSERT_EQ(Exchange(Sent, Road.Reader, UINT64_MAX, Got, Road.Slice,
                               [&]
                               {
                                   ++Asked;
                                   return true;
                               }),
                      DecoderWire::Complete);
            EXPECT_GE(Asked, Slices);
            EXPECT_TRUE(Got.Loaded);
            ASSERT_EQ(Got.Log.size(), 1u);
            EXPECT_EQ(Got.Log[0].Level, wxLogLevel(wxLOG_Warning));
            EXPECT_EQ(Got.Log[0].Text, wxT("first \u00e9"));
            ASSERT_TRUE(Got.Picture.IsOk());
            ASSERT_EQ(Got.Picture.GetSize(), Sent.GetSize());
            EXPECT_EQ(memcmp(Got.Picture.GetData(), Sent.GetData(), Pixels * 3), 0);
            ASSERT_EQ(Got.Picture.HasAlpha(), Shape.Alpha);
            if (Shape.Alpha)
            {
                EXPECT_EQ(memcmp(Got.Picture.GetAlpha(), Sent.GetAlpha(), Pixels), 0);
            }
            ASSERT_EQ(Got.Picture.HasMask(), Shape.Mask);
            if (Shape.Mask)
            {
                EXPECT_EQ(Got.Picture.GetMaskRed(), 1);
                EXPECT_EQ(Got.Picture.GetMaskGreen(), 2);
                EXPECT_EQ(Got.Picture.GetMaskBlue(), 3);
            }
        }
}

// A no while the pixels are copied ends the reading at once, with no picture, by either road.
TEST(DecoderWireTest, TheOneWhoWaitsCanGiveUpWhileThePixelsAreCopied)
{
    for (const pid_t Reader : {getpid(), pid_t(0)})
    {
        SCOPED_TRACE(Reader ? "direct" : "shared");
        int Asked = 0;
        DecoderWire::Reply Got;
        EXPECT_EQ(Exchange(Picture(100, 100, true, false), Reader, UINT64_MAX, Got, 1000,
                           [&] { return ++Asked < 5; }),
                  DecoderWire::Cancelled);
        EXPECT_EQ(Asked, 5);
        EXPECT_FALSE(Got.Picture.IsOk());
    }
}

// The decoder could not have held a picture beyond its memory limit: such a record is refused
// before anything is allocated for it.
TEST(DecoderWireTest, APictureBeyondTheLimitIsRefused)
{
    DecoderWire::Reply Got;
    EXPECT_EQ(Exchange(Picture(100, 100, true, false), getpid(), 100 * 100 * 4 - 1, Got),
              DecoderWire::Malformed);
    EXPECT_FALSE(Got.Picture.IsOk());
}

// Read what arrives until the decoder ends or the deadline passes, with nothing more to go on.
DecoderWire::ReadResult ReadFor(const Channel& c, int64_t Milliseconds, DecoderWire::Reply& Got)
{
    return DecoderWire::ReadReply(
        {c.Program, getpid(), DecoderWire::NowMs() + Milliseconds, UINT64_MAX}, Got);
}

TEST(DecoderWireTest, ADecoderThatEndsEarlyOrSaysNothingIsToldApart)
{
    {
        Channel c;
        shutdown(c.Decoder, SHUT_WR);
        DecoderWire::Reply Got;
        EXPECT_EQ(ReadFor(c, 5000, Got), DecoderWire::NotStarted);
    }
    {
        Channel c;
        DecoderWire::WriteReady(c.Decoder);
        DecoderWire::WriteLog(c.Decoder, wxLOG_Error, wxT("half"));
        shutdown(c.Decoder, SHUT_WR);
        DecoderWire::Reply Got;
        EXPECT_EQ(ReadFor(c, 5000, Got), DecoderWire::Ended);
        EXPECT_EQ(Got.Log.size(), 1u) << "what arrived before the end is kept";
    }
    {
        Channel c;
        DecoderWire::Reply Got;
        const int64_t Start = DecoderWire::NowMs();
        EXPECT_EQ(ReadFor(c, 300, Got), DecoderWire::TimedOut);
        EXPECT_GE(DecoderWire::NowMs() - Start, 300);
    }
    for (const char* Bytes : {"?", "R?"})
    {
        SCOPED_TRACE(Bytes);
        Channel c;
        ASSERT_EQ(write(c.Decoder, Bytes, strlen(Bytes)), ssize_t(strlen(Bytes)));
        DecoderWire::Reply Got;
        EXPECT_EQ(ReadFor(c, 5000, Got), DecoderWire::Malformed);
    }
}

// The decoder's closing words come with its answer, cut (between characters) to what the
// program takes; a record that claims more is no decoder of ours.
TEST(DecoderWireTest, TheClosingWordsComeWithTheAnswer)
{
    const wxString Long = wxString(wxT('x'), DecoderWire::MaxLogText - 1) + wxT("\u00e9");
    const struct
    {
        wxString Sent, Got;
    } Cases[] = {
        {wxEmptyString, wxEmptyString},
        {wxT("It is damaged.\nReading it gave 3 messages."),
         wxT("It is damaged.\nReading it gave 3 messages.")},
        {Long, Long.Left(DecoderWire::MaxLogText - 1)},
    };
    for (const auto& Case : Cases)
    {
        Channel c;
        DecoderWire::WriteReady(c.Decoder);
        DecoderWire::WriteEnd(c.Decoder, false, Case.Sent);
        DecoderWire::Reply Got;
        EXPECT_EQ(ReadFor(c, 5000, Got), DecoderWire::Complete);
        EXPECT_FALSE(Got.Loaded);
        EXPECT_EQ(Got.Verdict, Case.Got);
    }
    Channel c;
    DecoderWire::WriteReady(c.Decoder);
    const char End[2] = {DecoderWire::EndRecord, 0};
    const DecoderWire::LogHeader TooLong = {0, DecoderWire::MaxLogText + 1};
    ASSERT_EQ(write(c.Decoder, End, 2), 2);
    ASSERT_EQ(write(c.Decoder, &TooLong, sizeof TooLong), ssize_t(sizeof TooLong));
    DecoderWire::Reply Got;
    EXPECT_EQ(ReadFor(c, 5000, Got), DecoderWire::Malformed);
}

// The one who waits is asked at short intervals, and a no ends the reading at once.
TEST(DecoderWireTest, TheOneWhoWaitsIsAskedAndCanGiveUp)
{
    Channel c;
    DecoderWire::WriteReady(c.Decoder);
    int Asked = 0;
    DecoderWire::Reply Got;
    const int64_t Start = DecoderWire::NowMs();
    EXPECT_EQ(
        DecoderWire::ReadReply(
            {c.Program, getpid(), Start + 10000, UINT64_MAX, [&] { return ++Asked < 5; }}, Got),
        DecoderWire::Cancelled);
    EXPECT_EQ(Asked, 5);
    EXPECT_LT(DecoderWire::NowMs() - Start, 2000);
}
} // namespace
