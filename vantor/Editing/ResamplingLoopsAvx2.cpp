// The resampler's loops for processors with AVX2, four doubles per instruction. Only separate
// multiplies and adds (no FMA), each lane in the same order as the portable loops.
#include "Editing/ResamplingLoops.h"

#ifdef VANTOR_HAVE_AVX2

#include <cstdint>
#include <cstring>
#include <immintrin.h>

namespace Vantor
{
namespace Resampling
{

namespace
{

static_assert(sizeof(__m256d) == VectorDoubles * sizeof(double), "the layout is one vector wide");

VANTOR_TARGET_AVX2 inline __m256d Finish4(__m256d Sum, __m256d WeightSum, bool Divide)
{
    if (Divide)
        Sum = _mm256_div_pd(Sum, WeightSum);
    Sum = _mm256_add_pd(Sum, _mm256_set1_pd(0.5));
    // The zero comes second: max returns it for a NaN, as the scalar test !(r > 0) does.
    Sum = _mm256_max_pd(Sum, _mm256_setzero_pd());
    return _mm256_min_pd(Sum, _mm256_set1_pd(255.0));
}

// Each row's pixels as PixelDoubles doubles.
VANTOR_TARGET_AVX2 void ToRgbxAvx2(const RGB8* pSrc, int Width, double* pDst)
{
    const unsigned char* pBytes = reinterpret_cast<const unsigned char*>(pSrc);
    int x = 0;
    // Four bytes per pixel: the fourth is the next pixel's red, harmless in the ignored lane,
    // but the last pixel has no next one.
    for (; x + 1 < Width; ++x)
    {
        std::int32_t Bytes;
        std::memcpy(&Bytes, pBytes + 3 * x, 4);
        const __m128i Ints = _mm_cvtepu8_epi32(_mm_cvtsi32_si128(Bytes));
        _mm256_storeu_pd(pDst + PixelDoubles * x, _mm256_cvtepi32_pd(Ints));
    }
    for (; x < Width; ++x)
    {
        double* pPixel = pDst + PixelDoubles * x;
        pPixel[0] = pSrc[x].R;
        pPixel[1] = pSrc[x].G;
        pPixel[2] = pSrc[x].B;
        pPixel[3] = 0.0;
    }
}

VANTOR_TARGET_AVX2 void ToDoublesAvx2(const unsigned char* pSrc, std::size_t Count, double* pDst)
{
    std::size_t i = 0;
    // Eight bytes per load, two vectors of doubles.
    for (; i + 2 * VectorDoubles <= Count; i += 2 * VectorDoubles)
    {
        const __m128i Bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pSrc + i));
        _mm256_storeu_pd(pDst + i, _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(Bytes)));
        _mm256_storeu_pd(pDst + i + VectorDoubles,
                         _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_srli_si128(Bytes, 4))));
    }
    for (; i < Count; ++i)
        pDst[i] = pSrc[i];
}

// One output pixel (R, G, B and an ignored lane) stored as three bytes or three doubles.
template <bool AsDoubles>
VANTOR_TARGET_AVX2 inline void StorePixel(void* pDst, int i, __m256d Sum, double WeightSum)
{
    const __m256d v = Finish4(Sum, _mm256_set1_pd(WeightSum), WeightSum != 0.0);
    if (AsDoubles)
    {
        _mm256_storeu_pd(static_cast<double*>(pDst) + 3 * i,
                         _mm256_round_pd(v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC));
    }
    else
    {
        __m128i Ints = _mm256_cvttpd_epi32(v);
        Ints = _mm_packus_epi32(Ints, Ints);
        Ints = _mm_packus_epi16(Ints, Ints);
        const std::uint32_t Bytes = static_cast<std::uint32_t>(_mm_cvtsi128_si32(Ints));
        std::memcpy(static_cast<unsigned char*>(pDst) + 3 * i, &Bytes, 3);
    }
}

// RowsAtOnce source rows side by side: for each pixel the reds of the rows, then their greens,
// then their blues, one vector each.
static_assert(RowsAtOnce == VectorDoubles, "one row per lane");
constexpr int QuadDoubles = ScratchPerPixel;

