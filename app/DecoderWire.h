#ifndef SKALVEX_DECODERWIRE_H
#define SKALVEX_DECODERWIRE_H

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include <sys/types.h>

#include <wx/image.h>
#include <wx/log.h>

// What passes between the program and its image decoder process. The program sends one request
// (limits and path); the decoder answers with the toolkit's log messages as they happen, the
// picture when the toolkit decoded one, and a closing record with the toolkit's own answer.
// Both ends are built together and run on one machine, so numbers travel in native order.
class DecoderWire
{
public:
    struct Request
    {
        uint64_t MemoryBytes; // what decoding may allocate beyond the decoder's own start-up
        uint32_t Seconds;     // processor time, and the program's wait, for one file
        std::string Path;     // in the file system's encoding
    };

    struct LogEntry
    {
        wxLogLevel Level;
        wxString Text;
        time_t Time;
    };

    enum ReadResult
    {
        Complete,  // the closing record arrived
        Ended,     // the other end went away before it
        TimedOut,  // the deadline passed
        Malformed, // a record no decoder of ours writes
        NoMemory   // the picture cannot be held here
    };

    struct Reply
    {
        std::vector<LogEntry> Log;
        wxImage Picture; // valid only when a picture record arrived
        bool Loaded = false;
    };

    // The decoder's side; each returns false when the other end has gone.
    static bool WriteRequest(int Fd, const Request& R);
    static bool ReadRequest(int Fd, Request& R);
    static bool WriteLog(int Fd, wxLogLevel Level, const wxString& Text, time_t Time);
    static bool WritePicture(int Fd, const wxImage& Picture);
    static bool WriteEnd(int Fd, bool Loaded);

    // The program's side: reads the records of the decoder Pid until the closing one, the end
    // of the stream, or the deadline (CLOCK_MONOTONIC milliseconds). A picture larger than
    // MaxBytes is malformed: the decoder could not have held it.
    static ReadResult ReadReply(int Fd, pid_t Pid, int64_t DeadlineMs, uint64_t MaxBytes,
                                Reply& Out);

    static int64_t NowMs();
};

#endif
