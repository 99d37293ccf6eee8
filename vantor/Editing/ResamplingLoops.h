// The resampler's inner loops, behind the bookkeeping of ImageResampling.cpp.
//
// The weights of an axis are flattened once into a compact table with the same number of taps
// for every destination index: zero weights fill the gaps and pad the short lists at the
// borders, which changes no sum (a sum starts at +0, never becomes -0, and x + +0 is x). The
// loops work across independent outputs: four rows at once across (one channel of four rows per
// vector), a whole row at once down. Every output still sums its own taps in list order, with
// separate double multiplies and adds, so each path gives the definition's bytes exactly. A sum
// down may be taken in pieces, its partial sum kept in memory between them: resuming from the
// stored double adds the same terms in the same order.
#pragma once

#include <cstddef>
#include <vector>

#include "Editing/ImageResampling.h"
#include "PixelMemory.h"
#include "Simd.h"

namespace Vantor
{
namespace Resampling
{

// The loops share one layout of their doubles, shaped by the AVX2 vector of four doubles.
constexpr int VectorDoubles = 4;
// Rows across one call takes at most: one row per lane, so that one channel of each fills a
// vector.
constexpr int RowsAtOnce = VectorDoubles;
// A pixel in a row of doubles: R, G, B and an ignored lane, one vector.
constexpr int PixelDoubles = VectorDoubles;
static_assert(PixelDoubles >= 3, "a pixel's three channels must fit");
// Scratch doubles per source pixel: the three channels of RowsAtOnce rows side by side. One row
// of pixels fits in the same room.
constexpr int ScratchPerPixel = 3 * RowsAtOnce;
static_assert(ScratchPerPixel >= PixelDoubles, "a single row must fit the scratch too");
// Doubles that RowsToDoubles may write past a row's end: a pixel stored as a whole vector.
constexpr int RowOverhang = PixelDoubles - 3;
// Values of a row that the loops down take at a time: eight vectors, enough independent sums
// to hide the adder's latency.
constexpr int DownStep = 8 * VectorDoubles;

inline std::size_t ScratchDoubles(int Width)
{
    return ScratchPerPixel * static_cast<std::size_t>(Width);
}

struct WeightTable
{
    // Strong shrinks give tables of many megabytes.
    template <class T> using Array = std::vector<T, PixelMemory::Allocator<T>>;

    int Taps = 0;            // taps per destination index
    Array<int> First;        // first source index of each destination's taps
    Array<double> Weights;   // Taps weights per destination, in source order
    Array<double> WeightSum; // each list's own sum; 0 means "do not divide"
    int RingRows = 0;        // rows the pass down keeps at once in its ring form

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

// One implementation of the loops.
struct Loops
{
    // Count bytes to doubles.
    void (*ToDoubles)(const unsigned char* pSrc, std::size_t Count, double* pDst);
    // Up to RowsAtOnce rows across at once: Rows source rows of Width pixels to Rows output rows
    // of Table.Size() pixels. pScratch holds ScratchDoubles(Width) doubles.
    void (*RowsToBytes)(const WeightTable& Table, const RGB8* const* ppSrc, int Rows, int Width,
                        double* pScratch, RGB8* const* ppDst);
    // The same, each output byte stored as a double; may write RowOverhang doubles past each
    // row's end.
    void (*RowsToDoubles)(const WeightTable& Table, const RGB8* const* ppSrc, int Rows, int Width,
                          double* pScratch, double* const* ppDst);
    // One output row down: Count sums, each starting from its partial sum in pFrom (from 0 when
    // pFrom is null) and taking Taps source rows in order, finished to bytes.
    void (*Column)(const double* pFrom, const double* const* ppRows, const double* pWeights,
                   int Taps, double WeightSum, std::size_t Count, unsigned char* pDst);
    // The same sums left unfinished in pSums, which may be pFrom.
    void (*Accumulate)(const double* pFrom, const double* const* ppRows, const double* pWeights,
                       int Taps, std::size_t Count, double* pSums);
};

// The loops of the path that runs (Simd::ActivePath()).
const Loops& ActiveLoops();

#ifdef VANTOR_HAVE_AVX2
const Loops& Avx2Loops();
#endif

} // namespace Resampling
} // namespace Vantor
