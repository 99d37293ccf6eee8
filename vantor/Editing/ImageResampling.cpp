// The two-pass resampler. Each axis gets one list of weighted source samples per destination
// index; every output sample is the weighted sum over its list, in list order, in double
// precision, divided by the list's weight sum, rounded half away from zero and clamped. When
// both axes change, the rows across feed the pass down directly (ResampleBothAxes), with the
// same bytes as a full intermediate image would give. The pass down keeps either a ring of the
// rows its taps span or, on strong shrinks, a row of partial sums per open output row, whichever
// is fewer rows, so its memory stays small at any scale. The loops are in ResamplingLoops.
#include "Editing/ImageResampling.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/Debug.h"
#include "core/Exceptions.h"
#include "Editing/ResamplingLoops.h"
#include "PixelMemory.h"

namespace Vantor
{

void ImResampler::ContributorRow::Free()
{
    delete[] m_pLists;
    m_pLists = nullptr;
    m_Size = 0;
}

void ImResampler::ContributorRow::Compute(ImResamplingFilter* pFilter, double Scale,
                                          unsigned SrcSize, unsigned DstSize)
{
    VANTOR_ASSERT(pFilter != NULL);
    VANTOR_ASSERT(Scale > 0.0);
    Free();
    if (pFilter == NULL)
        VANTOR_THROW(ExNullPointerDereference);

    m_pLists = new ContributorList[DstSize];
    m_Size = DstSize;

    const bool Shrinking = Scale < 1.0;
    const double Width = Shrinking ? pFilter->m_Support / Scale : pFilter->m_Support;
    const double Last = static_cast<double>(SrcSize) - 1.0;
    for (unsigned i = 0; i < DstSize; ++i)
    {
        ContributorList& List = m_pLists[i];
        // No half-pixel offset: destination 0 sits exactly on source 0.
        const double Centre = static_cast<double>(i) / Scale;
        // Candidates outside the source would be dropped; clamping the window first also keeps
        // a huge window (or a broken scale) away from integer conversion.
        double Left = std::floor(Centre - Width);
        double Right = std::ceil(Centre + Width);
        if (!(Left >= 0.0))
            Left = 0.0;
        if (!(Right <= Last))
            Right = Last;
        const unsigned Room = Right >= Left ? static_cast<unsigned>(Right - Left) + 1 : 0;
        List.m_pContributors = new Contributor[Room > 0 ? Room : 1];

        for (int j = static_cast<int>(Left); j <= static_cast<int>(Right) && Room > 0; ++j)
        {
            const double Weight = Shrinking ? Scale * pFilter->Evaluate(Scale * (Centre - j))
                                            : pFilter->Evaluate(Centre - j);
            if (Weight == 0.0)
                continue;
            List.m_pContributors[List.m_Count].m_Pixel = j;
            List.m_pContributors[List.m_Count].m_Weight = Weight;
            ++List.m_Count;
            List.m_WeightSum += Weight;
        }

        // Enlarging by more than 2 with a narrow kernel leaves the samples beyond the last
        // source pixel without any contributor: they repeat the nearest source sample instead
        // of turning black.
        if (List.m_Count == 0 && SrcSize > 0)
        {
            double Nearest = std::floor(Centre + 0.5);
            if (!(Nearest >= 0.0))
                Nearest = 0.0;
            if (!(Nearest <= Last))
                Nearest = Last;
            List.m_pContributors[0].m_Pixel = static_cast<int>(Nearest);
            List.m_pContributors[0].m_Weight = 1.0;
            List.m_Count = 1;
            List.m_WeightSum = 1.0;
        }
    }
}

namespace
{

using Resampling::Loops;
using Resampling::WeightTable;

const std::size_t kCacheLineBytes = 64;
const std::size_t kDoublesPerLine = kCacheLineBytes / sizeof(double);

// Doubles on cache-line boundaries, so that vector loads do not straddle lines.
class AlignedDoubles
{
public:
    explicit AlignedDoubles(std::size_t Count)
        : m_Bytes(Count * sizeof(double)),
          m_pData(static_cast<double*>(PixelMemory::Allocate(m_Bytes, kCacheLineBytes)))
    {
    }
    ~AlignedDoubles() { PixelMemory::Release(m_pData, m_Bytes); }
    AlignedDoubles(const AlignedDoubles&) = delete;
    AlignedDoubles& operator=(const AlignedDoubles&) = delete;

