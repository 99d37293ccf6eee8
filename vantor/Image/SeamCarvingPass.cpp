#include "Image/SeamCarvingPass.h"

#include <algorithm>
#include <cstring>

#include "Simd.h"

#ifdef VANTOR_HAVE_AVX2
#include <immintrin.h>
#endif

namespace Vantor
{

namespace
{

using namespace SeamRules;

// Prefetch distances, all of them only hints: the results do not depend on them.
// Backtracking reads one row per step and moves at most one column, so BacktrackAhead rows up
// it lies within BacktrackAhead columns of where it is: six steps leave a fetch time to land.
const int BacktrackAhead = 6;
// The cut-and-update sweep loads row y + CutAhead while it works on row y: a few rows hide a
// fetch, and further on the runs at hand say less about that row's (see RunMargin).
const int CutAhead = 3;
// Runs of changed cells are prefetched a cache line at a time, with a line's margin on each
// side: runs widen by at most one cell a row, and the runs at hand are a row behind.
const int CacheLineBytes = 64;
const int CostsPerLine = CacheLineBytes / static_cast<int>(sizeof(double));
const int RunMargin = CostsPerLine;
static_assert(RunMargin >= CutAhead + 1, "the margin must cover the runs' growth until then");

// A start for the lists of runs of one row; they keep whatever they grow to.
const std::size_t RunCapacity = 256;

// Field by field: a run built whole on the stack and copied in stalls the processor, which
// cannot forward two small stores to one wide load.
inline void AppendRun(std::vector<SeamRun>& Runs, int First, int Last)
{
    Runs.emplace_back();
    Runs.back().First = First;
    Runs.back().Last = Last;
}

// Changed cells up to two apart share neighbours in the next row, so one run covers them; a
// run may also cover a few unchanged cells, which only costs their recomputation.
inline void MarkChanged(std::vector<SeamRun>& Changed, int First, int Last)
{
    if (!Changed.empty() && First <= Changed.back().Last + 2)
        Changed.back().Last = Last;
    else
        AppendRun(Changed, First, Last);
}

// Cells First..Last, none of them at either end of the row: energy cost plus the least of the
// three cells above.
void PortableCostCells(const double* pPrev, double* pRow, const Alpha8* pEnergy,
                       const double* pUnit, int First, int Last, std::vector<SeamRun>& Changed)
{
    for (int x = First; x <= Last; ++x)
    {
        const double Value =
            pUnit[pEnergy[x].A] + LeastOfThree(pPrev[x - 1], pPrev[x], pPrev[x + 1]);
        if (Value != pRow[x])
            MarkChanged(Changed, x, x);
        pRow[x] = Value;
    }
}

#ifdef VANTOR_HAVE_AVX2
// Cells x..x + 3, none of them at either end of the row.
VANTOR_TARGET_AVX2 inline void Avx2Block(const double* pPrev, double* pRow, const Alpha8* pEnergy,
                                         const double* pUnit, int x, std::vector<SeamRun>& Changed)
{
    const __m256d Left = _mm256_loadu_pd(pPrev + x - 1);
    const __m256d Centre = _mm256_loadu_pd(pPrev + x);
    const __m256d Right = _mm256_loadu_pd(pPrev + x + 1);
    const __m256d Best = _mm256_min_pd(_mm256_min_pd(Left, Centre), Right);
    const __m256d Unit = _mm256_set_pd(pUnit[pEnergy[x + 3].A], pUnit[pEnergy[x + 2].A],
                                       pUnit[pEnergy[x + 1].A], pUnit[pEnergy[x].A]);
    const __m256d Value = _mm256_add_pd(Unit, Best);
    const __m256d Old = _mm256_loadu_pd(pRow + x);
    const unsigned Mask =
        static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(Value, Old, _CMP_NEQ_UQ)));
    _mm256_storeu_pd(pRow + x, Value);
    if (Mask != 0)
        MarkChanged(Changed, x + __builtin_ctz(Mask), x + 31 - __builtin_clz(Mask));
}

