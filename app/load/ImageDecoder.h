#ifndef SKALVEX_IMAGEDECODER_H
#define SKALVEX_IMAGEDECODER_H

#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>

#include <wx/image.h>
#include <wx/string.h>

// Decodes picture files in the helper program skalvex-decode, never in this process: the
// toolkit's decoders crash on some malformed files, and a crash there must not end the program
// with the user's work in it. The helper runs the toolkit's own handlers (chosen by the file's
// content) under a memory and a time limit. Each load ends in at most one message in this
// process's log, which names the file: the toolkit's messages, as far as a helper that may have
// been subverted by the file can be believed, are its detail lines.
class ImageDecoder
{
public:
    // How the helper ends when it could not decode for a reason of its own.
    enum ExitCode
    {
        ExitCannotStart = 2,
        ExitOutOfMemory = 3
    };

    struct Limits
    {
        uint64_t MemoryBytes;
        unsigned Seconds; // the helper's processor time, and the whole load's
    };

    // Asked now and then while a load waits for the helper and while it copies the picture;
    // false cancels the load.
    typedef std::function<bool()> Waiter;

    ImageDecoder();
    ~ImageDecoder();

    // Starts a helper for the next Decode, so that its start-up overlaps the user's choice of
    // a file. Does nothing when one is already waiting.
    void Prepare();

    // Decodes the file into Picture. On failure Picture is untouched, the result is false and
    // one error says which file could not be read and why. A picture that loaded while the
    // toolkit complained, or from a file that ended early, comes with one warning that says so;
    // one that loaded cleanly, and a load that Wait cancels, log nothing.
    bool Decode(const wxString& Path, wxImage& Picture, const Waiter& Wait = Waiter());

    // A quarter of the machine's memory (at least 512 MiB), one minute.
    static Limits DefaultLimits();
    void SetLimits(const Limits& NewLimits) { m_Limits = NewLimits; }
    const Limits& GetLimits() const { return m_Limits; }

    // Beside the running program, else where the build put it.
    static wxString HelperPath();
    // Another helper program (the tests' stand-ins); takes effect with the next start.
    void SetHelper(const wxString& Path) { m_Helper = Path; }
    // How much of a picture is copied between two questions to the waiter (the tests make it
    // small).
    void SetSliceBytes(uint64_t Bytes) { m_SliceBytes = Bytes; }

private:
    ImageDecoder(const ImageDecoder&) = delete;
    ImageDecoder& operator=(const ImageDecoder&) = delete;

    bool Start();
    void Stop();
    int Finish(bool Kill);
    void DrainErrors();
    wxString LastErrorLine() const;

    Limits m_Limits;
    wxString m_Helper;
    uint64_t m_SliceBytes;
    pid_t m_Pid;
    int m_Channel; // socket that is the helper's standard input and output
    int m_Errors;  // pipe from the helper's standard error
    int m_StartError;
    std::string m_ErrorTail; // the end of what the helper wrote to its standard error
};

#endif
