// Resampling: the reconstruction kernels, the separable two-pass resampler that weights source
// pixels with them, and a plain nearest-neighbour service beside it.
#pragma once

#include "Image.inline"
#include "SmartPtr.h"

namespace Vantor
{

// A reconstruction kernel: an even function of an offset in source pixels, zero beyond
// m_Support. Kernels are not normalised; the resampler divides by the sum of the weights used.
class ImResamplingFilter
{
public:
    virtual double Evaluate(double x) = 0;
    virtual ~ImResamplingFilter() {}

    double m_Support;

protected:
    explicit ImResamplingFilter(double Support) : m_Support(Support) {}
};

class ImHermiteFilter : public ImResamplingFilter
{
public:
    ImHermiteFilter() : ImResamplingFilter(1.0) {}
    double Evaluate(double x) override;
};

class ImBoxFilter : public ImResamplingFilter
{
public:
    ImBoxFilter() : ImResamplingFilter(0.5) {}
    double Evaluate(double x) override;
};

class ImTriangleFilter : public ImResamplingFilter
{
public:
    ImTriangleFilter() : ImResamplingFilter(1.0) {}
    double Evaluate(double x) override;
};

class ImBellFilter : public ImResamplingFilter
{
public:
    ImBellFilter() : ImResamplingFilter(1.5) {}
    double Evaluate(double x) override;
};

class ImGaussianFilter : public ImResamplingFilter
{
public:
    ImGaussianFilter() : ImResamplingFilter(3.0) {}
    double Evaluate(double x) override;
};

class ImQuadraticBSplineFilter : public ImResamplingFilter
{
public:
    ImQuadraticBSplineFilter() : ImResamplingFilter(1.5) {}
    double Evaluate(double x) override;
};

class ImCubicBSplineFilter : public ImResamplingFilter
{
public:
    ImCubicBSplineFilter() : ImResamplingFilter(2.0) {}
    double Evaluate(double x) override;
};

class ImLanczos3Filter : public ImResamplingFilter
{
public:
    ImLanczos3Filter() : ImResamplingFilter(3.0) {}
    double Evaluate(double x) override;
};

class ImLanczos8Filter : public ImResamplingFilter
{
public:
    ImLanczos8Filter() : ImResamplingFilter(8.0) {}
    double Evaluate(double x) override;
};

class ImMitchellFilter : public ImResamplingFilter
{
public:
    ImMitchellFilter() : ImResamplingFilter(2.0) {}
    double Evaluate(double x) override;
};

class ImCosineFilter : public ImResamplingFilter
{
public:
    ImCosineFilter() : ImResamplingFilter(1.0) {}
    double Evaluate(double x) override;
};

class ImCatmullRomFilter : public ImResamplingFilter
{
public:
    ImCatmullRomFilter() : ImResamplingFilter(2.0) {}
    double Evaluate(double x) override;
};

class ImQuadraticFilter : public ImResamplingFilter
{
public:
    ImQuadraticFilter() : ImResamplingFilter(1.5) {}
    double Evaluate(double x) override;
};

class ImCubicConvolutionFilter : public ImResamplingFilter
{
public:
    ImCubicConvolutionFilter() : ImResamplingFilter(3.0) {}
    double Evaluate(double x) override;
};

class ImHammingFilter : public ImResamplingFilter
{
public:
    ImHammingFilter() : ImResamplingFilter(0.5) {}
    double Evaluate(double x) override;
};

class ImBlackmanFilter : public ImResamplingFilter
{
public:
    ImBlackmanFilter() : ImResamplingFilter(0.5) {}
    double Evaluate(double x) override;
};

// Scales an RGB image with a separable filter: every row to the target width first, then every
// column to the target height. The filter is lent by the caller and never deleted here.
class ImResampler
{
public:
    // One weighted source sample.
    struct Contributor
    {
        int m_Pixel;
        double m_Weight;
    };

    // The contributors of one destination index, in ascending source order.
    class ContributorList
    {
    public:
        ContributorList() : m_Count(0), m_pContributors(nullptr), m_WeightSum(0.0) {}
        ~ContributorList() { delete[] m_pContributors; }
        ContributorList(const ContributorList&) = delete;
        ContributorList& operator=(const ContributorList&) = delete;

        unsigned int m_Count;
        Contributor* m_pContributors;
        double m_WeightSum;
    };

    // The lists of every destination index of one axis.
    class ContributorRow
    {
    public:
        ContributorRow() : m_pLists(nullptr), m_Size(0) {}
        ~ContributorRow() { Free(); }
        ContributorRow(const ContributorRow&) = delete;
        ContributorRow& operator=(const ContributorRow&) = delete;

        void Compute(ImResamplingFilter* pFilter, double Scale, unsigned SrcSize, unsigned DstSize);
        void Free();

        ContributorList* m_pLists;
        unsigned m_Size;
    };

    explicit ImResampler(ImResamplingFilter* pFilter) : m_pFilter(pFilter) {}

    CPtr<Image<RGB8>> ResampleImage(CPtr<Image<RGB8>> pImg, unsigned DstWidth, unsigned DstHeight);
    CPtr<Image<RGB8>> HorizontalPass(CPtr<Image<RGB8>> pImg, unsigned DstWidth, double Scale);
    CPtr<Image<RGB8>> VerticalPass(CPtr<Image<RGB8>> pImg, unsigned DstHeight, double Scale);

private:
    ImResamplingFilter* m_pFilter;
};

} // namespace Vantor

// Selects the sampling of CImageResamplingService. The underlying type is fixed so that any
// value can reach the service and be refused there.
enum eResamplingFilter : int
{
    FilterNearestNeighbour = 0
};

// Nearest-neighbour rescaling without a kernel: one source pixel per destination pixel.
class CImageResamplingService
{
public:
    static CPtr<Image<RGB8>> ResampleImage(CPtr<Image<RGB8>> pSrc, int Width, int Height,
                                           eResamplingFilter Filter);
    static CPtr<Image<RGB8>> NearestNeighbour(CPtr<Image<RGB8>> pSrc, int Width, int Height);
    // A placeholder: enlarging gives a black image, shrinking is refused.
    static CPtr<Image<RGB8>> Bilinear(CPtr<Image<RGB8>> pSrc, int Width, int Height);
};
