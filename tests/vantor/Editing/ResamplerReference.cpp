/*
 * Resamples an RGB8 picture in two separable passes, first along rows to the destination width and
 * then along columns to the destination height, so each output sample is a normalised weighted sum
 * of source samples. WeightsFor turns one destination index into the source taps for one axis.
 * Sample applies those taps to one line through a caller-supplied accessor and rounds the result
 * to bytes. A pass whose scale is exactly 1 is skipped, so the column pass reads either a copy of
 * the source or the row-pass result. MakeFilter and FilterName map the same indices to a kernel
 * and to its name.
 */
#include "ResamplerReference.h"

#include <cmath>
#include <vector>

namespace ResamplerReference
{

namespace
{

// One contributing source sample: its index along the axis and its unnormalised kernel weight.
struct Tap
{
    int Pixel;
    double Weight;
};

struct Taps
{
    std::vector<Tap> List;
    // Total of the weights in List; Sample divides by it to normalise.
    double Sum = 0.0;
};

// The weighted source samples of destination index i along an axis of SrcSize samples.
Taps WeightsFor(Vantor::ImResamplingFilter& Filter, double Scale, int SrcSize, int i)
{
    Taps Result;
    // When shrinking, the kernel is widened by 1/Scale, so support 2 at Scale 0.5 reaches 4 source
    // samples either side of the centre.
    const double Width = Scale < 1.0 ? Filter.m_Support / Scale : Filter.m_Support;
    // There is no half-sample offset: destination 3 at Scale 2 centres on source 1.5.
    const double Centre = i / Scale;
    const int Left = static_cast<int>(std::floor(Centre - Width));
    const int Right = static_cast<int>(std::ceil(Centre + Width));
    for (int j = Left; j <= Right; ++j)
    {
        // When shrinking, the kernel argument is compressed by Scale and the weight is multiplied
        // by Scale as well.
        const double Weight = Scale < 1.0 ? Scale * Filter.Evaluate(Scale * (Centre - j))
                                          : Filter.Evaluate(Centre - j);
        // Samples outside the source are dropped rather than clamped to the edge, so near a border
        // the remaining weights are renormalised through Sum.
        if (Weight == 0.0 || j < 0 || j >= SrcSize)
            continue;
        Result.List.push_back({j, Weight});
        Result.Sum += Weight;
    }
    if (Result.List.empty())
    {
        // No contributor at all: the nearest source sample stands in.
        int Nearest = static_cast<int>(std::floor(Centre + 0.5));
        // Clamping keeps Nearest inside 0..SrcSize-1 when Centre lies past either end of the axis.
        if (Nearest > SrcSize - 1)
            Nearest = SrcSize - 1;
        if (Nearest < 0)
            Nearest = 0;
        Result.List.push_back({Nearest, 1.0});
        Result.Sum = 1.0;
    }
    return Result;
}

unsigned char RoundAndClamp(double v)
{
    // Halves round away from zero: 2.5 gives 3 and 254.5 gives 255.
    const double Rounded = v >= 0.0 ? std::trunc(v + 0.5) : std::trunc(v - 0.5);
    if (Rounded < 0.0)
        return 0;
    if (Rounded > 255.0)
        return 255;
    return static_cast<unsigned char>(Rounded);
}

// Pixel(j) gives source sample j of the line being resampled.
template <class PixelAt> RGB8 Sample(const Taps& Weights, PixelAt Pixel)
{
    double Sum[3] = {0.0, 0.0, 0.0};
    for (const Tap& t : Weights.List)
    {
        const RGB8 p = Pixel(t.Pixel);
        Sum[0] += t.Weight * p.R;
        Sum[1] += t.Weight * p.G;
        Sum[2] += t.Weight * p.B;
    }
    if (Weights.Sum != 0.0)
        for (double& s : Sum)
            s /= Weights.Sum;
    RGB8 Out;
    Out.R = RoundAndClamp(Sum[0]);
    Out.G = RoundAndClamp(Sum[1]);
    Out.B = RoundAndClamp(Sum[2]);
    return Out;
}

} // namespace

CPtr<Image<RGB8>> Resample(Vantor::ImResamplingFilter& Filter, const Image<RGB8>& Src,
                           unsigned DstWidth, unsigned DstHeight)
{
    const int W = Src.m_Width;
    const int H = Src.m_Height;
    const double xScale = static_cast<double>(DstWidth) / W;
    const double yScale = static_cast<double>(DstHeight) / H;

    CPtr<Image<RGB8>> pMid = new Image<RGB8>();
    *pMid = Src;
    if (xScale != 1.0)
    {
        // Weights depend only on the destination column, so they are built once per column and
        // reused for every row.
        pMid = new Image<RGB8>(static_cast<int>(DstWidth), H);
        for (int i = 0; i < static_cast<int>(DstWidth); ++i)
        {
            const Taps Weights = WeightsFor(Filter, xScale, W, i);
            for (int y = 0; y < H; ++y)
                pMid->m_Data[y * DstWidth + i] =
                    Sample(Weights, [&](int j) { return Src.m_Data[y * W + j]; });
        }
    }
    if (yScale == 1.0)
        return pMid;

    const int MidWidth = pMid->m_Width;
    // The column pass reads pMid, which is the source copy when the width did not change.
    CPtr<Image<RGB8>> pOut = new Image<RGB8>(MidWidth, static_cast<int>(DstHeight));
    for (int i = 0; i < static_cast<int>(DstHeight); ++i)
    {
        const Taps Weights = WeightsFor(Filter, yScale, H, i);
        for (int x = 0; x < MidWidth; ++x)
            pOut->m_Data[i * MidWidth + x] =
                Sample(Weights, [&](int j) { return pMid->m_Data[j * MidWidth + x]; });
    }
    return pOut;
}

std::unique_ptr<Vantor::ImResamplingFilter> MakeFilter(int Index)
{
    using namespace Vantor;
    // Indices 0 to 14 pick one kernel each; 15 and every other value, negatives included, give
    // Lanczos8.
    switch (Index)
    {
    case 0:
        return std::make_unique<ImHermiteFilter>();
    case 1:
        return std::make_unique<ImBoxFilter>();
    case 2:
        return std::make_unique<ImTriangleFilter>();
    case 3:
        return std::make_unique<ImBellFilter>();
    case 4:
        return std::make_unique<ImGaussianFilter>();
    case 5:
        return std::make_unique<ImQuadraticBSplineFilter>();
    case 6:
        return std::make_unique<ImCubicBSplineFilter>();
    case 7:
        return std::make_unique<ImLanczos3Filter>();
    case 8:
        return std::make_unique<ImMitchellFilter>();
    case 9:
        return std::make_unique<ImCosineFilter>();
    case 10:
        return std::make_unique<ImCatmullRomFilter>();
    case 11:
        return std::make_unique<ImQuadraticFilter>();
    case 12:
        return std::make_unique<ImCubicConvolutionFilter>();
    case 13:
        return std::make_unique<ImHammingFilter>();
    case 14:
        return std::make_unique<ImBlackmanFilter>();
    default:
        return std::make_unique<ImLanczos8Filter>();
    }
}

const char* FilterName(int Index)
{
    static const char* const Names[kFilterCount] = {
        "Hermite",          "Box",      "Triangle", "Bell",    "Gaussian",   "QuadraticBSpline",
        "CubicBSpline",     "Lanczos3", "Mitchell", "Cosine",  "CatmullRom", "Quadratic",
        "CubicConvolution", "Hamming",  "Blackman", "Lanczos8"};
    // Out-of-range indices yield "?" instead of indexing past Names.
    return Index >= 0 && Index < kFilterCount ? Names[Index] : "?";
}

} // namespace ResamplerReference
