#ifndef SKALVEX_SAFEFILEWRITER_H
#define SKALVEX_SAFEFILEWRITER_H

#include <memory>
#include <string>

#include <wx/stream.h>
#include <wx/string.h>

class FdOutputStream;
class SaveSwitch;

// Writes a file so that its name only ever shows a complete file. The bytes go to a file without
// a name in the target's folder (where the file system offers none: a hidden file beside the
// target, removed on failure), and it takes the target's name only once every byte is on the
// disk; a save killed part-way leaves nothing behind. A save through a symbolic link writes the
// file the link points to and keeps the link; a replaced file keeps its mode and, where the
// system allows, its owner. What cannot be replaced that way (a device, a file in a folder that
// takes no new file) is written in place once all its bytes are there, its room reserved first,
// so that a full disk leaves it as it was.
//
// A hidden file is locked by its writer for as long as the writer lives, so that a later save in
// the same folder can tell the files of saves that were killed from those still being written,
// and removes the former.
class SafeFileWriter
{
public:
    // Path is the target's name as the system's bytes. Failure() tells at once whether it can be
    // written at all. A save that pSwitch cancels refuses every further write and never gives
    // the file the target's name.
    explicit SafeFileWriter(const std::string& Path, SaveSwitch* pSwitch = NULL);
    // Drops what was written if it was not committed.
    ~SafeFileWriter();

    // Where the file's bytes go: buffered, seekable, and silent when a write fails.
    wxOutputStream& Stream();
    // Gives the written file the target's name; false when that or any write failed, the
    // target then being as it was.
    bool Commit();
    // Why the file cannot be or was not written, as a sentence; empty while nothing failed.
    wxString Failure() const;
    bool Failed() const;

private:
    enum Road
    {
        Unnamed, // O_TMPFILE in the target's folder, linked to its name at the end
        Hidden,  // a hidden file beside the target, renamed over it at the end
        InPlace  // the bytes gathered in memory, then written over the target
    };
    // What was being done when something failed: the same error means different things.
    enum Step
    {
        Finding,  // the target's path
        Creating, // a new file in the target's folder
        Opening,  // the target itself, to write over it
        Writing
    };

    void Prepare();
    void OpenInPlace();
    bool ReplaceInPlace();
    bool Fail(int Error, Step During);

    std::string m_Final; // the file that is written: the target with links followed
    std::string m_Hidden;
    SaveSwitch* m_pSwitch;
    Road m_Road;
    int m_Fd;
    int m_TargetFd;
    int m_Error;
    Step m_Step;
    bool m_Committed;
    std::unique_ptr<FdOutputStream> m_pStream;
    std::unique_ptr<wxBufferedOutputStream> m_pBuffered;

    SafeFileWriter(const SafeFileWriter&) = delete;
    SafeFileWriter& operator=(const SafeFileWriter&) = delete;
};

#endif
