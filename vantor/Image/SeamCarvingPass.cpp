#include "Image/SeamCarvingPass.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "PixelMemory.h"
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
// The cut-and-update sweep loads the cells that the cut of row y + CutAhead moves while it works
// on row y. The cells to recompute are loaded by the vector loop itself, a row ahead and a few
// lines at a time as it goes: the cells that change in a row are nearly those that change in
// the next, and loads spread out so keep the memory busy without queueing up.
const int CutAhead = 3;
const int CacheLineBytes = 64;
const int CostsPerLine = CacheLineBytes / static_cast<int>(sizeof(double));

// Runs at the end of a row up to this long take the short road (UpdateRowEnd).
const int EndRunCells = 8;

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
void PortableCostCells(const double* pPrev, double* pRow, const unsigned char* pEnergy,
                       const double* pUnit, int First, int Last, const RowBelow&,
                       std::vector<SeamRun>& Changed)
{
    for (int x = First; x <= Last; ++x)
    {
        const double Value = pUnit[pEnergy[x]] + LeastOfThree(pPrev[x - 1], pPrev[x], pPrev[x + 1]);
        if (Value != pRow[x])
            MarkChanged(Changed, x, x);
        pRow[x] = Value;
    }
}

#ifdef VANTOR_HAVE_AVX2
// SeamRules::EnergyCost of four energies without a division. In binary, e / 255 is the byte e
// repeated without end. Six repeats, 0.eeeeee, are e / 255 times (1 - 2^-48), so times
// (1 + 2^-48) they come within 2^-96 (relative) of e / 255, far nearer than a repeating pattern
// ever lies to a rounding midpoint: the one rounding of that product gives the bits of the
// division, as a test shows for each of the 256 energies. Bytes holds the energies in the
// bytes that Group's shuffle names, in both lanes; each is spread over the low six bytes of
// its lane of 2^4, which makes 16 + 0.eeeeee, from which 16 is taken exactly.
template <int Group> VANTOR_TARGET_AVX2 inline __m256d Avx2EnergyCosts(__m256i Bytes)
{
    const char a = 4 * Group;
    const char b = a + 1;
    const char c = a + 2;
    const char d = a + 3;
    const char z = -128; // a zero byte
    const __m256i Spread = _mm256_setr_epi8(a, a, a, a, a, a, z, z, b, b, b, b, b, b, z, z, //
                                            c, c, c, c, c, c, z, z, d, d, d, d, d, d, z, z);
    const __m256i Sixteen = _mm256_set1_epi64x(0x4030000000000000);
    const __m256d Pattern =
        _mm256_castsi256_pd(_mm256_or_si256(_mm256_shuffle_epi8(Bytes, Spread), Sixteen));
    return _mm256_mul_pd(_mm256_sub_pd(Pattern, _mm256_set1_pd(16.0)),
                         _mm256_set1_pd(1.0 + 0x1p-48));
}

// Cells x..x + 3, none of them at either end of the row, with their energy costs; returns
// which of them changed.
VANTOR_TARGET_AVX2 inline unsigned Avx2Block(const double* pPrev, double* pRow, __m256d Unit, int x)
{
    const __m256d Left = _mm256_loadu_pd(pPrev + x - 1);
    const __m256d Centre = _mm256_loadu_pd(pPrev + x);
    const __m256d Right = _mm256_loadu_pd(pPrev + x + 1);
    const __m256d Best = _mm256_min_pd(_mm256_min_pd(Left, Centre), Right);
    const __m256d Value = _mm256_add_pd(Unit, Best);
    const __m256d Old = _mm256_loadu_pd(pRow + x);
    _mm256_storeu_pd(pRow + x, Value);
    return static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(Value, Old, _CMP_NEQ_UQ)));
}

// Cells x..x + 3 on their own.
VANTOR_TARGET_AVX2 inline unsigned Avx2Block(const double* pPrev, double* pRow,
                                             const unsigned char* pEnergy, int x)
{
    int Energies;
    std::memcpy(&Energies, pEnergy + x, sizeof Energies);
    return Avx2Block(pPrev, pRow, Avx2EnergyCosts<0>(_mm256_set1_epi32(Energies)), x);
}

