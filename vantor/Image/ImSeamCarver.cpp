#include "Image/ImSeamCarver.h"

#include "Image/SeamCarvingPass.h"
#include "Image/SeamCarvingRules.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

namespace Vantor
{

namespace
{

// The rules the carver shares with its incremental pass: gray level, energy, costs, ties and
// fillers.
using namespace SeamRules;

// Seams removed between two progress reports: each report redraws a dialog and lets the
// toolkit run, too slow for every seam.
const unsigned int SeamsPerReport = 10;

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
      m_pItems(new unsigned long[static_cast<std::uint32_t>(Size)]), m_OutOfRange(0)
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
    return Index >= 0 && Index < m_Size ? m_pItems[Index] : m_OutOfRange;
}

namespace
{

// A map taken line by line: Lines lines of Count cells each, cell i of line l at
// l * LineStep + i * CellStep. A vertical map's lines are its rows, a horizontal map's its
// columns, so one walk serves both.
struct MapLines
{
    int Lines, Count;
    std::ptrdiff_t LineStep, CellStep;

    std::ptrdiff_t At(int l, int i) const { return l * LineStep + i * CellStep; }
};

// The trace starts at the first least cost of the last line and climbs back from there.
void TraceSeam(const double* pCost, const MapLines& M, unsigned long* pItems)
{
    if (M.Lines <= 0)
        return;
    int c = FirstLeast([&](int j) { return pCost[M.At(M.Lines - 1, j)]; }, M.Count);
    pItems[M.Lines - 1] = static_cast<unsigned long>(c);
    for (int l = M.Lines - 2; l >= 0; --l)
    {
        c = ClimbStep([&](int j) { return pCost[M.At(l, j)]; }, c, M.Count);
        pItems[l] = static_cast<unsigned long>(c);
    }
}

} // namespace

void ImSeamCarver::Seam::BacktrackMinimalSeamVert(Image<double>& pSeamCostMap)
{
    VANTOR_ASSERT(pSeamCostMap.m_Height == m_Size);
    m_Orientation = SeamVertical;
    const int Width = pSeamCostMap.m_Width;
    const int Rows = static_cast<int>(std::min<long>(pSeamCostMap.m_Height, m_Size));
    TraceSeam(pSeamCostMap.GetData(), MapLines{Rows, Width, Width, 1}, m_pItems);
}

void ImSeamCarver::Seam::BacktrackMinimalSeamHorz(Image<double>& pSeamCostMap)
{
    VANTOR_ASSERT(pSeamCostMap.m_Width == m_Size);
    m_Orientation = SeamHorizontal;
    const int Cols = static_cast<int>(std::min<long>(pSeamCostMap.m_Width, m_Size));
    TraceSeam(pSeamCostMap.GetData(),
              MapLines{Cols, pSeamCostMap.m_Height, 1, pSeamCostMap.m_Width}, m_pItems);
}

#pragma GCC diagnostic pop

void ImSeamCarver::Seam::RemoveFromImage(Image<RGB8>& pImg)
{
    if (m_Orientation == SeamUnknown)
        VANTOR_THROW(ExSeamOrientationUnknown);
    CutSeam(m_Orientation, m_pItems, m_Size, pImg, PictureFiller());
}

void ImSeamCarver::Seam::RemoveFromImage(Image<Alpha8>& pImg)
{
    if (m_Orientation == SeamUnknown)
        VANTOR_THROW(ExSeamOrientationUnknown);
    CutSeam(m_Orientation, m_pItems, m_Size, pImg, EnergyFillerCell());
}

void ImSeamCarver::Seam::RemoveFromCostMap(Image<double>& pImg)
{
    if (m_Orientation == SeamUnknown)
        VANTOR_THROW(ExSeamOrientationUnknown);
    CutSeam(m_Orientation, m_pItems, m_Size, pImg, CostFiller);
}

// Only the two cells per column that border the cut seam are recomputed.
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
    { return GrayLevel(pPixels[static_cast<std::ptrdiff_t>(y) * Width + x]); };
    const int Cols = static_cast<int>(
        std::min<long>(std::min(Width, pEnergyMap.m_Width), static_cast<long>(m_Size)));
    const int Rows = std::min(Height, pEnergyMap.m_Height);
    const std::ptrdiff_t Stride = pEnergyMap.m_Width;
    for (int x = 0; x < Cols; ++x)
    {
        if (m_pItems[x] >= static_cast<unsigned long>(Rows))
            continue;
        HealAroundCut(
            static_cast<int>(m_pItems[x]),
            [&](int y) { return EnergyAt(Gray, Width, Height, x, y); },
            [&](int y, unsigned char Energy) { pEnergy[y * Stride + x].A = Energy; });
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
    // operations do, before its pixels are asked for. Every cell of a new map holds Alpha8's
    // default, the energy filler, which the padding keeps.
    CPtr<Image<Alpha8>> pMap = new Image<Alpha8>(Width, Height);
    Alpha8* pEnergy = pMap->GetData();
    const RGB8* pPixels = pImg.GetData();
    // Gray levels first, so each is computed once.
    const std::size_t Count = static_cast<std::size_t>(Width) * Height;
    std::vector<unsigned char> Grays(Count);
    for (std::size_t i = 0; i < Count; ++i)
        Grays[i] = static_cast<unsigned char>(GrayLevel(pPixels[i]));
    auto Row = [&](int y)
    { return Grays.data() + static_cast<std::ptrdiff_t>(Clamp(y, Height)) * Width; };
    const int Rows = Height - std::max(PadY, 0);
    const int Cols = Width - std::max(PadX, 0);
    for (int y = 0; y < Rows; ++y)
    {
        const unsigned char* pUp = Row(y - 1);
        const unsigned char* pMid = Row(y);
        const unsigned char* pDown = Row(y + 1);
        Alpha8* pOut = pEnergy + static_cast<std::ptrdiff_t>(y) * Width;
        for (int x = 0; x < Cols; ++x)
            pOut[x].A =
                Energy(pMid[Clamp(x - 1, Width)], pMid[Clamp(x + 1, Width)], pUp[x], pDown[x]);
    }
    return pMap;
}

namespace
{

// Each cell adds its own energy cost to the cheapest of the (up to) three cells before it.
CPtr<Image<double>> CostMap(Image<Alpha8>& pEnergyMap, bool Vertical)
{
    CPtr<Image<double>> pMap = new Image<double>(pEnergyMap.m_Width, pEnergyMap.m_Height);
    const Alpha8* pEnergy = pEnergyMap.GetData();
    double* pCost = pMap->GetData();
    const int Width = pEnergyMap.m_Width;
    const int Height = pEnergyMap.m_Height;
    // A horizontal map goes column by column: a column depends on the whole previous one.
    const MapLines M =
        Vertical ? MapLines{Height, Width, Width, 1} : MapLines{Width, Height, 1, Width};
    for (int i = 0; i < M.Count; ++i)
        pCost[M.At(0, i)] = EnergyCost(pEnergy[M.At(0, i)].A);
    for (int l = 1; l < M.Lines; ++l)
    {
        auto Prev = [&](int j) { return pCost[M.At(l - 1, j)]; };
        for (int i = 0; i < M.Count; ++i)
            pCost[M.At(l, i)] =
                EnergyCost(pEnergy[M.At(l, i)].A) + CheapestBefore(Prev, i, M.Count);
    }
    return pMap;
}

} // namespace

CPtr<Image<double>> ImSeamCarver::ComputeSeamCostMapVert(Image<Alpha8>& pEnergyMap)
{
    return CostMap(pEnergyMap, true);
}

CPtr<Image<double>> ImSeamCarver::ComputeSeamCostMapHorz(Image<Alpha8>& pEnergyMap)
{
    return CostMap(pEnergyMap, false);
}

namespace
{

// Each pixel of a gray picture of the map's size gets Level of its cell in all three channels.
template <class T, class LevelFn> void PaintGray(Image<T>& Map, Image<RGB8>& Picture, LevelFn Level)
{
    const T* pSrc = Map.GetData();
    RGB8* pDst = Picture.GetData();
    const std::size_t Count = static_cast<std::size_t>(Map.m_Width) * Map.m_Height;
    for (std::size_t i = 0; i < Count; ++i)
        pDst[i].R = pDst[i].G = pDst[i].B = Level(pSrc[i]);
}

} // namespace

CPtr<Image<RGB8>> ImSeamCarver::EnergyMapToImage(CPtr<Image<Alpha8>> pEnergyMap)
{
    Image<Alpha8>& Map = *pEnergyMap;
    CPtr<Image<RGB8>> pImg = new Image<RGB8>(Map.m_Width, Map.m_Height);
    PaintGray(Map, *pImg, [](Alpha8 Cell) { return Cell.A; });
    return pImg;
}

// Scaled so the largest real cost is white; filler cells stay black.
CPtr<Image<RGB8>> ImSeamCarver::SeamCostMapToImage(CPtr<Image<double>> pCostMap)
{
    Image<double>& Map = *pCostMap;
    CPtr<Image<RGB8>> pImg = new Image<RGB8>(Map.m_Width, Map.m_Height);
    const double* pCost = Map.GetData();
    const std::size_t Count = static_cast<std::size_t>(Map.m_Width) * Map.m_Height;
    double Scale = 0.0;
    for (std::size_t i = 0; i < Count; ++i)
        if (pCost[i] != CostFiller && pCost[i] > Scale)
            Scale = pCost[i];
    if (Scale == 0.0)
        return pImg;
    PaintGray(Map, *pImg,
              [Scale](double Cost)
              { return Cost == CostFiller ? 0 : static_cast<unsigned char>(Cost / Scale * 255); });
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

    // The passes make the energy map themselves, once, and hand it on.
    const int Width = static_cast<int>(SrcW);
    const int Height = static_cast<int>(SrcH);
    SeamCarvingBuffers Buffers(Width, Height, Dh > 0, Dw > 0);
    if (Dh > 0)
    {
        // Horizontal seams are vertical seams of the transposed picture.
        SeamCarvingPass Pass(Buffers, pWork->GetData(), Width, Height, true, true);
        for (unsigned int i = 0; i < Dh; ++i)
        {
            Pass.RemoveCheapestSeam();
            if (i % SeamsPerReport == 0 && ReportCancelled(i))
                return CPtr<Image<RGB8>>();
        }
        Pass.CopyOut(Dw > 0);
    }
    VANTOR_LOG("Horizontal pass");
    if (Dw > 0)
    {
        SeamCarvingPass Pass(Buffers, pWork->GetData(), Width, Height, false, false);
        for (unsigned int i = 0; i < Dw; ++i)
        {
            Pass.RemoveCheapestSeam();
            if (i % SeamsPerReport == 0 && ReportCancelled(Dh + i))
                return CPtr<Image<RGB8>>();
        }
        Pass.CopyOut(false);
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