VANTOR_TARGET_AVX2 void ToQuad(const RGB8* const* ppSrc, int Width, double* pQuad)
{
    const unsigned char* pRow[RowsAtOnce];
    for (int r = 0; r < RowsAtOnce; ++r)
        pRow[r] = reinterpret_cast<const unsigned char*>(ppSrc[r]);
    const __m128i ByChannel = _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, -1, -1, -1, -1);
    int x = 0;
    // Four bytes per pixel and row, as in ToRgbxAvx2: the last pixel is done apart.
    for (; x + 1 < Width; ++x)
    {
        std::int32_t Bytes[RowsAtOnce];
        for (int r = 0; r < RowsAtOnce; ++r)
            std::memcpy(&Bytes[r], pRow[r] + 3 * x, 4);
        const __m128i Pixels =
            _mm_shuffle_epi8(_mm_setr_epi32(Bytes[0], Bytes[1], Bytes[2], Bytes[3]), ByChannel);
        double* pDst = pQuad + QuadDoubles * static_cast<std::size_t>(x);
        _mm256_storeu_pd(pDst, _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(Pixels)));
        _mm256_storeu_pd(pDst + VectorDoubles,
                         _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_srli_si128(Pixels, 4))));
        _mm256_storeu_pd(pDst + 2 * VectorDoubles,
                         _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_srli_si128(Pixels, 8))));
    }
    for (; x < Width; ++x)
        for (int r = 0; r < RowsAtOnce; ++r)
        {
            double* pDst = pQuad + QuadDoubles * static_cast<std::size_t>(x) + r;
            pDst[0] = ppSrc[r][x].R;
            pDst[VectorDoubles] = ppSrc[r][x].G;
            pDst[2 * VectorDoubles] = ppSrc[r][x].B;
        }
}

VANTOR_TARGET_AVX2 inline __m256d Truncated(__m256d v)
{
    return _mm256_round_pd(v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
}

// Output pixel i of the RowsAtOnce rows from the sums of each channel (one row per lane).
template <bool AsDoubles>
VANTOR_TARGET_AVX2 inline void StoreQuad(void* const* ppDst, int i, __m256d Red, __m256d Green,
                                         __m256d Blue, double WeightSum)
{
    const __m256d Sum = _mm256_set1_pd(WeightSum);
    const bool Divide = WeightSum != 0.0;
    Red = Finish4(Red, Sum, Divide);
    Green = Finish4(Green, Sum, Divide);
    Blue = Finish4(Blue, Sum, Divide);
    if (AsDoubles)
    {
        // Transposed to one (R, G, B, 0) per row; the fourth double is the next pixel's red.
        const __m256d Zero = _mm256_setzero_pd();
        Red = Truncated(Red);
        Green = Truncated(Green);
        Blue = Truncated(Blue);
        const __m256d RG02 = _mm256_unpacklo_pd(Red, Green);
        const __m256d RG13 = _mm256_unpackhi_pd(Red, Green);
        const __m256d B02 = _mm256_unpacklo_pd(Blue, Zero);
        const __m256d B13 = _mm256_unpackhi_pd(Blue, Zero);
        double* const* ppRows = reinterpret_cast<double* const*>(ppDst);
        const std::size_t At = 3 * static_cast<std::size_t>(i);
        _mm256_storeu_pd(ppRows[0] + At, _mm256_permute2f128_pd(RG02, B02, 0x20));
        _mm256_storeu_pd(ppRows[1] + At, _mm256_permute2f128_pd(RG13, B13, 0x20));
        _mm256_storeu_pd(ppRows[2] + At, _mm256_permute2f128_pd(RG02, B02, 0x31));
        _mm256_storeu_pd(ppRows[3] + At, _mm256_permute2f128_pd(RG13, B13, 0x31));
    }
    else
    {
        // Bytes R0..R3 G0..G3 B0..B3, regrouped to (R, G, B) per row in each 32-bit word.
        const __m128i Words =
            _mm_packus_epi32(_mm256_cvttpd_epi32(Red), _mm256_cvttpd_epi32(Green));
        const __m128i Blues = _mm256_cvttpd_epi32(Blue);
        const __m128i Bytes = _mm_packus_epi16(Words, _mm_packus_epi32(Blues, Blues));
        const __m128i ByRow = _mm_shuffle_epi8(
            Bytes, _mm_setr_epi8(0, 4, 8, -1, 1, 5, 9, -1, 2, 6, 10, -1, 3, 7, 11, -1));
        std::uint32_t Pixel[RowsAtOnce];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(Pixel), ByRow);
        for (int r = 0; r < RowsAtOnce; ++r)
            std::memcpy(static_cast<unsigned char*>(ppDst[r]) + 3 * static_cast<std::size_t>(i),
                        &Pixel[r], 3);
    }
}

// A source pixel across is one vector (one row) or three (one channel of each of RowsAtOnce
// rows); either way an output's sum is as many vectors, stored by StorePixel or StoreQuad.
template <int Vectors, bool AsDoubles>
VANTOR_TARGET_AVX2 inline void StoreOutput(void* const* ppDst, int i, const __m256d* pSum,
                                           double WeightSum)
{
    static_assert(Vectors == 1 || Vectors == 3, "a pixel of one row or a channel per row");
    if constexpr (Vectors == 1)
        StorePixel<AsDoubles>(ppDst[0], i, pSum[0], WeightSum);
    else
        StoreQuad<AsDoubles>(ppDst, i, pSum[0], pSum[1], pSum[2], WeightSum);
}