// Cells x..x + 15, as four blocks.
VANTOR_TARGET_AVX2 inline unsigned Avx2Sixteen(const double* pPrev, double* pRow,
                                               const unsigned char* pEnergy, int x)
{
    const __m256i Bytes =
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pEnergy + x)));
    return Avx2Block(pPrev, pRow, Avx2EnergyCosts<0>(Bytes), x) |
           Avx2Block(pPrev, pRow, Avx2EnergyCosts<1>(Bytes), x + 4) << 4 |
           Avx2Block(pPrev, pRow, Avx2EnergyCosts<2>(Bytes), x + 8) << 8 |
           Avx2Block(pPrev, pRow, Avx2EnergyCosts<3>(Bytes), x + 12) << 12;
}

// Four cells at a time, the cells of PortableCostCells: SeamRules::LeastOfThree of the cells
// above plus the energy cost. The costs are never NaN and never -0, so the vector minimum gives
// the same bits as the scalar one, and the sum is the same single rounded addition. The
// reference tests run both paths.
VANTOR_TARGET_AVX2 void Avx2CostCells(const double* pPrev, double* pRow,
                                      const unsigned char* pEnergy, const double* pUnit, int First,
                                      int Last, const RowBelow& Below,
                                      std::vector<SeamRun>& Changed)
{
    if (Last - First < 3)
    {
        PortableCostCells(pPrev, pRow, pEnergy, pUnit, First, Last, Below, Changed);
        return;
    }
    // Nearly every cell recomputed changes: the last run of changed cells is grown in
    // registers, sixteen cells at a time, and put back at the end.
    int RunFirst = -1;
    int RunLast = -3;
    if (!Changed.empty())
    {
        RunFirst = Changed.back().First;
        RunLast = Changed.back().Last;
        Changed.pop_back();
    }
    // As MarkChanged, for the cells from x on whose bits are set in Mask. Unchanged cells
    // inside the mask's span join the run, which costs at most their recomputation.
    auto Mark = [&](int x, unsigned Mask)
    {
        const int From = x + __builtin_ctz(Mask);
        if (From > RunLast + 2)
        {
            if (RunFirst >= 0)
                AppendRun(Changed, RunFirst, RunLast);
            RunFirst = From;
        }
        RunLast = x + 31 - __builtin_clz(Mask);
    };
    int x = First;
    for (; x + 15 <= Last; x += 16)
    {
        if (Below.pCost != nullptr)
        {
            __builtin_prefetch(Below.pCost + x);
            __builtin_prefetch(Below.pCost + x + CostsPerLine);
            __builtin_prefetch(Below.pEnergy + x);
        }
        if (const unsigned Mask = Avx2Sixteen(pPrev, pRow, pEnergy, x))
            Mark(x, Mask);
    }
    // The last block overlaps cells already done: they come out equal to what was just stored,
    // so only the cells not done yet can show a change.
    if (x <= Last && x > First)
    {
        if (const unsigned Mask = Avx2Sixteen(pPrev, pRow, pEnergy, Last - 15))
            Mark(Last - 15, Mask);
    }
    else
    {
        for (; x + 3 <= Last; x += 4)
            if (const unsigned Mask = Avx2Block(pPrev, pRow, pEnergy, x))
                Mark(x, Mask);
        if (x <= Last)
            if (const unsigned Mask = Avx2Block(pPrev, pRow, pEnergy, Last - 3))
                Mark(Last - 3, Mask);
    }
    if (RunFirst >= 0)
        AppendRun(Changed, RunFirst, RunLast);
}

// Sixteen energy costs at once, stored.
VANTOR_TARGET_AVX2 void Avx2StoreEnergyCosts(const unsigned char* pEnergies, double* pCosts)
{
    const __m256i Bytes =
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pEnergies)));
    _mm256_storeu_pd(pCosts, Avx2EnergyCosts<0>(Bytes));
    _mm256_storeu_pd(pCosts + 4, Avx2EnergyCosts<1>(Bytes));
    _mm256_storeu_pd(pCosts + 8, Avx2EnergyCosts<2>(Bytes));
    _mm256_storeu_pd(pCosts + 12, Avx2EnergyCosts<3>(Bytes));
}
#endif