// Four cells at a time, the cells of PortableCostCells: SeamRules::LeastOfThree of the cells
// above plus the energy cost. The costs are never NaN and never -0, so the vector minimum gives
// the same bits as the scalar one, and the sum is the same single rounded addition. The
// reference tests run both paths.
VANTOR_TARGET_AVX2 void Avx2CostCells(const double* pPrev, double* pRow, const Alpha8* pEnergy,
                                      const double* pUnit, int First, int Last,
                                      std::vector<SeamRun>& Changed)
{
    if (Last - First < 3)
    {
        PortableCostCells(pPrev, pRow, pEnergy, pUnit, First, Last, Changed);
        return;
    }
    int x = First;
    for (; x + 3 <= Last; x += 4)
        Avx2Block(pPrev, pRow, pEnergy, pUnit, x, Changed);
    // The last block overlaps cells already done: they come out equal to what was just stored,
    // so only the cells not done yet can show a change.
    if (x <= Last)
        Avx2Block(pPrev, pRow, pEnergy, pUnit, Last - 3, Changed);
}
#endif

const int Tile = 32;

// Seams kept before the picture is cut: few enough to keep memory small, many enough that the
// sweeps over the picture cost little.
const int SeamBatch = 256;

// Copies a Width x Height block between a compact buffer and row storage, transposing when
// asked; tiled so both sides are walked in cache-sized pieces.
template <class T, class RowFn>
void CopyRows(const T* pCompact, int Width, int Height, bool Transposed, RowFn Row)
{
    for (int y0 = 0; y0 < Height; y0 += Tile)
        for (int x0 = 0; x0 < Width; x0 += Tile)
            for (int y = y0; y < std::min(y0 + Tile, Height); ++y)
            {
                T* pRow = Row(y);
                for (int x = x0; x < std::min(x0 + Tile, Width); ++x)
                    pRow[x] = Transposed ? pCompact[static_cast<std::ptrdiff_t>(x) * Height + y]
                                         : pCompact[static_cast<std::ptrdiff_t>(y) * Width + x];
            }
}

template <class T, class RowFn>
void CopyRowsOut(RowFn Row, int Width, int Height, bool Transposed, T* pCompact)
{
    for (int y0 = 0; y0 < Height; y0 += Tile)
        for (int x0 = 0; x0 < Width; x0 += Tile)
            for (int y = y0; y < std::min(y0 + Tile, Height); ++y)
            {
                const T* pRow = Row(y);
                for (int x = x0; x < std::min(x0 + Tile, Width); ++x)
                    (Transposed ? pCompact[static_cast<std::ptrdiff_t>(x) * Height + y]
                                : pCompact[static_cast<std::ptrdiff_t>(y) * Width + x]) = pRow[x];
            }
}

} // namespace

template <class T> void SeamCarvingPass::Rows<T>::Cut(int y, int c, int End)
{
    T* pRow = Row(y);
    if (c < End - 1 - c)
    {
        if (m_Offset[y] == m_Spare)
        {
            // No room left on the right: the row goes back to the start of its buffer.
            T* pStart = m_Data.data() + y * m_Stride;
            std::memmove(pStart, pRow, static_cast<std::size_t>(m_Width) * sizeof(T));
            std::fill(pStart + m_Width, pStart + m_Stride, m_Filler);
            m_Offset[y] = 0;
            pRow = pStart;
        }
        std::memmove(pRow + 1, pRow, static_cast<std::size_t>(c) * sizeof(T));
        ++m_Offset[y];
    }
    else
    {
        std::memmove(pRow + c, pRow + c + 1, static_cast<std::size_t>(End - 1 - c) * sizeof(T));
        pRow[End - 1] = pRow[End];
    }
}

