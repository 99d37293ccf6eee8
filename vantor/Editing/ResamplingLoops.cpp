/*
 * Flattens an axis's contributor lists into a fixed-width weight table and supplies the portable
 * resampling loops. BuildWeightTable must fill a table before any loop reads it, because the loops
 * take each destination's First, Taps weights and WeightSum from it. Horizontally, each RGB8 row
 * is widened to doubles and its taps are summed into bytes or into doubles for a vertical pass.
 * Vertically, values are summed in blocks and either finished to bytes or stored as partial sums
 * that a later call continues. ActiveLoops returns these loops unless the AVX2 path is compiled in
 * and active.
 */
#include "Editing/ResamplingLoops.h"

#include <algorithm>

namespace Vantor
{
namespace Resampling
{

void BuildWeightTable(const ImResampler::ContributorRow& Row, int SrcSize, WeightTable& Table)
{
    // Taps is the widest span of any non-empty list, last pixel minus first plus one, which
    // assumes ascending pixel order. It starts at 1 so that rows of empty lists still get one zero
    // tap. For example, pixels 3..6 give a span of 4.
    const int Size = static_cast<int>(Row.m_Size);
    int Taps = 1;
    for (int i = 0; i < Size; ++i)
    {
        const ImResampler::ContributorList& List = Row.m_pLists[i];
        if (List.m_Count > 0)
        {
            const int Span = List.m_pContributors[List.m_Count - 1].m_Pixel -
                             List.m_pContributors[0].m_Pixel + 1;
            Taps = std::max(Taps, Span);
        }
    }
    // Every list lies inside the source, so SrcSize taps always suffice.
    Taps = std::min(Taps, SrcSize);

    Table.Taps = Taps;
    Table.First.assign(Size, 0);
    Table.Weights.assign(static_cast<std::size_t>(Size) * Taps, 0.0);
    Table.WeightSum.assign(Size, 0.0);
    int LastNeeded = -1;
    Table.RingRows = 0;
    for (int i = 0; i < Size; ++i)
    {
        const ImResampler::ContributorList& List = Row.m_pLists[i];
        // A short list starts earlier, behind leading zeros, so that no tap reads past the end.
        int First = List.m_Count > 0 ? List.m_pContributors[0].m_Pixel : 0;
        // For example, with SrcSize = 10 and Taps = 4, a border list on pixels 8 and 9 gets First
        // = 6 and weights at offsets 2 and 3. An empty list keeps First 0 and all-zero weights.
        First = std::min(First, SrcSize - Taps);
        Table.First[i] = First;
        double* pWeights = &Table.Weights[static_cast<std::size_t>(i) * Taps];
        for (unsigned k = 0; k < List.m_Count; ++k)
            pWeights[List.m_pContributors[k].m_Pixel - First] = List.m_pContributors[k].m_Weight;
        Table.WeightSum[i] = List.m_WeightSum;

        // LastNeeded is the furthest source row any destination so far needs. RingRows is the
        // largest span from a destination's First up to that row. For example, First values 0, 2,
        // 1 with Taps 4 give LastNeeded 3, 5, 5 and spans 4, 4, 5, so RingRows is 5.
        LastNeeded = std::max(LastNeeded, First + Taps - 1);
        Table.RingRows = std::max(Table.RingRows, LastNeeded - First + 1);
    }
}

namespace
{

void ToRgbxPortable(const RGB8* pSrc, int Width, double* pDst)
{
    for (int x = 0; x < Width; ++x, pDst += PixelDoubles)
    {
        pDst[0] = pSrc[x].R;
        pDst[1] = pSrc[x].G;
        pDst[2] = pSrc[x].B;
        // The fourth double is zero, and the sums below read only the first three.
        pDst[3] = 0.0;
    }
}

void ToDoublesPortable(const unsigned char* pSrc, std::size_t Count, double* pDst)
{
    for (std::size_t i = 0; i < Count; ++i)
        pDst[i] = pSrc[i];
}

// Out is unsigned char or double. Finish already returns a whole number in 0..255, so either cast
// is exact.
template <class Out> void RowPortable(const WeightTable& Table, const double* pRgbx, Out* pDst)
{
    const int Taps = Table.Taps;
    for (int i = 0; i < Table.Size(); ++i)
    {
        const double* pWeights = &Table.Weights[static_cast<std::size_t>(i) * Taps];
        const double* pPixels = pRgbx + static_cast<std::size_t>(Table.First[i]) * PixelDoubles;
        double r = 0.0, g = 0.0, b = 0.0;
        // Each channel adds its taps in list order, the order the vector loops follow lane by
        // lane.
        for (int k = 0; k < Taps; ++k, pPixels += PixelDoubles)
        {
            r += pWeights[k] * pPixels[0];
            g += pWeights[k] * pPixels[1];
            b += pWeights[k] * pPixels[2];
        }
        const double WeightSum = Table.WeightSum[i];
        pDst[3 * i] = static_cast<Out>(Finish(r, WeightSum));
        pDst[3 * i + 1] = static_cast<Out>(Finish(g, WeightSum));
        pDst[3 * i + 2] = static_cast<Out>(Finish(b, WeightSum));
    }
}

void RowsToBytesPortable(const WeightTable& Table, const RGB8* const* ppSrc, int Rows, int Width,
                         double* pScratch, RGB8* const* ppDst)
{
    for (int r = 0; r < Rows; ++r)
    {
        ToRgbxPortable(ppSrc[r], Width, pScratch);
        RowPortable(Table, pScratch, reinterpret_cast<unsigned char*>(ppDst[r]));
    }
}

void RowsToDoublesPortable(const WeightTable& Table, const RGB8* const* ppSrc, int Rows, int Width,
                           double* pScratch, double* const* ppDst)
{
    for (int r = 0; r < Rows; ++r)
    {
        ToRgbxPortable(ppSrc[r], Width, pScratch);
        RowPortable(Table, pScratch, ppDst[r]);
    }
}

template <bool Finishing>
void SumDownPortable(const double* pFrom, const double* const* ppRows, const double* pWeights,
                     int Taps, double WeightSum, std::size_t Count, void* pOut)
{
    // Works on blocks of DownStep values held on the stack. The last block takes the remainder n.
    const std::size_t Block = DownStep;
    double Sums[Block];
    for (std::size_t x = 0; x < Count; x += Block)
    {
        const std::size_t n = std::min(Block, Count - x);
        // Each value starts from the earlier partial sum or from zero, then adds w*row for k =
        // 0..Taps-1, matching the vector version.
        if (pFrom)
            std::copy(pFrom + x, pFrom + x + n, Sums);
        else
            std::fill(Sums, Sums + n, 0.0);
        for (int k = 0; k < Taps; ++k)
        {
            const double w = pWeights[k];
            const double* pRow = ppRows[k] + x;
            for (std::size_t j = 0; j < n; ++j)
                Sums[j] += w * pRow[j];
        }
        for (std::size_t j = 0; j < n; ++j)
            if (Finishing)
                static_cast<unsigned char*>(pOut)[x + j] =
                    static_cast<unsigned char>(Finish(Sums[j], WeightSum));
            else
                static_cast<double*>(pOut)[x + j] = Sums[j];
    }
}

void ColumnPortable(const double* pFrom, const double* const* ppRows, const double* pWeights,
                    int Taps, double WeightSum, std::size_t Count, unsigned char* pDst)
{
    SumDownPortable<true>(pFrom, ppRows, pWeights, Taps, WeightSum, Count, pDst);
}

void AccumulatePortable(const double* pFrom, const double* const* ppRows, const double* pWeights,
                        int Taps, std::size_t Count, double* pSums)
{
    // Stores raw sums. The weight sum is not read on this path, so 0.0 is passed.
    SumDownPortable<false>(pFrom, ppRows, pWeights, Taps, 0.0, Count, pSums);
}

const Loops Portable = {ToDoublesPortable, RowsToBytesPortable, RowsToDoublesPortable,
                        ColumnPortable, AccumulatePortable};

} // namespace

const Loops& ActiveLoops()
{
#ifdef VANTOR_HAVE_AVX2
    // The path is checked on every call, so a path chosen later applies to later resamplings.
    // Without VANTOR_HAVE_AVX2 only the portable loops exist.
    if (Simd::ActivePath() == Simd::Path::Avx2)
        return Avx2Loops();
#endif
    return Portable;
}

} // namespace Resampling
} // namespace Vantor
