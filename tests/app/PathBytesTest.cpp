// File names are bytes: every name must come back as the same bytes, and show readably.

#include <string>

#include "PathBytes.h"
#include "WxTestSupport.h"

namespace
{
TEST(PathBytesTest, EveryNameComesBackAsTheSameBytes)
{
    const std::string Names[] = {
        "/tmp/plain.png",
        "/tmp/caf\xc3\xa9.png",  // UTF-8
        "/tmp/caf\xe9.png",      // Latin-1
        "/tmp/\x80\xff\xc3.png", // no encoding at all, a cut UTF-8 sequence last
        "/tmp/line\nbreak.png",
        "/tmp/\xf0\x9f\x93\xb7 photo.jpg", // outside the basic plane
    };
    for (const std::string& Name : Names)
    {
        SCOPED_TRACE(Name);
        EXPECT_EQ(PathBytes::ToBytes(PathBytes::FromBytes(Name)), Name);
    }
}

TEST(PathBytesTest, StrayBytesShowAsLettersAndControlsCannotBreakALine)
{
    const struct
    {
        std::string Bytes;
        wxString Shown;
    } Cases[] = {
        {"caf\xc3\xa9.png", wxString::FromUTF8("caf\xc3\xa9.png")},
        {"caf\xe9.png", wxString::FromUTF8("caf\xc3\xa9.png")},
        {"x\x85y.png", wxString::FromUTF8("x\xef\xbf\xbdy.png")},
        {"line\nbreak\t.png", wxString::FromUTF8("line\xef\xbf\xbd"
                                                 "break\xef\xbf\xbd.png")},
    };
    for (const auto& c : Cases)
    {
        SCOPED_TRACE(c.Bytes);
        EXPECT_EQ(PathBytes::Readable(PathBytes::FromBytes(c.Bytes)), c.Shown);
    }
}
} // namespace