// Moves Count cells of p from From to To as memmove does. The moves of a cut are short, most
// of them under two cache lines, where the call and the checks of a library memmove cost more
// than the move itself: up to 128 bytes are all loaded, in pieces that may overlap, before
// any is stored, so that the overlap of the two places does not matter.
template <class T> inline void MoveCells(T* p, std::ptrdiff_t To, std::ptrdiff_t From, int Count)
{
    unsigned char* pTo = reinterpret_cast<unsigned char*>(p + To);
    const unsigned char* pFrom = reinterpret_cast<const unsigned char*>(p + From);
    const std::size_t Bytes = static_cast<std::size_t>(Count) * sizeof(T);
    struct Piece16
    {
        std::uint64_t Low, High;
    };
    // Pieces of type P from both ends, Pairs of each: Bytes must lie in [P, 2 * Pairs * P].
    auto Move = [&](auto Type, auto PairsConstant)
    {
        using P = decltype(Type);
        constexpr int Pairs = decltype(PairsConstant)::value;
        P Head[Pairs], Tail[Pairs];
        for (int k = 0; k < Pairs; ++k)
        {
            std::memcpy(&Head[k], pFrom + k * sizeof(P), sizeof(P));
            std::memcpy(&Tail[k], pFrom + Bytes - (k + 1) * sizeof(P), sizeof(P));
        }
        for (int k = 0; k < Pairs; ++k)
        {
            std::memcpy(pTo + k * sizeof(P), &Head[k], sizeof(P));
            std::memcpy(pTo + Bytes - (k + 1) * sizeof(P), &Tail[k], sizeof(P));
        }
    };
    using One = std::integral_constant<int, 1>;
    if (Bytes > 128)
        std::memmove(pTo, pFrom, Bytes);
    else if (Bytes > 64)
        Move(Piece16(), std::integral_constant<int, 4>());
    else if (Bytes > 32)
        Move(Piece16(), std::integral_constant<int, 2>());
    else if (Bytes >= 16)
        Move(Piece16(), One());
    else if (Bytes >= 8)
        Move(std::uint64_t(), One());
    else if (Bytes >= 4)
        Move(std::uint32_t(), One());
    else if (Bytes >= 2)
        Move(std::uint16_t(), One());
    else if (Bytes == 1)
        *pTo = *pFrom;
}

const int Tile = 32;

// Seams kept before the picture is cut: few enough to keep memory small, many enough that the
// sweeps over the picture cost little.
const int SeamBatch = 256;

// Copies a Width x Height block from a compact buffer into rows, transposing when asked; tiled
// so both sides are walked in cache-sized pieces.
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

// A buffer's size, refused rather than wrapped into a smaller allocation.
std::size_t Times(std::size_t A, std::size_t B)
{
    if (B != 0 && A > PTRDIFF_MAX / B)
        throw std::bad_alloc();
    return A * B;
}

// Cells of the maps: rows of Width cells in blocks, for Height rows.
std::size_t MapCells(int Width, int Height)
{
    return Times(static_cast<std::size_t>(Height),
                 static_cast<std::size_t>(SeamRowBlocks::StrideFor(Width)));
}

} // namespace

void SeamEnergyCosts(const unsigned char* pEnergies, double* pCosts)
{
#ifdef VANTOR_HAVE_AVX2
    if (Simd::ActivePath() == Simd::Path::Avx2)
    {
        Avx2StoreEnergyCosts(pEnergies, pCosts);
        return;
    }
#endif
    for (int k = 0; k < EnergyCostsAtOnce; ++k)
        pCosts[k] = EnergyCost(pEnergies[k]);
}

SeamCarvingBuffers::Memory::Memory(std::size_t Bytes)
    : m_pData(PixelMemory::Allocate(Bytes)), m_Bytes(Bytes)
{
}

SeamCarvingBuffers::Memory::~Memory()
{
    PixelMemory::Release(m_pData, m_Bytes);
}

SeamCarvingBuffers::SeamCarvingBuffers(int Width, int Height, bool Horizontal, bool Vertical)
{
    const std::size_t HorizontalCells = Horizontal ? MapCells(Height, Width) : 0;
    const std::size_t Cells = std::max(HorizontalCells, Vertical ? MapCells(Width, Height) : 0);
    // A cache line more, for the vector loop's loads ahead, which may reach past the last row.
    m_Cost.reset(new Memory(Times(Cells + CostsPerLine, sizeof(double))));
    m_Energy.reset(new Memory(Cells));
    if (Horizontal)
    {
        m_Gray.reset(new Memory(HorizontalCells));
        m_Picture.reset(new Memory(Times(Times(Width, Height), sizeof(RGB8))));
    }
}