// Outputs i..i + Outputs - 1 across, side by side so that their sums are in flight together;
// each lane takes its own taps in list order.
template <int Vectors, int Outputs, bool AsDoubles>
VANTOR_TARGET_AVX2 inline void SumOutputs(const WeightTable& Table, const double* pPixels, int i,
                                          void* const* ppDst)
{
    constexpr int Stride = Vectors * VectorDoubles;
    const int Taps = Table.Taps;
    const double* pWeights[Outputs];
    const double* pFirst[Outputs];
    __m256d Sums[Outputs][Vectors];
#pragma GCC unroll 4
    for (int o = 0; o < Outputs; ++o)
    {
        pWeights[o] = Table.Weights.data() + static_cast<std::size_t>(i + o) * Taps;
        pFirst[o] = pPixels + Stride * static_cast<std::size_t>(Table.First[i + o]);
#pragma GCC unroll 4
        for (int v = 0; v < Vectors; ++v)
            Sums[o][v] = _mm256_setzero_pd();
    }
    for (int k = 0; k < Taps; ++k)
    {
#pragma GCC unroll 4
        for (int o = 0; o < Outputs; ++o)
        {
            const __m256d w = _mm256_broadcast_sd(pWeights[o] + k);
            const double* p = pFirst[o] + static_cast<std::size_t>(k) * Stride;
#pragma GCC unroll 4
            for (int v = 0; v < Vectors; ++v)
                Sums[o][v] = _mm256_add_pd(
                    Sums[o][v], _mm256_mul_pd(w, _mm256_loadu_pd(p + v * VectorDoubles)));
        }
    }
#pragma GCC unroll 4
    for (int o = 0; o < Outputs; ++o)
        StoreOutput<Vectors, AsDoubles>(ppDst, i + o, Sums[o], Table.WeightSum[i + o]);
}

// A whole row of outputs across, Group at a time.
template <int Vectors, int Group, bool AsDoubles>
VANTOR_TARGET_AVX2 void SumAcross(const WeightTable& Table, const double* pPixels,
                                  void* const* ppDst)
{
    int i = 0;
    for (; i + Group <= Table.Size(); i += Group)
        SumOutputs<Vectors, Group, AsDoubles>(Table, pPixels, i, ppDst);
    for (; i < Table.Size(); ++i)
        SumOutputs<Vectors, 1, AsDoubles>(Table, pPixels, i, ppDst);
}

// Outputs side by side: four sums of one row, or two of RowsAtOnce rows (six vectors), enough
// to hide the adder's latency without running out of registers.
constexpr int RowGroup = 4;
constexpr int QuadGroup = 2;

template <bool AsDoubles>
VANTOR_TARGET_AVX2 void RowsAvx2(const WeightTable& Table, const RGB8* const* ppSrc, int Rows,
                                 int Width, double* pScratch, void* const* ppDst)
{
    if (Rows == RowsAtOnce)
    {
        ToQuad(ppSrc, Width, pScratch);
        SumAcross<3, QuadGroup, AsDoubles>(Table, pScratch, ppDst);
        return;
    }
    for (int r = 0; r < Rows; ++r)
    {
        ToRgbxAvx2(ppSrc[r], Width, pScratch);
        SumAcross<1, RowGroup, AsDoubles>(Table, pScratch, ppDst + r);
    }
}

VANTOR_TARGET_AVX2 void RowsToBytesAvx2(const WeightTable& Table, const RGB8* const* ppSrc,
                                        int Rows, int Width, double* pScratch, RGB8* const* ppDst)
{
    void* Dst[RowsAtOnce];
    for (int r = 0; r < Rows; ++r)
        Dst[r] = ppDst[r];
    RowsAvx2<false>(Table, ppSrc, Rows, Width, pScratch, Dst);
}

VANTOR_TARGET_AVX2 void RowsToDoublesAvx2(const WeightTable& Table, const RGB8* const* ppSrc,
                                          int Rows, int Width, double* pScratch,
                                          double* const* ppDst)
{
    void* Dst[RowsAtOnce];
    for (int r = 0; r < Rows; ++r)
        Dst[r] = ppDst[r];
    RowsAvx2<true>(Table, ppSrc, Rows, Width, pScratch, Dst);
}

VANTOR_TARGET_AVX2 inline __m256d StartSum(const double* pFrom, std::size_t x)
{
    return pFrom ? _mm256_loadu_pd(pFrom + x) : _mm256_setzero_pd();
}