SeamCarvingPass::SeamCarvingPass(const RGB8* pPixels, const Alpha8* pEnergy, int Width, int Height,
                                 bool Transposed, bool HealEnergy)
    : m_Width(Transposed ? Height : Width), m_Height(Transposed ? Width : Height),
      m_HealEnergy(HealEnergy), m_Source(static_cast<std::size_t>(Width) * Height),
      m_Seam(m_Height), m_Seams(static_cast<std::size_t>(SeamBatch) * m_Height), m_SeamCount(0),
      m_Gray(HealEnergy ? m_Width : 0, HealEnergy ? m_Height : 0, GrayFiller),
      m_Energy(m_Width, m_Height, EnergyFillerCell()), m_Cost(m_Width, m_Height, CostFiller),
      m_GrayEnd(m_Height), m_EnergyEnd(m_Height), m_CostCells(PortableCostCells)
{
#ifdef VANTOR_HAVE_AVX2
    if (Simd::ActivePath() == Simd::Path::Avx2)
        m_CostCells = Avx2CostCells;
#endif
    CopyRows(pPixels, m_Width, m_Height, Transposed,
             [this](int y) { return m_Source.data() + static_cast<std::ptrdiff_t>(y) * m_Width; });
    CopyRows(pEnergy, m_Width, m_Height, Transposed, [this](int y) { return m_Energy.Row(y); });
    for (int e = 0; e < EnergyLevels; ++e)
        m_Unit[e] = EnergyCost(static_cast<unsigned char>(e));
    for (int y = 0; y < m_Height; ++y)
    {
        int End = 0;
        if (HealEnergy)
        {
            const RGB8* pSrc = m_Source.data() + static_cast<std::ptrdiff_t>(y) * m_Width;
            unsigned char* pGray = m_Gray.Row(y);
            for (int x = 0; x < m_Width; ++x)
            {
                pGray[x] = static_cast<unsigned char>(GrayLevel(pSrc[x]));
                if (pGray[x] != GrayFiller)
                    End = x + 1;
            }
        }
        m_GrayEnd[y] = End;
        const Alpha8* pE = m_Energy.Row(y);
        End = m_Width;
        while (End > 0 && pE[End - 1].A == EnergyFiller)
            --End;
        m_EnergyEnd[y] = End;
    }
    m_Changed.reserve(RunCapacity);
    m_Dirty.reserve(RunCapacity);
    ComputeCostMap();
}

// The picture's rows are cut only here, all seams at once: the cuts are replayed on a row of
// column numbers (small, so it stays in the fastest cache), then each pixel is fetched once.
void SeamCarvingPass::CarvePixelRow(int y, std::vector<int>& Columns)
{
    const int W = m_Width;
    // Column number W stands for filler; the spare cells past the row hold it from the start.
    for (int x = 0; x < W; ++x)
        Columns[x] = x;
    std::fill(Columns.begin() + W, Columns.end(), W);
    int* pRow = Columns.data();
    const int* pCuts = m_Seams.data() + static_cast<std::ptrdiff_t>(y) * SeamBatch;
    for (int k = 0; k < m_SeamCount; ++k)
    {
        const int c = pCuts[k];
        if (c < W - 1 - c)
        {
            std::memmove(pRow + 1, pRow, static_cast<std::size_t>(c) * sizeof(int));
            ++pRow;
        }
        else
        {
            std::memmove(pRow + c, pRow + c + 1, static_cast<std::size_t>(W - 1 - c) * sizeof(int));
            pRow[W - 1] = W;
        }
    }
    // Kept columns stay in order, so column pRow[x] >= x is still unread when x is written.
    RGB8* pPixels = m_Source.data() + static_cast<std::ptrdiff_t>(y) * W;
    for (int x = 0; x < W; ++x)
        pPixels[x] = pRow[x] < W ? pPixels[pRow[x]] : RGB8();
}

void SeamCarvingPass::CarvePicture()
{
    if (m_SeamCount == 0)
        return;
    std::vector<int> Columns(static_cast<std::size_t>(m_Width) + m_SeamCount);
    for (int y = 0; y < m_Height; ++y)
        CarvePixelRow(y, Columns);
    m_SeamCount = 0;
}

void SeamCarvingPass::CopyOut(RGB8* pPixels, Alpha8* pEnergy, bool Transposed)
{
    CarvePicture();
    CopyRowsOut([this](int y)
                { return m_Source.data() + static_cast<std::ptrdiff_t>(y) * m_Width; },
                m_Width, m_Height, Transposed, pPixels);
    if (pEnergy != nullptr)
        CopyRowsOut([this](int y) { return m_Energy.Row(y); }, m_Width, m_Height, Transposed,
                    pEnergy);
}