SeamCarvingPass::SeamCarvingPass(SeamCarvingBuffers& Buffers, RGB8* pPixels, int Width, int Height,
                                 bool Transposed, bool HealEnergy)
    : m_Buffers(Buffers), m_Width(Transposed ? Height : Width),
      m_Height(Transposed ? Width : Height), m_Transposed(Transposed), m_HealEnergy(HealEnergy),
      m_Rows(m_Width, m_Height), m_Stride(m_Rows.Stride()),
      m_pCost(static_cast<double*>(Buffers.m_Cost->Data())),
      m_pEnergy(static_cast<unsigned char*>(Buffers.m_Energy->Data())),
      m_pGray(HealEnergy ? static_cast<unsigned char*>(Buffers.m_Gray->Data()) : nullptr),
      m_pPicture(Transposed ? static_cast<RGB8*>(Buffers.m_Picture->Data()) : pPixels),
      m_pCaller(pPixels), m_Seam(m_Height),
      m_Seams(new int[static_cast<std::size_t>(SeamBatch) * m_Height]), m_SeamCount(0),
      m_CostCells(PortableCostCells)
{
#ifdef VANTOR_HAVE_AVX2
    if (Simd::ActivePath() == Simd::Path::Avx2)
        m_CostCells = Avx2CostCells;
#endif
    const int W = m_Width;
    if (Transposed)
        CopyRows(pPixels, W, m_Height, true, [this](int y) { return PictureRow(y); });
    // The rows start packed; filler follows each of them.
    for (int y = 0; y < m_Height; ++y)
    {
        std::fill(EnergyRow(y) + W, EnergyRow(y) + m_Stride, EnergyFiller);
        std::fill(CostRow(y) + W, CostRow(y) + m_Stride, CostFiller);
        if (HealEnergy)
        {
            const RGB8* pSrc = PictureRow(y);
            unsigned char* pGray = GrayRow(y);
            for (int x = 0; x < W; ++x)
                pGray[x] = static_cast<unsigned char>(GrayLevel(pSrc[x]));
            std::fill(pGray + W, pGray + m_Stride, GrayFiller);
        }
    }
    if (Buffers.m_EnergyCarried)
        CopyRows(static_cast<const unsigned char*>(Buffers.m_Picture->Data()), W, m_Height,
                 Transposed, [this](int y) { return EnergyRow(y); });
    else
        ComputeEnergyMap();
    for (int e = 0; e < EnergyLevels; ++e)
        m_Unit[e] = EnergyCost(static_cast<unsigned char>(e));
    m_Changed.reserve(RunCapacity);
    m_Dirty.reserve(RunCapacity);
    ComputeCostMap();
}

// The energy of every cell from the gray levels around it, as ImSeamCarver::ComputeEnergyMap
// has it. Transposed, the two differences trade places, which leaves their sum as it is. The
// gray levels are the map's when the pass keeps one, else three rows made as they are needed.
void SeamCarvingPass::ComputeEnergyMap()
{
    const int W = m_Width;
    const int H = m_Height;
    std::vector<unsigned char> Made(m_HealEnergy ? 0 : static_cast<std::size_t>(3) * W);
    auto Gray = [&](int y) -> unsigned char*
    {
        if (m_HealEnergy)
            return GrayRow(y);
        return Made.data() + static_cast<std::ptrdiff_t>(y % 3) * W;
    };
    auto MakeGray = [&](int y)
    {
        if (m_HealEnergy)
            return;
        const RGB8* pSrc = PictureRow(y);
        unsigned char* pGray = Gray(y);
        for (int x = 0; x < W; ++x)
            pGray[x] = static_cast<unsigned char>(GrayLevel(pSrc[x]));
    };
    MakeGray(0);
    for (int y = 0; y < H; ++y)
    {
        if (y + 1 < H)
            MakeGray(y + 1);
        const unsigned char* pUp = Gray(std::max(y - 1, 0));
        const unsigned char* pMid = Gray(y);
        const unsigned char* pDown = Gray(std::min(y + 1, H - 1));
        unsigned char* pEnergy = EnergyRow(y);
        auto Edge = [&](int x)
        { pEnergy[x] = Energy(pMid[Clamp(x - 1, W)], pMid[Clamp(x + 1, W)], pUp[x], pDown[x]); };
        Edge(0);
        // Clear of the ends, without clamping, for the compiler to vectorise.
        for (int x = 1; x + 1 < W; ++x)
            pEnergy[x] = Energy(pMid[x - 1], pMid[x + 1], pUp[x], pDown[x]);
        if (W > 1)
            Edge(W - 1);
    }
}

