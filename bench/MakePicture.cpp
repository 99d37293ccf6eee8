// Writes the benchmarks' test picture to a PPM file, so that other programs can work on the
// very same pixels: make_picture WIDTH HEIGHT OUT.ppm [SEED]
#include "PhotoPicture.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

namespace
{

bool ParsePositive(const char* Text, long long Max, long long& Value)
{
    char* pEnd = nullptr;
    Value = std::strtoll(Text, &pEnd, 10);
    return pEnd != Text && *pEnd == '\0' && Value > 0 && Value <= Max;
}

} // namespace

int main(int argc, char** argv)
{
    long long Width = 0, Height = 0, Seed = SkalvexBench::kDefaultSeed;
    if ((argc != 4 && argc != 5) || !ParsePositive(argv[1], 1000000, Width) ||
        !ParsePositive(argv[2], 1000000, Height) ||
        (argc == 5 && !ParsePositive(argv[4], 0x7FFFFFFFFFFFFFFFll, Seed)))
    {
        std::fprintf(stderr, "usage: %s WIDTH HEIGHT OUT.ppm [SEED]\n", argv[0]);
        return 2;
    }
    try
    {
        SkalvexBench::WritePpm(SkalvexBench::MakePhotoLikePicture(int(Width), int(Height), Seed),
                               argv[3]);
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 1;
    }
    return 0;
}