    double* Get() const { return m_pData; }

private:
    std::size_t m_Bytes;
    double* m_pData;
};

void BuildTable(ImResamplingFilter* pFilter, double Scale, int SrcSize, unsigned DstSize,
                WeightTable& Table)
{
    ImResampler::ContributorRow Row;
    Row.Compute(pFilter, Scale, static_cast<unsigned>(SrcSize), DstSize);
    Resampling::BuildWeightTable(Row, SrcSize, Table);
}

// Rows across are made as many at a time as the loops take.
const int kFillRows = Resampling::RowsAtOnce;
// Rows down that the accumulating form adds to its open sums in one go: enough to amortise
// reloading each partial sum, few enough to stay in cache; whole fills, so that none is split.
const int kChunkRows = 8;
static_assert(kChunkRows % kFillRows == 0, "a chunk is made of whole fills");
// Values across per block of the accumulating form: a block of the chunk takes half the
// first-level cache, leaving the rest to the sums it feeds; whole steps of the loops down, so
// that only a row's end takes their slower tail.
const std::size_t kBlockValues = 256;
const std::size_t kFirstLevelCacheBytes = 32 * 1024;
static_assert(kChunkRows * kBlockValues * sizeof(double) <= kFirstLevelCacheBytes / 2,
              "a block of the chunk must leave room in the first-level cache");
static_assert(kBlockValues % Resampling::DownStep == 0, "a block is whole steps of the loops");

// Rows of RowValues doubles on whole cache lines, with room for what the loops across write
// past a row's end.
std::size_t RowStride(std::size_t RowValues)
{
    return (RowValues + Resampling::RowOverhang + kDoublesPerLine - 1) / kDoublesPerLine *
           kDoublesPerLine;
}

// The ring's rows: those the taps of one output span, and the rows a fill brings beyond the
// first one needed.
int RingCapacity(const WeightTable& Table)
{
    return Table.RingRows + kFillRows - 1;
}

// The pass down as a ring just deep enough for the taps and the rows filled ahead: each output
// row sums its taps at once. Right when the taps are few, as when enlarging.
template <class FillRows>
void RunDownRing(const Loops& K, const WeightTable& Table, int SrcRows, std::size_t RowValues,
                 FillRows Fill, RGB8* pDst)
{
    const int Capacity = RingCapacity(Table);
    const std::size_t Stride = RowStride(RowValues);
    AlignedDoubles Ring(static_cast<std::size_t>(Capacity) * Stride);
    auto Slot = [&](int r) { return Ring.Get() + static_cast<std::size_t>(r % Capacity) * Stride; };
    std::vector<const double*> Rows(Table.Taps);
    unsigned char* pOut = reinterpret_cast<unsigned char*>(pDst);
    int Filled = -1;
    for (int i = 0; i < Table.Size(); ++i, pOut += RowValues)
    {
        const int First = Table.First[i];
        while (Filled < First + Table.Taps - 1)
        {
            const int Count = std::min(kFillRows, SrcRows - 1 - Filled);
            double* Slots[kFillRows];
            for (int r = 0; r < Count; ++r)
                Slots[r] = Slot(Filled + 1 + r);
            Fill(Filled + 1, Count, Slots);
            Filled += Count;
        }
        for (int k = 0; k < Table.Taps; ++k)
            Rows[k] = Slot(First + k);
        K.Column(nullptr, Rows.data(), &Table.Weights[static_cast<std::size_t>(i) * Table.Taps],
                 Table.Taps, Table.WeightSum[i], RowValues, pOut);
    }
}

// Where each output row down takes its rows in the accumulating form.
struct Windows
{
    std::vector<int> Lo, Hi; // first and last row of non-zero weight
    std::vector<int> Order;  // output rows by first row
    int LastRow = -1;        // the last row any output needs
    int Open = 0;            // partial sums kept at once

