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

VANTOR_AVX2 inline __m256d Finish4(__m256d Sum, __m256d WeightSum, bool Divide)
{
    if (Divide)
        Sum = _mm256_div_pd(Sum, WeightSum);
    Sum = _mm256_add_pd(Sum, _mm256_set1_pd(0.5));
    // The zero comes second: max returns it for a NaN, as the scalar test !(r > 0) does.
    Sum = _mm256_max_pd(Sum, _mm256_setzero_pd());
    return _mm256_min_pd(Sum, _mm256_set1_pd(255.0));
}

VANTOR_AVX2 void ToRgbxAvx2(const RGB8* pSrc, int Width, double* pDst)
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

// Four destination pixels at a time, so that four independent sums are in flight.
template <bool AsDoubles>
VANTOR_AVX2 void RowAvx2(const WeightTable& Table, const double* pRgbx, void* pDst)
{
    const int Taps = Table.Taps;
    const int Size = Table.Size();
    const double* pWeights = Table.Weights.data();
    const int* pFirst = Table.First.data();
    const double* pSums = Table.WeightSum.data();
    int i = 0;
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

VANTOR_AVX2 void RowToBytesAvx2(const WeightTable& Table, const double* pRgbx, RGB8* pDst)
{
    RowAvx2<false>(Table, pRgbx, pDst);
}

VANTOR_AVX2 void RowToDoublesAvx2(const WeightTable& Table, const double* pRgbx, double* pDst)
{
    RowAvx2<true>(Table, pRgbx, pDst);
}

// 32 values of a row at a time: eight independent sums, enough to hide the adder's latency.
VANTOR_AVX2 void ColumnAvx2(const double* const* ppRows, const double* pWeights, int Taps,
                            double WeightSum, std::size_t Count, unsigned char* pDst)
{
    const bool Divide = WeightSum != 0.0;
    const __m256d Sum = _mm256_set1_pd(WeightSum);
    std::size_t x = 0;
    for (; x + 32 <= Count; x += 32)
    {
        __m256d s[8];
#pragma GCC unroll 8
        for (int j = 0; j < 8; ++j)
            s[j] = _mm256_setzero_pd();
        for (int k = 0; k < Taps; ++k)
        {
            const __m256d w = _mm256_broadcast_sd(pWeights + k);
            const double* p = ppRows[k] + x;
#pragma GCC unroll 8
            for (int j = 0; j < 8; ++j)
                s[j] = _mm256_add_pd(s[j], _mm256_mul_pd(w, _mm256_loadu_pd(p + 4 * j)));
        }
        __m128i Words[4];
#pragma GCC unroll 4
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
        __m256d s = _mm256_setzero_pd();
        for (int k = 0; k < Taps; ++k)
            s = _mm256_add_pd(s, _mm256_mul_pd(_mm256_broadcast_sd(pWeights + k),
                                               _mm256_loadu_pd(ppRows[k] + x)));
        __m128i Ints = _mm256_cvttpd_epi32(Finish4(s, Sum, Divide));
        Ints = _mm_packus_epi32(Ints, Ints);
        Ints = _mm_packus_epi16(Ints, Ints);
        const std::uint32_t Bytes = static_cast<std::uint32_t>(_mm_cvtsi128_si32(Ints));
        std::memcpy(pDst + x, &Bytes, 4);
    }
    for (; x < Count; ++x)
    {
        double s = 0.0;
        for (int k = 0; k < Taps; ++k)
            s += pWeights[k] * ppRows[k][x];
        pDst[x] = static_cast<unsigned char>(Finish(s, WeightSum));
    }
}

const Kernels Avx2 = {ToRgbxAvx2, ToDoublesAvx2, RowToBytesAvx2, RowToDoublesAvx2, ColumnAvx2};

} // namespace

const Kernels* Avx2Kernels()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? &Avx2 : nullptr;
}

} // namespace Resampling
} // namespace Vantor