// The picture's rows are cut only here, all seams at once: the cuts are replayed on a row of
// column numbers (small, so it stays in the fastest cache, and kept in blocks like the maps),
// then each pixel is fetched once.
void SeamCarvingPass::CarvePictureRow(int y, SeamRowBlocks& Columns, int* pNumbers)
{
    const int W = m_Width;
    // Column number W stands for filler; the spare cells past the row hold it from the start.
    Columns.Restart(0);
    for (int x = 0; x < W; ++x)
        pNumbers[x] = x;
    std::fill(pNumbers + W, pNumbers + Columns.Stride(), W);
    const int* pCuts = m_Seams.get() + static_cast<std::ptrdiff_t>(y) * SeamBatch;
    for (int k = 0; k < m_SeamCount; ++k)
        Columns.Cut(
            0, pCuts[k],
            [pNumbers](std::ptrdiff_t To, std::ptrdiff_t From, int Count) {
                std::memmove(pNumbers + To, pNumbers + From,
                             static_cast<std::size_t>(Count) * sizeof(int));
            },
            [pNumbers, W](std::ptrdiff_t From, std::ptrdiff_t To)
            { std::fill(pNumbers + From, pNumbers + To, W); });
    // Kept columns stay in order, so column x or later is still unread when x is written.
    RGB8* pPixels = PictureRow(y);
    for (Span S = Columns.SpanAt(0, 0);; S = Columns.Next(0, S))
    {
        for (int x = S.First; x < S.End; ++x)
        {
            const int Column = pNumbers[x + S.Shift];
            pPixels[x] = Column < W ? pPixels[Column] : PictureFiller();
        }
        if (S.End == W)
            break;
    }
}

void SeamCarvingPass::CarvePicture()
{
    if (m_SeamCount == 0)
        return;
    SeamRowBlocks Columns(m_Width, 1);
    std::vector<int> Numbers(Columns.Stride());
    for (int y = 0; y < m_Height; ++y)
        CarvePictureRow(y, Columns, Numbers.data());
    m_SeamCount = 0;
}

void SeamCarvingPass::CopyOut(bool CarryEnergy)
{
    CarvePicture();
    if (m_Transposed)
        CopyRowsOut([this](int y) { return PictureRow(y); }, m_Width, m_Height, true, m_pCaller);
    if (!CarryEnergy)
        return;
    // Each energy row closed up into one piece: the blocks lie no earlier than their cells.
    for (int y = 0; y < m_Height; ++y)
    {
        unsigned char* pRow = EnergyRow(y);
        for (Span S = m_Rows.SpanAt(y, 0);; S = m_Rows.Next(y, S))
        {
            if (S.Shift != 0)
                std::memmove(pRow + S.First, pRow + S.First + S.Shift,
                             static_cast<std::size_t>(S.End - S.First));
            if (S.End == m_Width)
                break;
        }
    }
    CopyRowsOut([this](int y) { return EnergyRow(y); }, m_Width, m_Height, m_Transposed,
                static_cast<unsigned char*>(m_Buffers.m_Picture->Data()));
    m_Buffers.m_EnergyCarried = true;
}

// The rows are still packed.
void SeamCarvingPass::ComputeCostMap()
{
    const int W = m_Width;
    double* pRow = CostRow(0);
    const unsigned char* pE = EnergyRow(0);
    for (int x = 0; x < W; ++x)
        pRow[x] = m_Unit[pE[x]];
    for (int y = 1; y < m_Height; ++y)
    {
        const double* pPrev = CostRow(y - 1);
        auto Prev = [pPrev](int j) { return pPrev[j]; };
        pRow = CostRow(y);
        pE = EnergyRow(y);
        pRow[0] = m_Unit[pE[0]] + CheapestBefore(Prev, 0, W);
        for (int x = 1; x + 1 < W; ++x)
            pRow[x] = m_Unit[pE[x]] + LeastOfThree(pPrev[x - 1], pPrev[x], pPrev[x + 1]);
        if (W > 1)
            pRow[W - 1] = m_Unit[pE[W - 1]] + CheapestBefore(Prev, W - 1, W);
    }
}

