// The two-pass resampler. Each axis gets one list of weighted source samples per destination
// index; every output sample is the weighted sum over its list, in list order, in double
// precision, divided by the list's weight sum, rounded half away from zero and clamped.
#include "Editing/ImageResampling.h"

#include <cmath>
#include <vector>

#include "core/Debug.h"
#include "core/Exceptions.h"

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
// Half away from zero, then clamped. Negative values always end at 0, so v + 0.5 suffices, and
// clamping before the conversion keeps any value away from an out-of-range cast.
unsigned char ToByte(double v)
{
    double r = std::trunc(v + 0.5);
    if (!(r > 0.0))
        return 0;
    if (r > 255.0)
        return 255;
    return static_cast<unsigned char>(r);
}

RGB8 Sample(const ImResampler::ContributorList& List, const RGB8* pLine)
{
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
    for (unsigned k = 0; k < List.m_Count; ++k)
    {
        const ImResampler::Contributor& c = List.m_pContributors[k];
        const RGB8& p = pLine[c.m_Pixel];
        r += c.m_Weight * p.R;
        g += c.m_Weight * p.G;
        b += c.m_Weight * p.B;
    }
    if (List.m_WeightSum != 0.0)
    {
        r /= List.m_WeightSum;
        g /= List.m_WeightSum;
        b /= List.m_WeightSum;
    }
    RGB8 Out;
    Out.R = ToByte(r);
    Out.G = ToByte(g);
    Out.B = ToByte(b);
    return Out;
}
} // namespace

CPtr<Image<RGB8>> ImResampler::HorizontalPass(CPtr<Image<RGB8>> pImg, unsigned DstWidth,
                                              double Scale)
{
    VANTOR_ASSERT(pImg != NULL);
    VANTOR_ASSERT(Scale > 0.0);
    VANTOR_ASSERT(m_pFilter);
    CPtr<Image<RGB8>> pResult = new Image<RGB8>(static_cast<int>(DstWidth), pImg->m_Height);
    ContributorRow Row;
    Row.Compute(m_pFilter, Scale, static_cast<unsigned>(pImg->m_Width), DstWidth);
    for (int y = 0; y < pImg->m_Height; ++y)
    {
        const RGB8* pSrc = pImg->GetRowPtr(y);
        RGB8* pDst = pResult->GetRowPtr(y);
        for (unsigned i = 0; i < DstWidth; ++i)
            pDst[i] = Sample(Row.m_pLists[i], pSrc);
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
    CPtr<Image<RGB8>> pResult = new Image<RGB8>(Width, static_cast<int>(DstHeight));
    ContributorRow Row;
    Row.Compute(m_pFilter, Scale, static_cast<unsigned>(pImg->m_Height), DstHeight);
    std::vector<RGB8> Column(static_cast<unsigned>(pImg->m_Height));
    for (int x = 0; x < Width; ++x)
    {
        pImg->GetColCopy(x, Column.data());
        RGB8* pDst = pResult->m_Data + x;
        for (unsigned i = 0; i < DstHeight; ++i, pDst += Width)
            *pDst = Sample(Row.m_pLists[i], Column.data());
    }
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

    CPtr<Image<RGB8>> pIntermediate;
    if (xScale != 1.0)
        pIntermediate = HorizontalPass(pImg, DstWidth, xScale);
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
