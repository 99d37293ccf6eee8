// The resampler's loops for processors with AVX2, four doubles per instruction. Only separate
// multiplies and adds (no FMA), each lane in the same order as the portable loops.
#include "Editing/ResamplingKernels.h"

#include <cstdint>
#include <cstring>
#include <immintrin.h>

// Per function rather than per file, so that no inline function shared with other files gets
// compiled for AVX2 here.
#define VANTOR_AVX2 __attribute__((target("avx2")))

namespace Vantor
{
namespace Resampling
{

namespace
{

// This is the vector form of Finish without truncation. The caller decides Divide once from the
// scalar weight sum, so either all four lanes are divided or none are. Truncation is left to the
// store, by cvttpd for bytes or a round toward zero for doubles. Clamping to 0..255 first keeps
// that conversion in range.
VANTOR_AVX2 inline __m256d Finish4(__m256d Sum, __m256d WeightSum, bool Divide)
{
    if (Divide)
        Sum = _mm256_div_pd(Sum, WeightSum);
    Sum = _mm256_add_pd(Sum, _mm256_set1_pd(0.5));
    // The zero comes second: max returns it for a NaN, as the scalar test !(r > 0) does.
    Sum = _mm256_max_pd(Sum, _mm256_setzero_pd());
    return _mm256_min_pd(Sum, _mm256_set1_pd(255.0));
}

// Widens each pixel's bytes to four doubles. Unlike the portable loop, the fourth lane gets the
// following pixel's red instead of 0, and the byte stores never write that lane.
VANTOR_AVX2 void ToRgbxAvx2(const RGB8* pSrc, int Width, double* pDst)
{
    const unsigned char* pBytes = reinterpret_cast<const unsigned char*>(pSrc);
    int x = 0;
    // Four bytes per pixel: the fourth is the next pixel's red, harmless in the ignored lane,
    // but the last pixel has no next one.
    for (; x + 1 < Width; ++x)
    {
        std::int32_t Bytes;
        // memcpy performs the unaligned four-byte read. When Width is 1 this loop is skipped and
        // only the tail runs.
        std::memcpy(&Bytes, pBytes + 3 * x, 4);
        const __m128i Ints = _mm_cvtepu8_epi32(_mm_cvtsi32_si128(Bytes));
        _mm256_storeu_pd(pDst + 4 * x, _mm256_cvtepi32_pd(Ints));
    }
    for (; x < Width; ++x)
    {
        pDst[4 * x] = pSrc[x].R;
        pDst[4 * x + 1] = pSrc[x].G;
        pDst[4 * x + 2] = pSrc[x].B;
        pDst[4 * x + 3] = 0.0;
    }
}

// Takes eight bytes per step: the low four, and after a four-byte shift the next four, are each
// widened to int32 and then to double. Count = 19 gives two vector steps covering 16 values, then
// three scalar ones.
VANTOR_AVX2 void ToDoublesAvx2(const unsigned char* pSrc, std::size_t Count, double* pDst)
{
    std::size_t i = 0;
    for (; i + 8 <= Count; i += 8)
    {
        const __m128i Bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pSrc + i));
        _mm256_storeu_pd(pDst + i, _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(Bytes)));
        _mm256_storeu_pd(pDst + i + 4,
                         _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_srli_si128(Bytes, 4))));
    }
    for (; i < Count; ++i)
        pDst[i] = pSrc[i];
}

// One output pixel (R, G, B and an ignored lane) stored as three bytes or three doubles.
template <bool AsDoubles>
VANTOR_AVX2 inline void StorePixel(void* pDst, int i, __m256d Sum, double WeightSum)
{
    // A zero weight sum turns division off, leaving the raw weighted sum as Finish does.
    const __m256d v = Finish4(Sum, _mm256_set1_pd(WeightSum), WeightSum != 0.0);
    if (AsDoubles)
    {
        // Rounding toward zero gives the value that the int cast in Finish gives. All four lanes
        // are stored, so the extra lane lands on the next pixel's red slot, which that pixel's
        // later store overwrites. For the last pixel it is the one double past the row's end.
        _mm256_storeu_pd(static_cast<double*>(pDst) + 3 * i,
                         _mm256_round_pd(v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC));
    }
    else
    {
        // The values are already in 0..255, so both saturating packs only narrow the lanes,
        // leaving R, G, B in the low three bytes. Only those three bytes are copied, so the next
        // pixel's bytes are left untouched.
        __m128i Ints = _mm256_cvttpd_epi32(v);
        Ints = _mm_packus_epi32(Ints, Ints);
        Ints = _mm_packus_epi16(Ints, Ints);
        const std::uint32_t Bytes = static_cast<std::uint32_t>(_mm_cvtsi128_si32(Ints));
        std::memcpy(static_cast<unsigned char*>(pDst) + 3 * i, &Bytes, 3);
    }
}