void SeamCarvingPass::Backtrack()
{
    const int W = m_Width;
    const int Bottom = m_Height - 1;
    // The first least cost of the bottom row, block by block.
    const double* pRow = CostRow(Bottom);
    int c = 0;
    double Least = pRow[m_Rows.Place(Bottom, 0)];
    for (Span S = m_Rows.SpanAt(Bottom, 0);; S = m_Rows.Next(Bottom, S))
    {
        for (int x = S.First; x < S.End; ++x)
            if (pRow[x + S.Shift] < Least)
            {
                Least = pRow[x + S.Shift];
                c = x;
            }
        if (S.End == W)
            break;
    }
    m_Seam[Bottom] = c;
    for (int y = Bottom - 1; y >= 0; --y)
    {
        // Fetch where the seam can be BacktrackAhead rows up.
        if (y >= BacktrackAhead)
        {
            const int Ahead = y - BacktrackAhead;
            const std::ptrdiff_t At = m_Rows.Place(Ahead, c);
            const double* pAhead = CostRow(Ahead);
            __builtin_prefetch(pAhead + std::max<std::ptrdiff_t>(At - BacktrackAhead, 0));
            __builtin_prefetch(pAhead +
                               std::min<std::ptrdiff_t>(At + BacktrackAhead, m_Stride - 1));
        }
        pRow = CostRow(y);
        const Span S = m_Rows.SpanAt(y, c);
        if (c > S.First && c + 1 < S.End)
        {
            const double* pCells = pRow + S.Shift;
            c = ClimbStep([pCells](int x) { return pCells[x]; }, c, W);
        }
        else
            c = ClimbStep([&](int x) { return pRow[m_Rows.Place(y, x)]; }, c, W);
        m_Seam[y] = c;
    }
}

// Every map of the row moves alike, so one block layout serves them all.
void SeamCarvingPass::CutRow(int y)
{
    double* pCost = CostRow(y);
    unsigned char* pEnergy = EnergyRow(y);
    unsigned char* pGray = m_HealEnergy ? GrayRow(y) : nullptr;
    m_Rows.Cut(
        y, m_Seam[y],
        [=](std::ptrdiff_t To, std::ptrdiff_t From, int Count)
        {
            MoveCells(pCost, To, From, Count);
            MoveCells(pEnergy, To, From, Count);
            if (pGray != nullptr)
                MoveCells(pGray, To, From, Count);
        },
        [=](std::ptrdiff_t From, std::ptrdiff_t To)
        {
            std::fill(pCost + From, pCost + To, CostFiller);
            std::fill(pEnergy + From, pEnergy + To, EnergyFiller);
            if (pGray != nullptr)
                std::fill(pGray + From, pGray + To, GrayFiller);
        });
}

