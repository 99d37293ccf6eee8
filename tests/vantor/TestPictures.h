// Pictures for the library's tests, made from fixed seeds so every run sees the same pixels.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "Image.inline"

namespace TestPictures
{

// A W x H picture whose pixels are the given gray levels, row by row.
CPtr<Image<RGB8>> Gray(int W, int H, std::initializer_list<int> Levels);

// Independent random channels; Levels > 0 limits each channel to that many values, which
// makes equal energies and equal costs (ties) frequent.
CPtr<Image<RGB8>> Noise(int W, int H, std::uint32_t Seed, int Levels = 0);

// Smooth gradients, a few flat shapes, fine texture and a little noise.
CPtr<Image<RGB8>> PhotoLike(int W, int H, std::uint32_t Seed);

// Empty when both pictures have the same size and pixels, else what differs first.
std::string Difference(const Image<RGB8>& Expected, const Image<RGB8>& Actual);

} // namespace TestPictures