void SeamCarvingPass::ComputeCostMap()
{
    const int W = m_Width;
    double* pRow = m_Cost.Row(0);
    const Alpha8* pE = m_Energy.Row(0);
    for (int x = 0; x < W; ++x)
        pRow[x] = m_Unit[pE[x].A];
    for (int y = 1; y < m_Height; ++y)
    {
        const double* pPrev = m_Cost.Row(y - 1);
        auto Prev = [pPrev](int j) { return pPrev[j]; };
        pRow = m_Cost.Row(y);
        pE = m_Energy.Row(y);
        pRow[0] = m_Unit[pE[0].A] + CheapestBefore(Prev, 0, W);
        for (int x = 1; x + 1 < W; ++x)
            pRow[x] = m_Unit[pE[x].A] + LeastOfThree(pPrev[x - 1], pPrev[x], pPrev[x + 1]);
        if (W > 1)
            pRow[W - 1] = m_Unit[pE[W - 1].A] + CheapestBefore(Prev, W - 1, W);
    }
}

void SeamCarvingPass::Backtrack()
{
    const int W = m_Width;
    const double* pRow = m_Cost.Row(m_Height - 1);
    auto Cost = [&pRow](int x) { return pRow[x]; };
    int c = FirstLeast(Cost, W);
    m_Seam[m_Height - 1] = c;
    for (int y = m_Height - 2; y >= 0; --y)
    {
        // Fetch where the seam can be BacktrackAhead rows up.
        if (y >= BacktrackAhead)
        {
            const double* pAhead = m_Cost.Row(y - BacktrackAhead);
            __builtin_prefetch(pAhead + std::max(c - BacktrackAhead, 0));
            __builtin_prefetch(pAhead + std::min(c + BacktrackAhead, W - 1));
        }
        pRow = m_Cost.Row(y);
        c = ClimbStep(Cost, c, W);
        m_Seam[y] = c;
    }
}

// Ends[y] is where the filler of row y begins: a cut there changes nothing.
template <class T> void SeamCarvingPass::CutRow(Rows<T>& Map, std::vector<int>& Ends, int y)
{
    const int c = m_Seam[y];
    if (c >= Ends[y])
        return;
    Map.Cut(y, c, Ends[y]);
    --Ends[y];
}

void SeamCarvingPass::HealEnergyRow(int y)
{
    auto Gray = [this](int x, int Row) { return static_cast<int>(m_Gray.Row(Row)[x]); };
    Alpha8* pRow = m_Energy.Row(y);
    HealAroundCut(
        m_Seam[y], [&](int x) { return EnergyAt(Gray, m_Width, m_Height, x, y); },
        [&](int x, unsigned char Energy)
        {
            pRow[x].A = Energy;
            m_EnergyEnd[y] = std::max(m_EnergyEnd[y], x + 1);
        });
}

// Cells of row y that may differ from the old map: the last cell (new filler), the cells the
// cut separates from their old predecessors, the healed cells, and the neighbours of every
// changed cell of the row above.
void SeamCarvingPass::CollectDirtyRuns(int y)
{
    const int c = m_Seam[y];
    m_Dirty.clear();
    auto Add = [this](int First, int Last)
    {
        First = std::max(First, 0);
        Last = std::min(Last, m_Width - 1);
        if (!m_Dirty.empty() && First <= m_Dirty.back().Last + 1)
            m_Dirty.back().Last = std::max(m_Dirty.back().Last, Last);
        else
            AppendRun(m_Dirty, First, Last);
    };
    // The changed runs come sorted; the seam's run and the last cell go in at their place.
    SeamRun Seam = {0, -1};
    if (y > 0)
        Seam = {std::min(c, m_Seam[y - 1]) - 1, std::max(c, m_Seam[y - 1])};
    else if (m_HealEnergy)
        Seam = {c - 1, c};
    bool SeamAdded = Seam.First > Seam.Last;
    for (const SeamRun& R : m_Changed)
    {
        if (!SeamAdded && Seam.First <= R.First - 1)
        {
            Add(Seam.First, Seam.Last);
            SeamAdded = true;
        }
        Add(R.First - 1, R.Last + 1);
    }
    if (!SeamAdded)
        Add(Seam.First, Seam.Last);
    Add(m_Width - 1, m_Width - 1);
}