// Four destination pixels at a time, so that four independent sums are in flight.
template <bool AsDoubles>
VANTOR_AVX2 void RowAvx2(const WeightTable& Table, const double* pRgbx, void* pDst)
{
    // Destination i uses the Taps weights starting at i*Taps and reads Taps consecutive Rgbx
    // pixels starting at First[i]. Each lane adds its products for k = 0..Taps-1 in list order,
    // exactly as the portable loop does.
    const int Taps = Table.Taps;
    const int Size = Table.Size();
    const double* pWeights = Table.Weights.data();
    const int* pFirst = Table.First.data();
    const double* pSums = Table.WeightSum.data();
    int i = 0;
    // For example, Size = 10 runs two groups of four, covering pixels 0..7, and leaves pixels 8
    // and 9 to the single-pixel tail.
    for (; i + 4 <= Size; i += 4)
    {
        const double* w0 = pWeights + static_cast<std::size_t>(i) * Taps;
        const double* w1 = w0 + Taps;
        const double* w2 = w1 + Taps;
        const double* w3 = w2 + Taps;
        const double* p0 = pRgbx + 4 * static_cast<std::size_t>(pFirst[i]);
        const double* p1 = pRgbx + 4 * static_cast<std::size_t>(pFirst[i + 1]);
        const double* p2 = pRgbx + 4 * static_cast<std::size_t>(pFirst[i + 2]);
        const double* p3 = pRgbx + 4 * static_cast<std::size_t>(pFirst[i + 3]);
        __m256d s0 = _mm256_setzero_pd();
        __m256d s1 = _mm256_setzero_pd();
        __m256d s2 = _mm256_setzero_pd();
        __m256d s3 = _mm256_setzero_pd();
        for (int k = 0; k < Taps; ++k)
        {
            s0 = _mm256_add_pd(
                s0, _mm256_mul_pd(_mm256_broadcast_sd(w0 + k), _mm256_loadu_pd(p0 + 4 * k)));
            s1 = _mm256_add_pd(
                s1, _mm256_mul_pd(_mm256_broadcast_sd(w1 + k), _mm256_loadu_pd(p1 + 4 * k)));
            s2 = _mm256_add_pd(
                s2, _mm256_mul_pd(_mm256_broadcast_sd(w2 + k), _mm256_loadu_pd(p2 + 4 * k)));
            s3 = _mm256_add_pd(
                s3, _mm256_mul_pd(_mm256_broadcast_sd(w3 + k), _mm256_loadu_pd(p3 + 4 * k)));
        }
        // Stores go in ascending pixel order, which the doubles path relies on so each stray
        // fourth lane is overwritten.
        StorePixel<AsDoubles>(pDst, i, s0, pSums[i]);
        StorePixel<AsDoubles>(pDst, i + 1, s1, pSums[i + 1]);
        StorePixel<AsDoubles>(pDst, i + 2, s2, pSums[i + 2]);
        StorePixel<AsDoubles>(pDst, i + 3, s3, pSums[i + 3]);
    }
    for (; i < Size; ++i)
    {
        const double* w = pWeights + static_cast<std::size_t>(i) * Taps;
        const double* p = pRgbx + 4 * static_cast<std::size_t>(pFirst[i]);
        __m256d s = _mm256_setzero_pd();
        for (int k = 0; k < Taps; ++k)
            s = _mm256_add_pd(
                s, _mm256_mul_pd(_mm256_broadcast_sd(w + k), _mm256_loadu_pd(p + 4 * k)));
        StorePixel<AsDoubles>(pDst, i, s, pSums[i]);
    }
}

