// Reads the orientation of arbitrary bytes as the decoder process reads it from a picture file
// (JPEG segments, the EXIF block through libexif, a TIFF directory through libtiff). An answer
// outside 1 to 8, a moved file offset, a read past what a length or offset allows (the
// sanitizers) or no end are findings.

#include <cstdio>
#include <cstdlib>

#include <sys/mman.h>
#include <unistd.h>

#include "load/ExifOrientation.h"
#include "FuzzInput.h"

namespace
{
int g_Fd = -1;
const off_t Untouched = 7; // where the file offset stands before and after
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_Fd = memfd_create("skalvex-fuzz-orientation", MFD_CLOEXEC);
    if (g_Fd < 0)
    {
        std::perror("memfd_create");
        std::exit(2);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    if (ftruncate(g_Fd, 0) != 0 || pwrite(g_Fd, Data, Size, 0) != ssize_t(Size) ||
        lseek(g_Fd, Untouched, SEEK_SET) != Untouched)
        FuzzFail("cannot write the input file");
    const int Orientation = ExifOrientation::Read(g_Fd);
    if (Orientation < 1 || Orientation > 8)
        FuzzFail("an orientation outside 1 to 8");
    if (lseek(g_Fd, 0, SEEK_CUR) != Untouched)
        FuzzFail("reading moved the file offset");
    return 0;
}
