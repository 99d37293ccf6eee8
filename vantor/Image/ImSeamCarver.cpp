#include "Image/ImSeamCarver.h"

#include "Image/SeamCarvingPass.h"

#include <algorithm>
#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace Vantor
{

namespace
{

const unsigned char EnergyFiller = 255;
const double CostFiller = DBL_MAX;

double Least(double A, double B)
{
    return B < A ? B : A;
}

// Shifts the samples behind each seam position one place towards the start of its line
// (a row for a vertical seam, a column for a horizontal one) and puts Filler at the end.
template <class T>
void CutSeam(ImSeamCarver::SeamOrientation Orientation, const unsigned long* pItems,
             std::uint32_t Size, Image<T>& pImg, T Filler)
{
    if (Orientation != ImSeamCarver::SeamVertical && Orientation != ImSeamCarver::SeamHorizontal)
        return;
    T* pData = pImg.GetData();
    const std::size_t Width = static_cast<std::size_t>(pImg.m_Width);
    const std::size_t Height = static_cast<std::size_t>(pImg.m_Height);
    if (Orientation == ImSeamCarver::SeamVertical)
    {
        const std::size_t Rows = std::min<std::size_t>(Height, Size);
        for (std::size_t y = 0; y < Rows; ++y)
        {
            const std::size_t c = pItems[y];
            if (c >= Width)
                continue;
            T* pRow = pData + y * Width;
            std::memmove(pRow + c, pRow + c + 1, (Width - 1 - c) * sizeof(T));
            pRow[Width - 1] = Filler;
        }
        return;
    }
    const std::size_t Cols = std::min<std::size_t>(Width, Size);
    for (std::size_t x = 0; x < Cols; ++x)
    {
        const std::size_t r = pItems[x];
        if (r >= Height)
            continue;
        T* pCell = pData + r * Width + x;
        for (std::size_t y = r; y + 1 < Height; ++y, pCell += Width)
            *pCell = pCell[Width];
        *pCell = Filler;
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Seam

ImSeamCarver::Seam::Seam(int Size)
    : m_Orientation(SeamUnknown), m_Size(static_cast<std::uint32_t>(Size)),
      m_pItems(new unsigned long[static_cast<std::uint32_t>(Size)])
{
}

ImSeamCarver::Seam::~Seam()
{
    delete[] m_pItems;
}

#pragma GCC diagnostic push
// The position count is unsigned and compared as such; the printed conditions keep their text.
#pragma GCC diagnostic ignored "-Wsign-compare"

unsigned long& ImSeamCarver::Seam::GetItem(int Index)
{
    VANTOR_ASSERT(Index >= 0);
    VANTOR_ASSERT(Index < m_Size);
    return m_pItems[Index];
}

// Ties in the bottom row go to the smallest column, ties while climbing to the larger one.
void ImSeamCarver::Seam::BacktrackMinimalSeamVert(Image<double>& pSeamCostMap)
{
    VANTOR_ASSERT(pSeamCostMap.m_Height == m_Size);
    m_Orientation = SeamVertical;
    const double* pCost = pSeamCostMap.GetData();
    const long Width = pSeamCostMap.m_Width;
    const long Height = std::min<long>(pSeamCostMap.m_Height, m_Size);
    if (Height <= 0)
        return;

    const double* pRow = pCost + (Height - 1) * Width;
    long c = 0;
    for (long x = 1; x < Width; ++x)
        if (pRow[x] < pRow[c])
            c = x;
    m_pItems[Height - 1] = static_cast<unsigned long>(c);

    for (long y = Height - 2; y >= 0; --y)
    {
        pRow = pCost + y * Width;
        if (Width == 1)
            c = 0;
        else if (c == 0)
            c = pRow[0] < pRow[1] ? 0 : 1;
        else if (c == Width - 1)
            c = pRow[Width - 2] < pRow[Width - 1] ? Width - 2 : Width - 1;
        else
        {
            const long m = pRow[c - 1] < pRow[c] ? c - 1 : c;
            c = pRow[m] < pRow[c + 1] ? m : c + 1;
        }
        m_pItems[y] = static_cast<unsigned long>(c);
    }
}

void ImSeamCarver::Seam::BacktrackMinimalSeamHorz(Image<double>& pSeamCostMap)
{
    VANTOR_ASSERT(pSeamCostMap.m_Width == m_Size);
    m_Orientation = SeamHorizontal;
    const double* pCost = pSeamCostMap.GetData();
    const long Stride = pSeamCostMap.m_Width;
    const long Width = std::min<long>(pSeamCostMap.m_Width, m_Size);
    const long Height = pSeamCostMap.m_Height;
    if (Width <= 0)
        return;

    auto Cost = [&](long x, long y) { return pCost[y * Stride + x]; };
    long r = 0;
    for (long y = 1; y < Height; ++y)
        if (Cost(Width - 1, y) < Cost(Width - 1, r))
            r = y;
    m_pItems[Width - 1] = static_cast<unsigned long>(r);

    for (long x = Width - 2; x >= 0; --x)
    {
        if (Height == 1)
            r = 0;
        else if (r == 0)
            r = Cost(x, 0) < Cost(x, 1) ? 0 : 1;
        else if (r == Height - 1)
            r = Cost(x, Height - 2) < Cost(x, Height - 1) ? Height - 2 : Height - 1;
        else
        {
            const long m = Cost(x, r - 1) < Cost(x, r) ? r - 1 : r;
            r = Cost(x, m) < Cost(x, r + 1) ? m : r + 1;
        }
        m_pItems[x] = static_cast<unsigned long>(r);
    }
}

#pragma GCC diagnostic pop

void ImSeamCarver::Seam::RemoveFromImage(Image<RGB8>& pImg)
{
    if (m_Orientation == SeamUnknown)
        VANTOR_THROW(ExSeamOrientationUnknown);
    CutSeam(m_Orientation, m_pItems, m_Size, pImg, RGB8());
}

void ImSeamCarver::Seam::RemoveFromImage(Image<Alpha8>& pImg)
{
    if (m_Orientation == SeamUnknown)
        VANTOR_THROW(ExSeamOrientationUnknown);
    Alpha8 Filler;
    Filler.A = EnergyFiller;
    CutSeam(m_Orientation, m_pItems, m_Size, pImg, Filler);
}

void ImSeamCarver::Seam::RemoveFromCostMap(Image<double>& pImg)
{
    if (m_Orientation == SeamUnknown)
        VANTOR_THROW(ExSeamOrientationUnknown);
    CutSeam(m_Orientation, m_pItems, m_Size, pImg, CostFiller);
}

// Only the two cells per column that border the cut seam are recomputed. With the seam in
// row 0 the cell "above" it clamps to row 0 itself, so row 0 then gets only its |Dx|.
void ImSeamCarver::Seam::HealEnergyMap(Image<Alpha8>& pEnergyMap, Image<RGB8>& pImg)
{
    if (m_Orientation == SeamUnknown)
        VANTOR_THROW(ExSeamOrientationUnknown);
    if (m_Orientation != SeamHorizontal)
        return;
    Alpha8* pEnergy = pEnergyMap.GetData();
    const RGB8* pPixels = pImg.GetData();
    const int Width = pImg.m_Width;
    const int Height = pImg.m_Height;
    auto Gray = [&](int x, int y)
    {
        const RGB8& Px = pPixels[static_cast<std::ptrdiff_t>(y) * Width + x];
        return (Px.R + Px.G + Px.B) / 3;
    };
    const int Cols = static_cast<int>(
        std::min<long>(std::min(Width, pEnergyMap.m_Width), static_cast<long>(m_Size)));
    const int Rows = std::min(Height, pEnergyMap.m_Height);
    const std::ptrdiff_t Stride = pEnergyMap.m_Width;
    for (int x = 0; x < Cols; ++x)
    {
        if (m_pItems[x] >= static_cast<unsigned long>(Rows))
            continue;
        const int r = static_cast<int>(m_pItems[x]);
        const int Above = r == 0 ? 0 : r - 1;
        pEnergy[Above * Stride + x].A = SeamEnergyAt(Gray, Width, Height, x, r - 1);
        if (r > 0)
            pEnergy[r * Stride + x].A = SeamEnergyAt(Gray, Width, Height, x, r);
    }
}

bool ImSeamCarver::Seam::IsWithin(unsigned long Bound)
{
    for (std::uint32_t i = 0; i < m_Size; ++i)
        if (m_pItems[i] > Bound)
            return false;
    return true;
}

void ImSeamCarver::Seam::MarkInImage(Image<RGB8>& pImg)
{
    if (m_Orientation == SeamUnknown)
        VANTOR_THROW(ExSeamOrientationUnknown);
    if (m_Orientation != SeamVertical && m_Orientation != SeamHorizontal)
        return;
    RGB8* pPixels = pImg.GetData();
    const bool Vertical = m_Orientation == SeamVertical;
    const unsigned long Across =
        static_cast<unsigned long>(Vertical ? pImg.m_Width : pImg.m_Height);
    const std::uint32_t Count = std::min<std::uint32_t>(
        m_Size, static_cast<std::uint32_t>(Vertical ? pImg.m_Height : pImg.m_Width));
    for (std::uint32_t i = 0; i < Count; ++i)
    {
        if (m_pItems[i] >= Across)
            continue;
        const std::size_t x = Vertical ? m_pItems[i] : i;
        const std::size_t y = Vertical ? i : m_pItems[i];
        RGB8& Px = pPixels[y * static_cast<std::size_t>(pImg.m_Width) + x];
        Px.R = 255;
        Px.B = 255;
    }
}

// ---------------------------------------------------------------------------------------------
// Maps

CPtr<Image<Alpha8>> ImSeamCarver::ComputeEnergyMap(Image<RGB8>& pImg, int PadX, int PadY)
{
    VANTOR_ASSERT(PadX >= 0);
    VANTOR_ASSERT(PadY >= 0);
    const int Width = pImg.m_Width;
    const int Height = pImg.m_Height;
    // The map comes first: an empty picture fails on the map's size, as the other map
    // operations do, before its pixels are asked for.
    CPtr<Image<Alpha8>> pMap = new Image<Alpha8>(Width, Height);
    Alpha8* pEnergy = pMap->GetData();
    const RGB8* pPixels = pImg.GetData();
    // Gray levels first, so each is computed once; a clamped neighbour is the edge pixel.
    const std::size_t Count = static_cast<std::size_t>(Width) * Height;
    std::vector<unsigned char> Grays(Count);
    for (std::size_t i = 0; i < Count; ++i)
        Grays[i] = static_cast<unsigned char>((pPixels[i].R + pPixels[i].G + pPixels[i].B) / 3);
    auto Half = [](int Difference) { return std::abs(Difference / 2); };
    const int Rows = Height - std::max(PadY, 0);
    const int Cols = Width - std::max(PadX, 0);
    for (int y = 0; y < Rows; ++y)
    {
        const unsigned char* pUp =
            Grays.data() + static_cast<std::ptrdiff_t>(std::max(y - 1, 0)) * Width;
        const unsigned char* pMid = Grays.data() + static_cast<std::ptrdiff_t>(y) * Width;
        const unsigned char* pDown =
            Grays.data() + static_cast<std::ptrdiff_t>(std::min(y + 1, Height - 1)) * Width;
        Alpha8* pOut = pEnergy + static_cast<std::ptrdiff_t>(y) * Width;
        for (int x = 0; x < Cols; ++x)
        {
            const int Left = pMid[x > 0 ? x - 1 : 0];
            const int Right = pMid[x + 1 < Width ? x + 1 : Width - 1];
            pOut[x].A = static_cast<unsigned char>(Half(Right - Left) + Half(pDown[x] - pUp[x]));
        }
    }
    return pMap;
}

// Each cell adds its own energy / 255 to the cheapest of the (up to) three cells before it.
CPtr<Image<double>> ImSeamCarver::ComputeSeamCostMapVert(Image<Alpha8>& pEnergyMap)
{
    CPtr<Image<double>> pMap = new Image<double>(pEnergyMap.m_Width, pEnergyMap.m_Height);
    const Alpha8* pEnergy = pEnergyMap.GetData();
    double* pCost = pMap->GetData();
    const std::ptrdiff_t Width = pEnergyMap.m_Width;
    const std::ptrdiff_t Height = pEnergyMap.m_Height;
    for (std::ptrdiff_t x = 0; x < Width; ++x)
        pCost[x] = pEnergy[x].A / 255.0;
    for (std::ptrdiff_t y = 1; y < Height; ++y)
    {
        const Alpha8* pE = pEnergy + y * Width;
        const double* pPrev = pCost + (y - 1) * Width;
        double* pRow = pCost + y * Width;
        for (std::ptrdiff_t x = 0; x < Width; ++x)
        {
            double Best = pPrev[x];
            if (x > 0)
                Best = Least(Best, pPrev[x - 1]);
            if (x + 1 < Width)
                Best = Least(Best, pPrev[x + 1]);
            pRow[x] = pE[x].A / 255.0 + Best;
        }
    }
    return pMap;
}

// Column by column: a column depends on the whole previous column.
CPtr<Image<double>> ImSeamCarver::ComputeSeamCostMapHorz(Image<Alpha8>& pEnergyMap)
{
    CPtr<Image<double>> pMap = new Image<double>(pEnergyMap.m_Width, pEnergyMap.m_Height);
    const Alpha8* pEnergy = pEnergyMap.GetData();
    double* pCost = pMap->GetData();
    const std::ptrdiff_t Width = pEnergyMap.m_Width;
    const std::ptrdiff_t Height = pEnergyMap.m_Height;
    for (std::ptrdiff_t y = 0; y < Height; ++y)
        pCost[y * Width] = pEnergy[y * Width].A / 255.0;
    for (std::ptrdiff_t x = 1; x < Width; ++x)
        for (std::ptrdiff_t y = 0; y < Height; ++y)
        {
            const double* pPrev = pCost + y * Width + x - 1;
            double Best = *pPrev;
            if (y > 0)
                Best = Least(Best, pPrev[-Width]);
            if (y + 1 < Height)
                Best = Least(Best, pPrev[Width]);
            pCost[y * Width + x] = pEnergy[y * Width + x].A / 255.0 + Best;
        }
    return pMap;
}

CPtr<Image<RGB8>> ImSeamCarver::EnergyMapToImage(CPtr<Image<Alpha8>> pEnergyMap)
{
    Image<Alpha8>& Map = *pEnergyMap;
    CPtr<Image<RGB8>> pImg = new Image<RGB8>(Map.m_Width, Map.m_Height);
    const Alpha8* pSrc = Map.GetData();
    RGB8* pDst = pImg->GetData();
    const std::size_t Count = static_cast<std::size_t>(Map.m_Width) * Map.m_Height;
    for (std::size_t i = 0; i < Count; ++i)
        pDst[i].R = pDst[i].G = pDst[i].B = pSrc[i].A;
    return pImg;
}

// Scaled so the largest real cost is white; filler cells stay black.
CPtr<Image<RGB8>> ImSeamCarver::SeamCostMapToImage(CPtr<Image<double>> pCostMap)
{
    Image<double>& Map = *pCostMap;
    CPtr<Image<RGB8>> pImg = new Image<RGB8>(Map.m_Width, Map.m_Height);
    const double* pSrc = Map.GetData();
    RGB8* pDst = pImg->GetData();
    const std::size_t Count = static_cast<std::size_t>(Map.m_Width) * Map.m_Height;
    double Scale = 0.0;
    for (std::size_t i = 0; i < Count; ++i)
        if (pSrc[i] != CostFiller && pSrc[i] > Scale)
            Scale = pSrc[i];
    if (Scale == 0.0)
        return pImg;
    for (std::size_t i = 0; i < Count; ++i)
        if (pSrc[i] != CostFiller)
            pDst[i].R = pDst[i].G = pDst[i].B = static_cast<unsigned char>(pSrc[i] / Scale * 255);
    return pImg;
}

// ---------------------------------------------------------------------------------------------
// Carver

ImSeamCarver::ImSeamCarver() : m_pProgressEvent(nullptr) {}

ImSeamCarver::~ImSeamCarver() {}

void ImSeamCarver::SetSourceImage(CPtr<Image<RGB8>> pSrc)
{
    m_pSourceImage = pSrc;
}

CPtr<Image<RGB8>> ImSeamCarver::ResizeImage(unsigned int W, unsigned int H)
{
    VANTOR_ASSERT(m_pSourceImage != NULL);
    VANTOR_ASSERT(W > 0);
    VANTOR_ASSERT(H > 0);

    CPtr<Image<RGB8>> pWork = new Image<RGB8>();
    *pWork = *m_pSourceImage;
    const unsigned int SrcW = static_cast<unsigned int>(pWork->m_Width);
    const unsigned int SrcH = static_cast<unsigned int>(pWork->m_Height);
    if (SrcW < W || SrcH < H)
        VANTOR_THROW(ExNotImplemented);
    // Carving every column or row away would only end in this same refusal, minutes later.
    if (W == 0 || H == 0)
        VANTOR_THROW(ExInvalidArgument);

    const unsigned int Dh = SrcH - H;
    const unsigned int Dw = SrcW - W;
    if (Dw == 0 && Dh == 0)
        return pWork;

    ProgressEventArgs Args;
    const float Total = static_cast<float>(Dw + Dh);
    // Reports the fraction done; true when the handler asks to stop.
    auto ReportCancelled = [&](unsigned int Done)
    {
        if (m_pProgressEvent == nullptr)
            return false;
        Args.m_Progress = static_cast<float>(Done) / Total;
        m_pProgressEvent->Invoke(this, &Args);
        return Args.m_Cancel;
    };
    if (ReportCancelled(0))
        return CPtr<Image<RGB8>>();

    CPtr<Image<Alpha8>> pEnergy = ComputeEnergyMap(*pWork, 0, 0);
    const int Width = static_cast<int>(SrcW);
    const int Height = static_cast<int>(SrcH);
    if (Dh > 0)
    {
        // Horizontal seams are vertical seams of the transposed picture.
        SeamCarvingPass Pass(pWork->GetData(), pEnergy->GetData(), Width, Height, true, true);
        for (unsigned int i = 0; i < Dh; ++i)
        {
            Pass.RemoveCheapestSeam();
            if (i % 10 == 0 && ReportCancelled(i))
                return CPtr<Image<RGB8>>();
        }
        Pass.CopyOut(pWork->GetData(), Dw > 0 ? pEnergy->GetData() : nullptr, true);
    }
    VANTOR_LOG("Horizontal pass");
    if (Dw > 0)
    {
        SeamCarvingPass Pass(pWork->GetData(), pEnergy->GetData(), Width, Height, false, false);
        for (unsigned int i = 0; i < Dw; ++i)
        {
            Pass.RemoveCheapestSeam();
            if (i % 10 == 0 && ReportCancelled(Dh + i))
                return CPtr<Image<RGB8>>();
        }
        Pass.CopyOut(pWork->GetData(), nullptr, false);
    }
    return pWork->GetSubImage(0, 0, W, H);
}

CPtr<Image<RGB8>> ImSeamCarver::EliminateObjects(EliminationDirection)
{
    VANTOR_THROW(ExNotImplemented);
}

CPtr<Image<unsigned short>> ImSeamCarver::CreateLiveCarveMap()
{
    VANTOR_THROW(ExNotImplemented);
}

} // namespace Vantor