// Four source rows side by side: for each pixel the reds of the four rows, then their greens,
// then their blues, four doubles each.
VANTOR_AVX2 void ToQuad(const RGB8* const* ppSrc, int Width, double* pQuad)
{
    const unsigned char* pRow[4];
    for (int r = 0; r < 4; ++r)
        pRow[r] = reinterpret_cast<const unsigned char*>(ppSrc[r]);
    // The 16 input bytes are rows 0..3 at four-byte strides. Indices 0,4,8,12 collect the four
    // reds, 1,5,9,13 the greens and 2,6,10,14 the blues, while -1 zeroes the last four bytes.
    const __m128i ByChannel = _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, -1, -1, -1, -1);
    int x = 0;
    // Four bytes per pixel and row, as in ToRgbxAvx2: the last pixel is done apart.
    for (; x + 1 < Width; ++x)
    {
        std::int32_t Bytes[4];
        for (int r = 0; r < 4; ++r)
            std::memcpy(&Bytes[r], pRow[r] + 3 * x, 4);
        const __m128i Pixels =
            _mm_shuffle_epi8(_mm_setr_epi32(Bytes[0], Bytes[1], Bytes[2], Bytes[3]), ByChannel);
        // Each source pixel takes twelve doubles, so pixel x of the four rows occupies pQuad[12x
        // .. 12x+11].
        double* pDst = pQuad + 12 * static_cast<std::size_t>(x);
        _mm256_storeu_pd(pDst, _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(Pixels)));
        _mm256_storeu_pd(pDst + 4,
                         _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_srli_si128(Pixels, 4))));
        _mm256_storeu_pd(pDst + 8,
                         _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_srli_si128(Pixels, 8))));
    }
    for (; x < Width; ++x)
        for (int r = 0; r < 4; ++r)
        {
            double* pDst = pQuad + 12 * static_cast<std::size_t>(x) + r;
            pDst[0] = ppSrc[r][x].R;
            pDst[4] = ppSrc[r][x].G;
            pDst[8] = ppSrc[r][x].B;
        }
}

VANTOR_AVX2 inline __m256d Truncated(__m256d v)
{
    // Matches the truncation of static_cast<int> in Finish while the values stay in double lanes.
    return _mm256_round_pd(v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
}

// Output pixel i of four rows from the sums of each channel (one row per lane).
template <bool AsDoubles>
VANTOR_AVX2 inline void StoreQuad(void* const* ppDst, int i, __m256d Red, __m256d Green,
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
        // Lane j belongs to row j. unpacklo gives (R0, G0, R2, G2) and unpackhi gives (R1, G1, R3,
        // G3), while the blue pairs carry a zero. Permute 0x20 then joins the low halves into (R0,
        // G0, B0, 0), and 0x31 joins the high halves into (R2, G2, B2, 0).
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
        // The blues are packed against themselves only to fill the upper half. Their copy in bytes
        // 12..15 is never selected by the shuffle.
        const __m128i Blues = _mm256_cvttpd_epi32(Blue);
        const __m128i Bytes = _mm_packus_epi16(Words, _mm_packus_epi32(Blues, Blues));
        const __m128i ByRow = _mm_shuffle_epi8(
            Bytes, _mm_setr_epi8(0, 4, 8, -1, 1, 5, 9, -1, 2, 6, 10, -1, 3, 7, 11, -1));
        std::uint32_t Pixel[4];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(Pixel), ByRow);
        // Only three bytes per row are written, so pixel i+1 of each destination row is untouched.
        for (int r = 0; r < 4; ++r)
            std::memcpy(static_cast<unsigned char*>(ppDst[r]) + 3 * static_cast<std::size_t>(i),
                        &Pixel[r], 3);
    }
}

