// Deterministic test pictures for the resampling tests.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "Image.inline"

namespace TestPictures
{

// Independent random bytes in every channel: every edge as sharp as it gets.
CPtr<Image<RGB8>> Noise(int Width, int Height, std::uint32_t Seed);

// Smooth gradients, a textured lower part, a few flat shapes with hard edges and fine grain.
CPtr<Image<RGB8>> PhotoLike(int Width, int Height, std::uint32_t Seed);

// A one-row picture whose channels all hold the given values.
CPtr<Image<RGB8>> GreyRow(std::initializer_list<int> Values);

} // namespace TestPictures
