#ifndef SKALVEX_DECODERWIRE_H
#define SKALVEX_DECODERWIRE_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

#include <wx/image.h>
#include <wx/log.h>

// What passes between the program and its image decoder process. The decoder announces that it
// has started; the program sends one request (limits and path); the decoder answers with the
// toolkit's log messages as they happen, the picture when the toolkit decoded one, and a closing
// record with the answer and its own closing words. Both ends are built together and run on one
// machine, so numbers travel in native order.
//
// The decoder runs the toolkit's decoders on hostile files, so after an exploit it may be
// hostile itself: the program's side checks every record and holds against any stream of bytes.
class DecoderWire
{
public:
    // The most the program takes of the decoder's messages. The decoder passes on fewer (repeats
    // collapsed, the rest summed up in one line), so a stream with more is no decoder of ours.
    static const uint32_t MaxLogRecords = 64;
    static const uint32_t MaxLogText = 4096;

    struct Request
    {
        uint64_t MemoryBytes; // what decoding may allocate beyond the decoder's own start-up
        uint32_t Seconds;     // processor time for one file
        std::string Path;     // the file name's bytes
    };

    struct LogEntry
    {
        wxLogLevel Level;
        wxString Text;
    };

    enum ReadResult
    {
        Complete,   // the closing record arrived
        NotStarted, // the decoder ended before it announced that it had started
        Ended,      // the decoder went away before the closing record
        TimedOut,   // the deadline passed
        Cancelled,  // the one waiting gave up
        Malformed,  // a record no decoder of ours writes
        NoMemory    // the picture cannot be held here
    };

    struct Reply
    {
        std::vector<LogEntry> Log;
        wxImage Picture; // valid only when a picture record arrived
        bool Loaded = false;
        // The decoder's closing words: why the file failed, what a picture that loaded lacks,
        // what the messages sum up to. Lines of plain text, or nothing.
        wxString Verdict;
    };

    // The program's side: reads the records of the decoder Pid on Fd until the closing one, the
    // end of the stream or the deadline (CLOCK_MONOTONIC milliseconds). While it waits it asks
    // KeepWaiting, when set, at least every WaitStepMs, and while it copies the pixels after
    // every SliceBytes of them; false cancels. A picture larger than MaxBytes is malformed: the
    // decoder could not have held it.
    static const int WaitStepMs = 50;
    // Some 10 ms of copying into fresh memory, some 50 ms on a busy machine.
    static const uint64_t DefaultSliceBytes = uint64_t(4) << 20;
    struct Source
    {
        int Fd;
        pid_t Pid;
        int64_t DeadlineMs;
        uint64_t MaxBytes;
        std::function<bool()> KeepWaiting = {};
        uint64_t SliceBytes = DefaultSliceBytes;
    };
    static ReadResult ReadReply(const Source& From, Reply& Out);
    static bool WriteRequest(int Fd, const Request& R);

    // The decoder's side; each returns false when the other end has gone.
    static bool WriteReady(int Fd);
    static bool ReadRequest(int Fd, Request& R);
    static bool WriteLog(int Fd, wxLogLevel Level, const wxString& Text);
    static bool WritePicture(int Fd, const wxImage& Picture);
    static bool WriteEnd(int Fd, bool Loaded, const wxString& Verdict = wxString());

    // Why a file of this type (st_mode) is no picture file, or NULL for a regular file. Opening
    // anything else may block for ever (a named pipe) or do something (a device).
    static const char* NotAFile(mode_t Mode);

    static int64_t NowMs();

    // The records as they travel, for the tests' stand-in decoders.
    enum Kind : char
    {
        ReadyRecord = 'R',
        LogRecord = 'L',
        PictureRecord = 'P',
        SharedRecord = 'M', // the pixels in a sealed memory file passed along with this byte
        EndRecord = 'E',
        // The program's answers to a picture record: it read the pixels itself, or it needs
        // them sent.
        ReadDone = 'D',
        SendShared = 'S'
    };
#pragma pack(push, 1)
    struct LogHeader
    {
        int32_t Level;
        uint32_t Length;
    };
    struct PictureHeader
    {
        int32_t Width;
        int32_t Height;
        uint8_t HasAlpha;
        uint8_t HasMask;
        uint8_t Mask[3];
        uint64_t DataAddress; // where the pixels lie in the decoder's memory
        uint64_t AlphaAddress;
    };
#pragma pack(pop)
    // Sends one byte with a descriptor attached.
    static bool SendWithDescriptor(int Fd, char Byte, int Passed);
};

#endif
