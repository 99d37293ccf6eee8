/*
 * Converts between path bytes and wxString with a UTF-8 converter that maps each invalid byte to a
 * private-use character, so the conversion round-trips. Readable maps the private-use characters
 * for bytes 0xA0–0xFF back to Latin-1 letters, and turns other stray bytes and control characters
 * into U+FFFD.
 */
#include "PathBytes.h"

namespace
{
// The toolkit maps each byte that is not UTF-8 to U+100000 plus the byte, and back.
const wxUint32 StrayByte = 0x100000;

const wxMBConvUTF8& Lossless()
{
    static const wxMBConvUTF8 Conv(wxMBConvUTF8::MAP_INVALID_UTF8_TO_PUA);
    return Conv;
}
} // namespace

wxString PathBytes::FromBytes(const std::string& Bytes)
{
    return wxString(Bytes.data(), Lossless(), Bytes.size());
}

std::string PathBytes::ToBytes(const wxString& Path)
{
    const wxScopedCharBuffer Bytes = Path.mb_str(Lossless());
    return std::string(Bytes.data(), Bytes.length());
}

wxString PathBytes::Readable(const wxString& Path)
{
    wxString Shown;
    Shown.reserve(Path.length());
    for (wxString::const_iterator it = Path.begin(); it != Path.end(); ++it)
    {
        const wxUint32 c = (*it).GetValue();
        // For example, byte 0xE9 arrives as U+1000E9 and is shown as é, while byte 0x85 arrives as
        // U+100085 and is shown as U+FFFD.
        if (c >= StrayByte + 0xA0 && c <= StrayByte + 0xFF)
            Shown += wxUniChar(c - StrayByte);
        else if (c < 0x20 || c == 0x7F || (c >= StrayByte && c <= StrayByte + 0xFF))
            Shown += wxUniChar(0xFFFD);
        else
            Shown += *it;
    }
    return Shown;
}
