// The library's resampler against the plain reference, bit for bit, for every kernel and on
// every code path the processor can take.
#include <cstring>
#include <optional>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "Editing/ImageResampling.h"
#include "ResamplerReference.h"
#include "SimdPathScope.h"
#include "TestPictures.h"

namespace
{

std::string Compare(int FilterIndex, const CPtr<Image<RGB8>>& pSrc, unsigned DstWidth,
                    unsigned DstHeight)
{
    const auto pFilter = ResamplerReference::MakeFilter(FilterIndex);
    Vantor::ImResampler Resampler(pFilter.get());
    CPtr<Image<RGB8>> pActual = Resampler.ResampleImage(pSrc, DstWidth, DstHeight);
    CPtr<Image<RGB8>> pExpected =
        ResamplerReference::Resample(*pFilter, *pSrc, DstWidth, DstHeight);
    const std::string Diff = TestPictures::Difference(*pExpected, *pActual);
    if (Diff.empty())
        return "";
    std::ostringstream Out;
    Out << ResamplerReference::FilterName(FilterIndex) << " " << pSrc->m_Width << "x"
        << pSrc->m_Height << " -> " << DstWidth << "x" << DstHeight << ": " << Diff;
    return Out.str();
}

using Vantor::Simd::Path;

class ImResamplerMatchesReference : public testing::TestWithParam<Path>
{
protected:
    void SetUp() override
    {
        m_Path.emplace(GetParam());
        if (!m_Path->Selected())
            GTEST_SKIP() << "this build or processor lacks the path";
    }

private:
    std::optional<SimdPathScope> m_Path;
};

// Random sizes in every shape that matters: shrinking, enlarging, mixed, one axis unchanged,
// one-pixel sources and targets, and strong reductions that make wide windows.
TEST_P(ImResamplerMatchesReference, RandomSizesForEveryKernel)
{
    std::mt19937 Random(20261214);
    auto Pick = [&](int Lo, int Hi) { return Lo + static_cast<int>(Random() % (Hi - Lo + 1)); };
    for (int f = 0; f < ResamplerReference::kFilterCount; ++f)
        for (int n = 0; n < 60; ++n)
        {
            const int w = n % 10 == 0 ? 1 : Pick(1, 48);
            const int h = n % 10 == 1 ? 1 : Pick(1, 48);
            int dw = Pick(1, 96);
            int dh = Pick(1, 96);
            switch (n % 6)
            {
            case 0:
                dw = w;
                break;
            case 1:
                dh = h;
                break;
            case 2:
                dw = 1;
                break;
            case 3:
                dh = Pick(1, 4);
                dw = Pick(1, 4);
                break;
            default:
                break;
            }
            const std::string Diff = Compare(f, TestPictures::Noise(w, h, Random()),
                                             static_cast<unsigned>(dw), static_cast<unsigned>(dh));
            EXPECT_EQ(Diff, "");
        }
}

TEST_P(ImResamplerMatchesReference, PhotoLikePictureForEveryKernel)
{
    const CPtr<Image<RGB8>> pPhoto = TestPictures::PhotoLike(240, 180, 5);
    const unsigned Sizes[][2] = {{60, 45}, {77, 180}, {240, 61}, {513, 400}, {1, 1}};
    for (int f = 0; f < ResamplerReference::kFilterCount; ++f)
        for (const auto& Size : Sizes)
            EXPECT_EQ(Compare(f, pPhoto, Size[0], Size[1]), "");
}

// Strong shrinks of one axis, whose windows span hundreds of rows or columns, so that several
// windows are open at once and the pass down takes each sum in many pieces: tall to flat and
// wide to thin, alone and with a change across, down to one row or column. Rows of 101 pixels
// span more than one block of the pass down and leave odd tails after the vector loops.
TEST_P(ImResamplerMatchesReference, StrongShrinksOfOneAxisForEveryKernel)
{
    const CPtr<Image<RGB8>> pTall = TestPictures::PhotoLike(101, 1203, 9);
    const CPtr<Image<RGB8>> pWide = TestPictures::PhotoLike(1203, 45, 10);
    const unsigned TallTo[][2] = {{101, 3}, {101, 1}, {101, 37}, {100, 5}, {7, 2}};
    const unsigned WideTo[][2] = {{3, 45}, {1, 45}, {37, 45}, {5, 44}, {2, 7}};
    for (int f = 0; f < ResamplerReference::kFilterCount; ++f)
    {
        for (const auto& Size : TallTo)
            EXPECT_EQ(Compare(f, pTall, Size[0], Size[1]), "");
        for (const auto& Size : WideTo)
            EXPECT_EQ(Compare(f, pWide, Size[0], Size[1]), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, ImResamplerMatchesReference,
                         testing::Values(Path::Portable, Path::Avx2),
                         [](const testing::TestParamInfo<Path>& Info)
                         { return Info.param == Path::Portable ? "Portable" : "Avx2"; });

} // namespace