    explicit Windows(const WeightTable& Table)
    {
        const int Size = Table.Size();
        Lo.resize(Size);
        Hi.resize(Size);
        Order.resize(Size);
        for (int i = 0; i < Size; ++i)
        {
            // Zero weights add nothing, so the rows outside them are skipped; an output whose
            // weights are all zero keeps one, whose sum is the 0 it must give.
            const double* w = &Table.Weights[static_cast<std::size_t>(i) * Table.Taps];
            int a = 0, b = Table.Taps - 1;
            while (a < b && w[a] == 0.0)
                ++a;
            while (b > a && w[b] == 0.0)
                --b;
            Lo[i] = Table.First[i] + a;
            Hi[i] = Table.First[i] + b;
            Order[i] = i;
            LastRow = std::max(LastRow, Hi[i]);
        }
        std::stable_sort(Order.begin(), Order.end(), [&](int a, int b) { return Lo[a] < Lo[b]; });
        // A partial sum lives from the chunk of its first row through the chunk of its last.
        const int Chunks = LastRow / kChunkRows + 2;
        std::vector<int> Change(Chunks, 0);
        for (int i = 0; i < Size; ++i)
            if (Lo[i] / kChunkRows < Hi[i] / kChunkRows)
            {
                ++Change[Lo[i] / kChunkRows];
                --Change[Hi[i] / kChunkRows + 1];
            }
        for (int c = 0, Alive = 0; c < Chunks; ++c)
            Open = std::max(Open, Alive += Change[c]);
    }
};

// The pass down for strong shrinks, whose windows span many rows: each output row keeps a row
// of partial sums, and the rows across are added to every open sum a chunk at a time as they
// arrive. Only the windows open at once hold memory, a few whatever the shrink; every sum still
// takes its rows in list order.
template <class FillRows>
void RunDownAccumulating(const Loops& K, const WeightTable& Table, const Windows& Win,
                         std::size_t RowValues, FillRows Fill, RGB8* pDst)
{
    const std::size_t Stride = RowStride(RowValues);
    AlignedDoubles Chunk(kChunkRows * Stride);
    AlignedDoubles Sums(static_cast<std::size_t>(Win.Open) * Stride);
    std::vector<double*> FreeSums(Win.Open);
    for (int s = 0; s < Win.Open; ++s)
        FreeSums[s] = Sums.Get() + static_cast<std::size_t>(s) * Stride;
    // What one open output row takes from the chunk at hand.
    struct Piece
    {
        int Index;
        double* pSum; // its partial sums; null before its first piece
        int First, Count;
        const double* pWeights;
        const double* pFrom;
        bool Last;
    };
    std::vector<Piece> Open;
    std::size_t Next = 0;
    unsigned char* pOut = reinterpret_cast<unsigned char*>(pDst);
    for (int c0 = 0; c0 <= Win.LastRow; c0 += kChunkRows)
    {
        const int c1 = std::min(c0 + kChunkRows - 1, Win.LastRow);
        for (int y = c0; y <= c1; y += kFillRows)
        {
            const int Count = std::min(kFillRows, c1 + 1 - y);
            double* Slots[kFillRows];
            for (int r = 0; r < Count; ++r)
                Slots[r] = Chunk.Get() + static_cast<std::size_t>(y - c0 + r) * Stride;
            Fill(y, Count, Slots);
        }
        while (Next < Win.Order.size() && Win.Lo[Win.Order[Next]] <= c1)
            Open.push_back({Win.Order[Next++], nullptr, 0, 0, nullptr, nullptr, false});
        for (Piece& p : Open)
        {
            p.First = std::max(Win.Lo[p.Index], c0);
            p.Count = std::min(Win.Hi[p.Index], c1) - p.First + 1;
            p.pWeights = &Table.Weights[static_cast<std::size_t>(p.Index) * Table.Taps +
                                        (p.First - Table.First[p.Index])];
            p.Last = Win.Hi[p.Index] <= c1;
            p.pFrom = p.pSum;
            if (!p.pSum && !p.Last)
            {
                p.pSum = FreeSums.back();
                FreeSums.pop_back();
            }
        }
        // Block by block across, so that the chunk's rows stay in cache for every open sum.
        for (std::size_t x = 0; x < RowValues; x += kBlockValues)
        {
            const std::size_t n = std::min(kBlockValues, RowValues - x);
            for (const Piece& p : Open)
            {
                const double* Rows[kChunkRows];
                for (int r = 0; r < p.Count; ++r)
                    Rows[r] = Chunk.Get() + static_cast<std::size_t>(p.First - c0 + r) * Stride + x;
                const double* pFrom = p.pFrom ? p.pFrom + x : nullptr;
                if (p.Last)
                    K.Column(pFrom, Rows, p.pWeights, p.Count, Table.WeightSum[p.Index], n,
                             pOut + static_cast<std::size_t>(p.Index) * RowValues + x);
                else
                    K.Accumulate(pFrom, Rows, p.pWeights, p.Count, n, p.pSum + x);
            }
        }
        for (std::size_t o = 0; o < Open.size();)
        {
            if (!Open[o].Last)
            {
                ++o;
                continue;
            }
            if (Open[o].pSum)
                FreeSums.push_back(Open[o].pSum);
            Open[o] = Open.back();
            Open.pop_back();
        }
    }
}

// The pass down over intermediate rows of RowValues doubles that Fill(First, Count, ppRows)
// produces on demand, up to kFillRows at a time, each once and in ascending order. Of the two forms
// the one that holds fewer rows runs, so the memory stays a few rows whatever the scale.
template <class FillRows>
void RunDown(const Loops& K, const WeightTable& Table, int SrcRows, std::size_t RowValues,
             FillRows Fill, RGB8* pDst)
{
    const Windows Win(Table);
    if (Win.Open + kChunkRows < RingCapacity(Table))
        RunDownAccumulating(K, Table, Win, RowValues, Fill, pDst);
    else
        RunDownRing(K, Table, SrcRows, RowValues, Fill, pDst);
}

// Both passes in one sweep: each row across goes straight from the source into the pass down,
// as the doubles of its rounded bytes, so no intermediate image is needed.
CPtr<Image<RGB8>> ResampleBothAxes(ImResamplingFilter* pFilter, const Image<RGB8>& Src,
                                   unsigned DstWidth, unsigned DstHeight, double xScale,
                                   double yScale)
{
    const int Width = Src.m_Width;
    // Every pixel is written below.
    CPtr<Image<RGB8>> pResult =
        Image<RGB8>::NewUnfilled(static_cast<int>(DstWidth), static_cast<int>(DstHeight));
    WeightTable Across, Down;
    BuildTable(pFilter, xScale, Width, DstWidth, Across);
    BuildTable(pFilter, yScale, Src.m_Height, DstHeight, Down);
    const Loops& K = Resampling::ActiveLoops();
    AlignedDoubles Scratch(Resampling::ScratchDoubles(Width));
    RunDown(
        K, Down, Src.m_Height, 3 * static_cast<std::size_t>(DstWidth),
        [&](int y, int Count, double* const* ppRows)
        {
            const RGB8* Rows[kFillRows];
            for (int r = 0; r < Count; ++r)
                Rows[r] = Src.m_Data + static_cast<std::size_t>(y + r) * Width;
            K.RowsToDoubles(Across, Rows, Count, Width, Scratch.Get(), ppRows);
        },
        pResult->m_Data);
    return pResult;
}

} // namespace

CPtr<Image<RGB8>> ImResampler::HorizontalPass(CPtr<Image<RGB8>> pImg, unsigned DstWidth,
                                              double Scale)
{
    VANTOR_ASSERT(pImg != NULL);
    VANTOR_ASSERT(Scale > 0.0);
    VANTOR_ASSERT(m_pFilter);
    const int Width = pImg->m_Width;
    const int Height = pImg->m_Height;
    CPtr<Image<RGB8>> pResult = Image<RGB8>::NewUnfilled(static_cast<int>(DstWidth), Height);
    WeightTable Table;
    BuildTable(m_pFilter, Scale, Width, DstWidth, Table);
    const Loops& K = Resampling::ActiveLoops();
    AlignedDoubles Scratch(Resampling::ScratchDoubles(Width));
    for (int y = 0; y < Height; y += kFillRows)
    {
        const int Count = std::min(kFillRows, Height - y);
        const RGB8* Src[kFillRows];
        RGB8* Dst[kFillRows];
        for (int r = 0; r < Count; ++r)
        {
            Src[r] = pImg->m_Data + static_cast<std::size_t>(y + r) * Width;
            Dst[r] = pResult->m_Data + static_cast<std::size_t>(y + r) * DstWidth;
        }
        K.RowsToBytes(Table, Src, Count, Width, Scratch.Get(), Dst);
    }
    return pResult;
}

CPtr<Image<RGB8>> ImResampler::VerticalPass(CPtr<Image<RGB8>> pImg, unsigned DstHeight,
                                            double Scale)
{
    VANTOR_ASSERT(pImg != NULL);
    VANTOR_ASSERT(Scale > 0.0);
    VANTOR_ASSERT(m_pFilter);
    const int Width = pImg->m_Width;
    CPtr<Image<RGB8>> pResult = Image<RGB8>::NewUnfilled(Width, static_cast<int>(DstHeight));
    WeightTable Table;
    BuildTable(m_pFilter, Scale, pImg->m_Height, DstHeight, Table);
    const Loops& K = Resampling::ActiveLoops();
    const std::size_t RowValues = 3 * static_cast<std::size_t>(Width);
    const unsigned char* pSrc = reinterpret_cast<const unsigned char*>(pImg->m_Data);
    RunDown(
        K, Table, pImg->m_Height, RowValues,
        [&](int y, int Count, double* const* ppRows)
        {
            for (int r = 0; r < Count; ++r)
                K.ToDoubles(pSrc + (y + r) * RowValues, RowValues, ppRows[r]);
        },
        pResult->m_Data);
    return pResult;
}

CPtr<Image<RGB8>> ImResampler::ResampleImage(CPtr<Image<RGB8>> pImg, unsigned DstWidth,
                                             unsigned DstHeight)
{
    VANTOR_ASSERT(pImg != NULL);
    VANTOR_ASSERT(pImg->m_Width > 0);
    VANTOR_ASSERT(pImg->m_Height > 0);
    VANTOR_ASSERT(DstWidth > 0);
    VANTOR_ASSERT(DstHeight > 0);
    const double xScale = static_cast<double>(DstWidth) / static_cast<double>(pImg->m_Width);
    const double yScale = static_cast<double>(DstHeight) / static_cast<double>(pImg->m_Height);

    // Sound input takes the one-sweep road; anything broken goes pass by pass, so that it
    // reports and fails exactly where that pass does.
    const bool Sound = m_pFilter != NULL && pImg->m_Data != NULL && DstWidth > 0 && DstHeight > 0;
    if (Sound && xScale != 1.0 && yScale != 1.0)
        return ResampleBothAxes(m_pFilter, *pImg, DstWidth, DstHeight, xScale, yScale);

    CPtr<Image<RGB8>> pIntermediate;
    if (xScale != 1.0)
        pIntermediate = HorizontalPass(pImg, DstWidth, xScale);
    else if (yScale != 1.0)
        pIntermediate = pImg; // only read by the pass down, never changed
    else
    {
        pIntermediate = new Image<RGB8>();
        *pIntermediate = *pImg;
    }
    if (yScale != 1.0)
        return VerticalPass(pIntermediate, DstHeight, yScale);
    return pIntermediate;
}

} // namespace Vantor

