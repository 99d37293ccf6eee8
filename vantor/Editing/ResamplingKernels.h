// The resampler's inner loops, behind the bookkeeping of ImageResampling.cpp.
//
// The weights of an axis are flattened once into a compact table with the same number of taps
// for every destination index (zero weights fill the gaps and the short lists at the borders;
// adding +0 never changes a sum). The loops then work across independent outputs: several
// destination pixels of a row at once horizontally, a whole row at once vertically. Every output
// still sums its own taps in list order in plain double precision, so each path is bit for bit
// the definition. Vertical taps read from a small ring of intermediate rows held as doubles.
#pragma once

#include <cstddef>
#include <vector>

#include "Editing/ImageResampling.h"

namespace Vantor
{
namespace Resampling
{

struct WeightTable
{
    int Taps = 0;                  // taps per destination index
    std::vector<int> First;        // first source index of each destination's taps
    std::vector<double> Weights;   // Taps weights per destination, in source order
    std::vector<double> WeightSum; // each list's own sum; 0 means "do not divide"
    int RingRows = 0;              // rows a vertical pass must keep at once

    int Size() const { return static_cast<int>(First.size()); }
};

// Flattens the lists of an axis of SrcSize > 0 samples.
void BuildWeightTable(const ImResampler::ContributorRow& Row, int SrcSize, WeightTable& Table);

// The end of every output sample: divides by a non-zero weight sum, rounds half away from zero
// and clamps to 0..255. Negative values end at 0 either way, so v + 0.5 serves for both signs;
// clamping before truncating gives the same value and keeps the conversion in range.
inline double Finish(double Sum, double WeightSum)
{
    const double v = WeightSum != 0.0 ? Sum / WeightSum : Sum;
    double r = v + 0.5;
    if (!(r > 0.0))
        r = 0.0;
    if (r > 255.0)
        r = 255.0;
    return static_cast<double>(static_cast<int>(r));
}

// One implementation of the loops. Rows of doubles: Rgbx holds four per pixel (the fourth is
// ignored), plain rows three per pixel.
struct Kernels
{
    // Width pixels to an Rgbx row.
    void (*ToRgbx)(const RGB8* pSrc, int Width, double* pDst);
    // Count bytes to doubles.
    void (*ToDoubles)(const unsigned char* pSrc, std::size_t Count, double* pDst);
    // One row across: Rgbx source row to Table.Size() output pixels.
    void (*RowToBytes)(const WeightTable& Table, const double* pRgbx, RGB8* pDst);
    // The same, each output byte stored as a double; writes one double past the row's end.
    void (*RowToDoubles)(const WeightTable& Table, const double* pRgbx, double* pDst);
    // One output row down: Count values from Taps source rows.
    void (*Column)(const double* const* ppRows, const double* pWeights, int Taps, double WeightSum,
                   std::size_t Count, unsigned char* pDst);
};

enum class Path
{
    Portable,
    Avx2
};

// The loops in use: AVX2 when the processor has it, else the portable ones.
const Kernels& ActiveKernels();
Path ActivePath();
// For tests: runs every later resampling on Path. Returns false, changing nothing, when the
// processor cannot run it.
bool SelectPath(Path Which);

const Kernels& PortableKernels();
// Null when the processor lacks AVX2.
const Kernels* Avx2Kernels();

} // namespace Resampling
} // namespace Vantor