// Four rows at once, two destination pixels at a time: six independent sums in flight.
template <bool AsDoubles>
VANTOR_AVX2 void QuadRows(const WeightTable& Table, const double* pQuad, void* const* ppDst)
{
    const int Taps = Table.Taps;
    const int Size = Table.Size();
    const double* pWeights = Table.Weights.data();
    const int* pFirst = Table.First.data();
    const double* pSums = Table.WeightSum.data();
    int i = 0;
    // Each destination reads twelve consecutive doubles per tap, which are one source pixel's R, G
    // and B for all four rows. That is why pA and pB step by 12.
    for (; i + 2 <= Size; i += 2)
    {
        const double* wA = pWeights + static_cast<std::size_t>(i) * Taps;
        const double* wB = wA + Taps;
        const double* pA = pQuad + 12 * static_cast<std::size_t>(pFirst[i]);
        const double* pB = pQuad + 12 * static_cast<std::size_t>(pFirst[i + 1]);
        __m256d RedA = _mm256_setzero_pd(), GreenA = RedA, BlueA = RedA;
        __m256d RedB = RedA, GreenB = RedA, BlueB = RedA;
        for (int k = 0; k < Taps; ++k, pA += 12, pB += 12)
        {
            const __m256d a = _mm256_broadcast_sd(wA + k);
            const __m256d b = _mm256_broadcast_sd(wB + k);
            RedA = _mm256_add_pd(RedA, _mm256_mul_pd(a, _mm256_loadu_pd(pA)));
            GreenA = _mm256_add_pd(GreenA, _mm256_mul_pd(a, _mm256_loadu_pd(pA + 4)));
            BlueA = _mm256_add_pd(BlueA, _mm256_mul_pd(a, _mm256_loadu_pd(pA + 8)));
            RedB = _mm256_add_pd(RedB, _mm256_mul_pd(b, _mm256_loadu_pd(pB)));
            GreenB = _mm256_add_pd(GreenB, _mm256_mul_pd(b, _mm256_loadu_pd(pB + 4)));
            BlueB = _mm256_add_pd(BlueB, _mm256_mul_pd(b, _mm256_loadu_pd(pB + 8)));
        }
        StoreQuad<AsDoubles>(ppDst, i, RedA, GreenA, BlueA, pSums[i]);
        StoreQuad<AsDoubles>(ppDst, i + 1, RedB, GreenB, BlueB, pSums[i + 1]);
    }
    // An odd Size leaves one destination pixel, which is summed the same way on its own.
    for (; i < Size; ++i)
    {
        const double* w = pWeights + static_cast<std::size_t>(i) * Taps;
        const double* p = pQuad + 12 * static_cast<std::size_t>(pFirst[i]);
        __m256d Red = _mm256_setzero_pd(), Green = Red, Blue = Red;
        for (int k = 0; k < Taps; ++k, p += 12)
        {
            const __m256d a = _mm256_broadcast_sd(w + k);
            Red = _mm256_add_pd(Red, _mm256_mul_pd(a, _mm256_loadu_pd(p)));
            Green = _mm256_add_pd(Green, _mm256_mul_pd(a, _mm256_loadu_pd(p + 4)));
            Blue = _mm256_add_pd(Blue, _mm256_mul_pd(a, _mm256_loadu_pd(p + 8)));
        }
        StoreQuad<AsDoubles>(ppDst, i, Red, Green, Blue, pSums[i]);
    }
}

template <bool AsDoubles>
VANTOR_AVX2 void RowsAvx2(const WeightTable& Table, const RGB8* const* ppSrc, int Rows, int Width,
                          double* pScratch, void* const* ppDst)
{
    // Four rows take the transposed path, where one weight broadcast serves all four rows. Any
    // other count is converted and filtered row by row. pScratch must hold 12 doubles per pixel
    // for the quad layout, or 4 for one Rgbx row.
    if (Rows == 4)
    {
        ToQuad(ppSrc, Width, pScratch);
        QuadRows<AsDoubles>(Table, pScratch, ppDst);
        return;
    }
    for (int r = 0; r < Rows; ++r)
    {
        ToRgbxAvx2(ppSrc[r], Width, pScratch);
        RowAvx2<AsDoubles>(Table, pScratch, ppDst[r]);
    }
}

VANTOR_AVX2 void RowsToBytesAvx2(const WeightTable& Table, const RGB8* const* ppSrc, int Rows,
                                 int Width, double* pScratch, RGB8* const* ppDst)
{
    // Dst has room for only four pointers, so Rows must not exceed four. The copy only changes the
    // pointer type for the shared template.
    void* Dst[4];
    for (int r = 0; r < Rows; ++r)
        Dst[r] = ppDst[r];
    RowsAvx2<false>(Table, ppSrc, Rows, Width, pScratch, Dst);
}

VANTOR_AVX2 void RowsToDoublesAvx2(const WeightTable& Table, const RGB8* const* ppSrc, int Rows,
                                   int Width, double* pScratch, double* const* ppDst)
{
    void* Dst[4];
    for (int r = 0; r < Rows; ++r)
        Dst[r] = ppDst[r];
    RowsAvx2<true>(Table, ppSrc, Rows, Width, pScratch, Dst);
}