// Nearest-neighbour service: each destination pixel copies the source pixel under it.

CPtr<Image<RGB8>> CImageResamplingService::ResampleImage(CPtr<Image<RGB8>> pSrc, int Width,
                                                         int Height, eResamplingFilter Filter)
{
    if (Filter == FilterNearestNeighbour)
        return NearestNeighbour(pSrc, Width, Height);
    VANTOR_ERROR("Requested resampling filter not yet supported.");
    return CPtr<Image<RGB8>>();
}

CPtr<Image<RGB8>> CImageResamplingService::NearestNeighbour(CPtr<Image<RGB8>> pSrc, int Width,
                                                            int Height)
{
    VANTOR_ASSERT(pSrc != NULL);
    VANTOR_ASSERT(pSrc->m_Width > 0);
    VANTOR_ASSERT(pSrc->m_Height > 0);
    VANTOR_ASSERT(Width > 0);
    VANTOR_ASSERT(Height > 0);
    const float xRatio = static_cast<float>(pSrc->m_Width) / static_cast<float>(Width);
    const float yRatio = static_cast<float>(pSrc->m_Height) / static_cast<float>(Height);

    CPtr<Image<RGB8>> pDst = new Image<RGB8>();
    pDst->Alloc(Width, Height);
    const RGB8* pSrcData = pSrc->GetData();
    const int SrcWidth = pSrc->m_Width;
    const int LastX = SrcWidth - 1;
    const int LastY = pSrc->m_Height - 1;
    RGB8* pOut = pDst->m_Data;
    for (int y = 0; y < Height; ++y)
    {
        int sy = static_cast<int>(y * yRatio + 0.5);
        if (sy > LastY)
            sy = LastY;
        const RGB8* pRow = pSrcData + static_cast<std::ptrdiff_t>(sy) * SrcWidth;
        for (int x = 0; x < Width; ++x)
        {
            int sx = static_cast<int>(x * xRatio + 0.5);
            if (sx > LastX)
                sx = LastX;
            *pOut++ = pRow[sx];
        }
    }
    return pDst;
}

CPtr<Image<RGB8>> CImageResamplingService::Bilinear(CPtr<Image<RGB8>> pSrc, int Width, int Height)
{
    if (pSrc->m_Width > Width || pSrc->m_Height > Height)
    {
        VANTOR_ERROR("Bilinear downsampling not yet implemented.");
        return CPtr<Image<RGB8>>();
    }
    VANTOR_ASSERT(pSrc != NULL);
    VANTOR_ASSERT(pSrc->m_Width > 0);
    VANTOR_ASSERT(pSrc->m_Height > 0);
    VANTOR_ASSERT(Width > 0);
    VANTOR_ASSERT(Height > 0);
    CPtr<Image<RGB8>> pDst = new Image<RGB8>();
    pDst->Alloc(Width, Height);
    pSrc->GetData();
    return pDst;
}