void SeamCarvingPass::UpdateCostRow(int y)
{
    const int W = m_Width;
    m_Cost.Cut(y, m_Seam[y], W);
    CollectDirtyRuns(y);
    m_Changed.clear();

    double* pRow = m_Cost.Row(y);
    const Alpha8* pE = m_Energy.Row(y);
    if (y == 0)
    {
        for (const SeamRun& R : m_Dirty)
            for (int x = R.First; x <= R.Last; ++x)
            {
                const double Value = m_Unit[pE[x].A];
                if (Value != pRow[x] || x == W - 1)
                    MarkChanged(m_Changed, x, x);
                pRow[x] = Value;
            }
        return;
    }

    const double* pPrev = m_Cost.Row(y - 1);
    // An end cell has two cells above it (one when the row is one cell wide). The last cell
    // is new, so it counts as changed whatever its value.
    auto Prev = [pPrev](int j) { return pPrev[j]; };
    auto EndCell = [&](int x)
    {
        const double Value = m_Unit[pE[x].A] + CheapestBefore(Prev, x, W);
        if (Value != pRow[x] || x == W - 1)
            MarkChanged(m_Changed, x, x);
        pRow[x] = Value;
    };
    for (const SeamRun& R : m_Dirty)
    {
        int First = R.First;
        int Last = R.Last;
        if (First == 0)
        {
            EndCell(0);
            ++First;
        }
        const bool LastIsEnd = Last == W - 1 && First <= Last;
        if (LastIsEnd)
            --Last;
        if (First <= Last)
            m_CostCells(pPrev, pRow, pE, m_Unit, First, Last, m_Changed);
        if (LastIsEnd)
            EndCell(W - 1);
    }
}

// The seam is known for every row before the first cut: start loading a row's cells around
// it, and where the row above changed, while earlier rows are being worked on.
void SeamCarvingPass::PrefetchRow(int y)
{
    const int c = m_Seam[y];
    if (m_HealEnergy)
        __builtin_prefetch(m_Gray.Row(y) + c);
    __builtin_prefetch(m_Energy.Row(y) + c);
    const double* pCost = m_Cost.Row(y);
    __builtin_prefetch(pCost + c);
    __builtin_prefetch(pCost + (c < m_Width - 1 - c ? 0 : m_Width - 1));
    for (const SeamRun& R : m_Dirty)
        for (int x = std::max(R.First - RunMargin, 0);
             x <= std::min(R.Last + RunMargin, m_Width - 1); x += CostsPerLine)
            __builtin_prefetch(pCost + x);
}

void SeamCarvingPass::RemoveCheapestSeam()
{
    Backtrack();
    if (m_SeamCount == SeamBatch)
        CarvePicture();
    for (int y = 0; y < m_Height; ++y)
        m_Seams[static_cast<std::size_t>(y) * SeamBatch + m_SeamCount] = m_Seam[y];
    ++m_SeamCount;
    if (m_HealEnergy)
        CutRow(m_Gray, m_GrayEnd, 0);
    for (int y = 0; y < m_Height; ++y)
    {
        if (y + CutAhead < m_Height)
            PrefetchRow(y + CutAhead);
        if (m_HealEnergy)
        {
            // Healing row y reads the gray rows around it, already cut.
            if (y + 1 < m_Height)
                CutRow(m_Gray, m_GrayEnd, y + 1);
            CutRow(m_Energy, m_EnergyEnd, y);
            HealEnergyRow(y);
        }
        else
            CutRow(m_Energy, m_EnergyEnd, y);
        UpdateCostRow(y);
    }
}

} // namespace Vantor
