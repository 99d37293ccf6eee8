// A plain seam carver written straight from the definitions, with no optimisation: the judge
// that the library's carver must match bit for bit.
#pragma once

#include "Image.inline"

namespace SeamCarverReference
{

// Carves Src down to W x H (0 < W <= width, 0 < H <= height): horizontal seams first, then
// vertical ones, the full cost map recomputed for every seam.
CPtr<Image<RGB8>> Resize(const Image<RGB8>& Src, int W, int H);

} // namespace SeamCarverReference
