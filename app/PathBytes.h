#ifndef SKALVEX_PATHBYTES_H
#define SKALVEX_PATHBYTES_H

#include <string>

#include <wx/string.h>

class wxFileDialog;

// A file name is a string of bytes to the system, in no promised encoding: an old archive
// brings Latin-1 names into a UTF-8 home folder. The program keeps paths in wxString without
// loss, whatever the locale: valid UTF-8 as its characters, every other byte as a private-use
// character that turns back into the same byte. Files are opened by those bytes, never through
// the toolkit's own conversion, which replaces what it cannot read.
class PathBytes
{
public:
    static wxString FromBytes(const std::string& Bytes);
    static std::string ToBytes(const wxString& Path);
    // For titles and messages: a stray byte shown as its Latin-1 letter (what such old names
    // mostly are) and control characters as the replacement character, so that a name can
    // neither hide nor break a line.
    static wxString Readable(const wxString& Path);
    // The file the user chose in a file dialog, taken from the system's chooser as bytes.
    static wxString Chosen(const wxFileDialog& Dialog);
};

#endif