// The gray levels that the two energies read (columns c - 2 to c + 1 of this row, c - 1 and c
// of the rows above and below, all clamped to the picture) are fetched once, through the
// blocks they lie in.
void SeamCarvingPass::HealEnergyRow(int y)
{
    const int W = m_Width;
    const int c = m_Seam[y];
    const int Up = std::max(y - 1, 0);
    const int Down = std::min(y + 1, m_Height - 1);
    // Nearly always the cut lies away from the row's ends and the cells read lie side by side
    // in one block of each row: HealAroundCut and EnergyAt, unrolled.
    if (c >= 2 && c + 1 < W)
    {
        const Span Here = m_Rows.SpanAt(y, c);
        const Span Above = m_Rows.SpanAt(Up, c);
        const Span Below = m_Rows.SpanAt(Down, c);
        if (Here.First <= c - 2 && c + 1 < Here.End && Above.First < c && Below.First < c)
        {
            const unsigned char* pMid = GrayRow(y) + Here.Shift;
            const unsigned char* pUp = GrayRow(Up) + Above.Shift;
            const unsigned char* pDown = GrayRow(Down) + Below.Shift;
            unsigned char* pEnergy = EnergyRow(y) + Here.Shift;
            pEnergy[c - 1] = Energy(pMid[c - 2], pMid[c], pUp[c - 1], pDown[c - 1]);
            pEnergy[c] = Energy(pMid[c - 1], pMid[c + 1], pUp[c], pDown[c]);
            return;
        }
    }
    const int Rows[3] = {Up, y, Down};
    unsigned char Around[3][4];
    for (int r = 0; r < 3; ++r)
    {
        const unsigned char* pGray = GrayRow(Rows[r]);
        const Span S = m_Rows.SpanAt(Rows[r], c);
        for (int k = r == 1 ? 0 : 1; k < (r == 1 ? 4 : 3); ++k)
        {
            const int x = Clamp(c - 2 + k, W);
            Around[r][k] =
                pGray[x >= S.First && x < S.End ? x + S.Shift : m_Rows.Place(Rows[r], x)];
        }
    }
    // Every column asked for is one of the clamped ones, and no less than c - 2.
    auto Gray = [&](int x, int Row) { return static_cast<int>(Around[Row - y + 1][x - c + 2]); };
    unsigned char* pRow = EnergyRow(y);
    const Span Here = m_Rows.SpanAt(y, c);
    HealAroundCut(
        c, [&](int x) { return EnergyAt(Gray, W, m_Height, x, y); },
        [&](int x, unsigned char Energy)
        { pRow[x >= Here.First && x < Here.End ? x + Here.Shift : m_Rows.Place(y, x)] = Energy; });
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

// The first cell of a row below the first: its predecessors looked up one by one.
void SeamCarvingPass::UpdateFirstCell(int y)
{
    const double* pPrev = CostRow(y - 1);
    auto Prev = [&](int j) { return pPrev[m_Rows.Place(y - 1, j)]; };
    double& Cell = CostRow(y)[m_Rows.Place(y, 0)];
    const double Value =
        m_Unit[EnergyRow(y)[m_Rows.Place(y, 0)]] + CheapestBefore(Prev, 0, m_Width);
    if (Value != Cell || m_Width == 1)
        MarkChanged(m_Changed, 0, 0);
    Cell = Value;
}

// The last cell of a row below the first, recomputed for every seam: the filler cut in there is
// new, so it counts as changed whatever its value. It and the cell before it lie in the row's
// last block unless that block holds the last cell alone.
void SeamCarvingPass::UpdateLastCell(int y)
{
    const int Last = m_Width - 1;
    const Span Here = m_Rows.LastSpan(y);
    const Span Above = m_Rows.LastSpan(y - 1);
    const double* pPrev = CostRow(y - 1);
    auto Prev = [&](int j)
    { return pPrev[j >= Above.First ? j + Above.Shift : m_Rows.Place(y - 1, j)]; };
    const std::ptrdiff_t At = Last + Here.Shift;
    CostRow(y)[At] = m_Unit[EnergyRow(y)[At]] + CheapestBefore(Prev, Last, m_Width);
    MarkChanged(m_Changed, Last, Last);
}

// Nearly every row ends in a short run: the new last cell and the few before it that its
// changes reach. Recomputes cells First..Width - 1 of row y when they are few and lie in the
// last blocks of this row and the row above, as they nearly always do; else returns false.
bool SeamCarvingPass::UpdateRowEnd(int y, int First)
{
    const int Last = m_Width - 1;
    if (y == 0 || First == 0 || Last - First >= EndRunCells)
        return false;
    const Span Here = m_Rows.LastSpan(y);
    const Span Above = m_Rows.LastSpan(y - 1);
    if (First < Here.First || First - 1 < Above.First)
        return false;
    const double* pPrev = CostRow(y - 1) + Above.Shift;
    double* pRow = CostRow(y) + Here.Shift;
    const unsigned char* pE = EnergyRow(y) + Here.Shift;
    for (int x = First; x < Last; ++x)
    {
        const double Value = m_Unit[pE[x]] + LeastOfThree(pPrev[x - 1], pPrev[x], pPrev[x + 1]);
        if (Value != pRow[x])
            MarkChanged(m_Changed, x, x);
        pRow[x] = Value;
    }
    pRow[Last] = m_Unit[pE[Last]] + Least(pPrev[Last - 1], pPrev[Last]);
    MarkChanged(m_Changed, Last, Last);
    return true;
}

// Cells First..Last of row y. The inner cells go to the vector loop in pieces that lie side by
// side in both rows: within one block of this row, with all three cells above in one block of
// the row above. The few cells whose cells above lie in two blocks are done one by one.
void SeamCarvingPass::UpdateCostCells(int y, int First, int Last)
{
    const int W = m_Width;
    double* pRow = CostRow(y);
    const unsigned char* pE = EnergyRow(y);
    if (y == 0)
    {
        for (Span S = m_Rows.SpanAt(0, First);; S = m_Rows.Next(0, S))
        {
            for (int x = std::max(First, S.First); x <= std::min(Last, S.End - 1); ++x)
            {
                const double Value = m_Unit[pE[x + S.Shift]];
                if (Value != pRow[x + S.Shift] || x == W - 1)
                    MarkChanged(m_Changed, x, x);
                pRow[x + S.Shift] = Value;
            }
            if (S.End > Last)
                return;
        }
    }
    int x = First;
    if (x == 0)
    {
        UpdateFirstCell(y);
        ++x;
    }
    const bool LastIsEnd = Last == W - 1 && x <= Last;
    const int InnerLast = LastIsEnd ? Last - 1 : Last;
    if (x <= InnerLast)
    {
        const double* pPrevRow = CostRow(y - 1);
        Span Here = m_Rows.SpanAt(y, x);
        Span Above = m_Rows.SpanAt(y - 1, x);
        while (x <= InnerLast)
        {
            if (x == Here.End)
                Here = m_Rows.Next(y, Here);
            if (x == Above.End)
                Above = m_Rows.Next(y - 1, Above);
            if (x == Above.First || x + 1 == Above.End)
            {
                // The cells above lie in two blocks: one cell alone.
                auto Prev = [&](int j) {
                    return pPrevRow[j >= Above.First && j < Above.End ? j + Above.Shift
                                                                      : m_Rows.Place(y - 1, j)];
                };
                const std::ptrdiff_t At = x + Here.Shift;
                const double Value =
                    m_Unit[pE[At]] + LeastOfThree(Prev(x - 1), Prev(x), Prev(x + 1));
                if (Value != pRow[At])
                    MarkChanged(m_Changed, x, x);
                pRow[At] = Value;
                ++x;
                continue;
            }
            const int End = std::min(InnerLast, std::min(Here.End - 1, Above.End - 2));
            RowBelow Below = {nullptr, nullptr};
            if (y + 1 < m_Height)
            {
                const std::ptrdiff_t Shift = m_Rows.SpanAt(y + 1, x).Shift;
                Below = {CostRow(y + 1) + Shift, EnergyRow(y + 1) + Shift};
            }
            m_CostCells(pPrevRow + Above.Shift, pRow + Here.Shift, pE + Here.Shift, m_Unit, x, End,
                        Below, m_Changed);
            x = End + 1;
        }
    }
    if (LastIsEnd)
        UpdateLastCell(y);
}

void SeamCarvingPass::UpdateCostRow(int y)
{
    CollectDirtyRuns(y);
    m_Changed.clear();
    for (const SeamRun& R : m_Dirty)
        if (!(R.Last == m_Width - 1 && UpdateRowEnd(y, R.First)))
            UpdateCostCells(y, R.First, R.Last);
}

// The seam is known for every row before the first cut: start loading the cells that a row's
// cut moves while earlier rows are being worked on.
void SeamCarvingPass::PrefetchRow(int y)
{
    const int c = m_Seam[y];
    const Span S = m_Rows.SpanAt(y, c);
    const std::ptrdiff_t Base = RowBase(y);
    const int Far = c - S.First < S.End - 1 - c ? S.First : S.End - 1;
    for (const std::ptrdiff_t At : {c + S.Shift, Far + S.Shift})
    {
        if (m_HealEnergy)
            __builtin_prefetch(m_pGray + Base + At);
        __builtin_prefetch(m_pEnergy + Base + At);
    }
    const double* pCost = CostRow(y);
    for (int x = std::min(c, Far); x <= std::max(c, Far); x += CostsPerLine)
        __builtin_prefetch(pCost + x + S.Shift);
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
        CutRow(0);
    for (int y = 0; y < m_Height; ++y)
    {
        if (y + CutAhead < m_Height)
            PrefetchRow(y + CutAhead);
        if (m_HealEnergy)
        {
            // Healing row y reads the rows around it, already cut.
            if (y + 1 < m_Height)
                CutRow(y + 1);
            HealEnergyRow(y);
        }
        else
            CutRow(y);
        UpdateCostRow(y);
    }
}

} // namespace Vantor