// DownStep values of a row at a time, one vector of sums each.
constexpr int DownVectors = DownStep / VectorDoubles;
static_assert(DownVectors * VectorDoubles == DownStep, "whole vectors");

template <bool Finishing>
VANTOR_TARGET_AVX2 void SumDownAvx2(const double* pFrom, const double* const* ppRows,
                                    const double* pWeights, int Taps, double WeightSum,
                                    std::size_t Count, void* pOut)
{
    unsigned char* pDst = static_cast<unsigned char*>(pOut);
    double* pSums = static_cast<double*>(pOut);
    const bool Divide = WeightSum != 0.0;
    const __m256d Sum = _mm256_set1_pd(WeightSum);
    std::size_t x = 0;
    for (; x + DownStep <= Count; x += DownStep)
    {
        __m256d s[DownVectors];
#pragma GCC unroll 8
        for (int j = 0; j < DownVectors; ++j)
            s[j] = StartSum(pFrom, x + VectorDoubles * j);
        for (int k = 0; k < Taps; ++k)
        {
            const __m256d w = _mm256_broadcast_sd(pWeights + k);
            const double* p = ppRows[k] + x;
#pragma GCC unroll 8
            for (int j = 0; j < DownVectors; ++j)
                s[j] =
                    _mm256_add_pd(s[j], _mm256_mul_pd(w, _mm256_loadu_pd(p + VectorDoubles * j)));
        }
        if (!Finishing)
        {
#pragma GCC unroll 8
            for (int j = 0; j < DownVectors; ++j)
                _mm256_storeu_pd(pSums + x + VectorDoubles * j, s[j]);
            continue;
        }
        // Two vectors pack to eight 16-bit words, four of those to 32 bytes.
        static_assert(DownVectors == 8, "the packing below takes eight vectors");
        __m128i Words[DownVectors / 2];
#pragma GCC unroll 4
        for (int j = 0; j < DownVectors / 2; ++j)
            Words[j] = _mm_packus_epi32(_mm256_cvttpd_epi32(Finish4(s[2 * j], Sum, Divide)),
                                        _mm256_cvttpd_epi32(Finish4(s[2 * j + 1], Sum, Divide)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pDst + x),
                         _mm_packus_epi16(Words[0], Words[1]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pDst + x + 16),
                         _mm_packus_epi16(Words[2], Words[3]));
    }
    for (; x + VectorDoubles <= Count; x += VectorDoubles)
    {
        __m256d s = StartSum(pFrom, x);
        for (int k = 0; k < Taps; ++k)
            s = _mm256_add_pd(s, _mm256_mul_pd(_mm256_broadcast_sd(pWeights + k),
                                               _mm256_loadu_pd(ppRows[k] + x)));
        if (!Finishing)
        {
            _mm256_storeu_pd(pSums + x, s);
            continue;
        }
        __m128i Ints = _mm256_cvttpd_epi32(Finish4(s, Sum, Divide));
        Ints = _mm_packus_epi32(Ints, Ints);
        Ints = _mm_packus_epi16(Ints, Ints);
        const std::uint32_t Bytes = static_cast<std::uint32_t>(_mm_cvtsi128_si32(Ints));
        std::memcpy(pDst + x, &Bytes, VectorDoubles);
    }
    for (; x < Count; ++x)
    {
        double s = pFrom ? pFrom[x] : 0.0;
        for (int k = 0; k < Taps; ++k)
            s += pWeights[k] * ppRows[k][x];
        if (Finishing)
            pDst[x] = static_cast<unsigned char>(Finish(s, WeightSum));
        else
            pSums[x] = s;
    }
}

VANTOR_TARGET_AVX2 void ColumnAvx2(const double* pFrom, const double* const* ppRows,
                                   const double* pWeights, int Taps, double WeightSum,
                                   std::size_t Count, unsigned char* pDst)
{
    SumDownAvx2<true>(pFrom, ppRows, pWeights, Taps, WeightSum, Count, pDst);
}

VANTOR_TARGET_AVX2 void AccumulateAvx2(const double* pFrom, const double* const* ppRows,
                                       const double* pWeights, int Taps, std::size_t Count,
                                       double* pSums)
{
    SumDownAvx2<false>(pFrom, ppRows, pWeights, Taps, 0.0, Count, pSums);
}

const Loops Avx2 = {ToDoublesAvx2, RowsToBytesAvx2, RowsToDoublesAvx2, ColumnAvx2, AccumulateAvx2};

} // namespace

const Loops& Avx2Loops()
{
    return Avx2;
}

} // namespace Resampling
} // namespace Vantor

#endif
