// Reads arbitrary bytes as the decoder process reads a file before the toolkit's decoders see
// it: through its stream, walking a GIF's blocks and a PNG's chunks. A stream that does not end
// where it began, a read past what a length allows (the sanitizers), no end, or bytes that read
// back otherwise than they were written are findings.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "load/FdInputStream.h"
#include "load/FormatCheck.h"
#include "FuzzInput.h"

namespace
{
int g_Fd = -1;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_Fd = memfd_create("skalvex-fuzz-formatcheck", MFD_CLOEXEC);
    if (g_Fd < 0)
    {
        std::perror("memfd_create");
        std::exit(2);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    if (ftruncate(g_Fd, 0) != 0 || pwrite(g_Fd, Data, Size, 0) != ssize_t(Size))
        FuzzFail("cannot write the input file");
    FdInputStream In(g_Fd);
    for (wxBitmapType Type : {wxBITMAP_TYPE_GIF, wxBITMAP_TYPE_PNG})
    {
        FormatCheck::Refusal(Type, In);
        if (In.TellI() != 0)
            FuzzFail("the check did not go back to where it began");
    }
    // Read back whole, as the toolkit's decoders read it after the check.
    In.ForgetShortReads();
    std::vector<char> Back(Size + 1);
    if (In.Read(Back.data(), Back.size()).LastRead() != Size ||
        std::memcmp(Back.data(), Data, Size) != 0)
        FuzzFail("the stream read back other bytes");
    const unsigned long AtEnd = In.ReadsAtEnd();
    if (In.ShortReads() != 1 || In.Read(Back.data(), 1).LastRead() != 0 ||
        In.ReadsAtEnd() != AtEnd + 1)
        FuzzFail("the end of the file was not told");
    return 0;
}
