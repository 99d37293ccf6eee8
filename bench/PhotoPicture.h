// A synthetic, photo-like test picture for the benchmarks and the peer comparison.
//
// The same scene is drawn at any size: smooth colour gradients (a sky-like top), a textured
// lower part (several octaves of value noise), a few flat shapes (zero gradient energy, which
// seam carving removes first) and fine sensor-like grain. Integer arithmetic only, so a size and
// a seed give the same bytes on every machine and every build.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace SkalvexBench
{

const std::uint64_t kDefaultSeed = 20261214;

struct Picture
{
    int Width = 0;
    int Height = 0;
    std::vector<std::uint8_t> Rgb; // interleaved R, G, B, rows top first, no padding
};

// Throws std::invalid_argument for a size that is not positive or too large to hold.
Picture MakePhotoLikePicture(int Width, int Height, std::uint64_t Seed = kDefaultSeed);

// Binary PPM (P6, maxval 255), which every peer reads. Throws std::runtime_error on failure.
void WritePpm(const Picture& Pic, const std::string& Path);

} // namespace SkalvexBench