VANTOR_AVX2 inline __m256d StartSum(const double* pFrom, std::size_t x)
{
    // A null pFrom starts from zero. Otherwise the sums continue from partial results stored by an
    // earlier accumulate call, so each value keeps one running order across calls.
    return pFrom ? _mm256_loadu_pd(pFrom + x) : _mm256_setzero_pd();
}

// 32 values of a row at a time: eight independent sums, enough to hide the adder's latency.
template <bool Finishing>
VANTOR_AVX2 void SumDownAvx2(const double* pFrom, const double* const* ppRows,
                             const double* pWeights, int Taps, double WeightSum, std::size_t Count,
                             void* pOut)
{
    unsigned char* pDst = static_cast<unsigned char*>(pOut);
    double* pSums = static_cast<double*>(pOut);
    const bool Divide = WeightSum != 0.0;
    const __m256d Sum = _mm256_set1_pd(WeightSum);
    std::size_t x = 0;
    // Each step covers 32 values in eight vectors. Count = 71 gives two such steps (64 values),
    // one four-value step (68) and three scalar values.
    for (; x + 32 <= Count; x += 32)
    {
        __m256d s[8];
#pragma GCC unroll 8
        for (int j = 0; j < 8; ++j)
            s[j] = StartSum(pFrom, x + 4 * j);
        for (int k = 0; k < Taps; ++k)
        {
            const __m256d w = _mm256_broadcast_sd(pWeights + k);
            const double* p = ppRows[k] + x;
#pragma GCC unroll 8
            for (int j = 0; j < 8; ++j)
                s[j] = _mm256_add_pd(s[j], _mm256_mul_pd(w, _mm256_loadu_pd(p + 4 * j)));
        }
        // When not finishing, the raw sums go back to pOut as doubles so that a later call can
        // continue them.
        if (!Finishing)
        {
#pragma GCC unroll 8
            for (int j = 0; j < 8; ++j)
                _mm256_storeu_pd(pSums + x + 4 * j, s[j]);
            continue;
        }
        __m128i Words[4];
#pragma GCC unroll 4
        // Each 32-bit pack joins two vectors into eight 16-bit values in order. The byte packs
        // then yield values x..x+15 and x+16..x+31 in order.
        for (int j = 0; j < 4; ++j)
            Words[j] = _mm_packus_epi32(_mm256_cvttpd_epi32(Finish4(s[2 * j], Sum, Divide)),
                                        _mm256_cvttpd_epi32(Finish4(s[2 * j + 1], Sum, Divide)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pDst + x),
                         _mm_packus_epi16(Words[0], Words[1]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pDst + x + 16),
                         _mm_packus_epi16(Words[2], Words[3]));
    }
    for (; x + 4 <= Count; x += 4)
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
        std::memcpy(pDst + x, &Bytes, 4);
    }
    for (; x < Count; ++x)
    {
        // Uses the same order as the vector steps: the start value, then the taps in k order, then
        // Finish.
        double s = pFrom ? pFrom[x] : 0.0;
        for (int k = 0; k < Taps; ++k)
            s += pWeights[k] * ppRows[k][x];
        if (Finishing)
            pDst[x] = static_cast<unsigned char>(Finish(s, WeightSum));
        else
            pSums[x] = s;
    }
}

VANTOR_AVX2 void ColumnAvx2(const double* pFrom, const double* const* ppRows,
                            const double* pWeights, int Taps, double WeightSum, std::size_t Count,
                            unsigned char* pDst)
{
    SumDownAvx2<true>(pFrom, ppRows, pWeights, Taps, WeightSum, Count, pDst);
}

VANTOR_AVX2 void AccumulateAvx2(const double* pFrom, const double* const* ppRows,
                                const double* pWeights, int Taps, std::size_t Count, double* pSums)
{
    // Stores unfinished sums as doubles. The weight sum is not read on this path, so 0.0 is
    // passed.
    SumDownAvx2<false>(pFrom, ppRows, pWeights, Taps, 0.0, Count, pSums);
}

const Kernels Avx2 = {ToDoublesAvx2, RowsToBytesAvx2, RowsToDoublesAvx2, ColumnAvx2,
                      AccumulateAvx2};

} // namespace

const Kernels* Avx2Kernels()
{
    __builtin_cpu_init();
    // __builtin_cpu_init makes the feature query valid even before static constructors have run.
    // Without AVX2 the null return sends callers to the portable loops.
    return __builtin_cpu_supports("avx2") ? &Avx2 : nullptr;
}

} // namespace Resampling
} // namespace Vantor
