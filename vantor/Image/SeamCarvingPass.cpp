#include "Image/SeamCarvingPass.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace Vantor
{

namespace
{

const unsigned char EnergyFiller = 255;

inline int Gray(const RGB8& Px)
{
    return (Px.R + Px.G + Px.B) / 3;
}

inline int Clamp(int Value, int Limit)
{
    return Value < 0 ? 0 : (Value >= Limit ? Limit - 1 : Value);
}

inline double Least(double A, double B)
{
    return B < A ? B : A;
}

} // namespace

unsigned char SeamEnergyAt(const RGB8* pPixels, int Width, int Height, int x, int y)
{
    const RGB8* pRow = pPixels + static_cast<std::ptrdiff_t>(Clamp(y, Height)) * Width;
    const int Dx = (Gray(pRow[Clamp(x + 1, Width)]) - Gray(pRow[Clamp(x - 1, Width)])) / 2;
    const RGB8* pCol = pPixels + Clamp(x, Width);
    const int Dy = (Gray(pCol[static_cast<std::ptrdiff_t>(Clamp(y + 1, Height)) * Width]) -
                    Gray(pCol[static_cast<std::ptrdiff_t>(Clamp(y - 1, Height)) * Width])) /
                   2;
    return static_cast<unsigned char>(std::abs(Dx) + std::abs(Dy));
}

SeamCarvingPass::SeamCarvingPass(RGB8* pPixels, Alpha8* pEnergy, int Width, int Height,
                                 bool HealEnergy)
    : m_pPixels(pPixels), m_pEnergy(pEnergy), m_Width(Width), m_Height(Height),
      m_HealEnergy(HealEnergy), m_Cost(static_cast<std::size_t>(Width) * Height), m_Seam(Height),
      m_PixelEnd(Height), m_EnergyEnd(Height)
{
    for (int e = 0; e < 256; ++e)
        m_Unit[e] = e / 255.0;
    for (int y = 0; y < Height; ++y)
    {
        const RGB8* pRow = pPixels + static_cast<std::ptrdiff_t>(y) * Width;
        int End = Width;
        while (End > 0 && pRow[End - 1].R == 0 && pRow[End - 1].G == 0 && pRow[End - 1].B == 0)
            --End;
        m_PixelEnd[y] = End;
        const Alpha8* pE = pEnergy + static_cast<std::ptrdiff_t>(y) * Width;
        End = Width;
        while (End > 0 && pE[End - 1].A == EnergyFiller)
            --End;
        m_EnergyEnd[y] = End;
    }
    // Enough for the runs of one row without growing later.
    m_Changed.reserve(64);
    m_Dirty.reserve(64);
    ComputeCostMap();
}

void SeamCarvingPass::ComputeCostMap()
{
    const std::ptrdiff_t W = m_Width;
    double* pCost = m_Cost.data();
    const Alpha8* pEnergy = m_pEnergy;
    for (std::ptrdiff_t x = 0; x < W; ++x)
        pCost[x] = m_Unit[pEnergy[x].A];
    for (std::ptrdiff_t y = 1; y < m_Height; ++y)
    {
        const double* pPrev = pCost + (y - 1) * W;
        double* pRow = pCost + y * W;
        const Alpha8* pE = pEnergy + y * W;
        if (W == 1)
        {
            pRow[0] = m_Unit[pE[0].A] + pPrev[0];
            continue;
        }
        pRow[0] = m_Unit[pE[0].A] + Least(pPrev[0], pPrev[1]);
        for (std::ptrdiff_t x = 1; x + 1 < W; ++x)
            pRow[x] = m_Unit[pE[x].A] + Least(Least(pPrev[x - 1], pPrev[x]), pPrev[x + 1]);
        pRow[W - 1] = m_Unit[pE[W - 1].A] + Least(pPrev[W - 2], pPrev[W - 1]);
    }
}

void SeamCarvingPass::Backtrack()
{
    const std::ptrdiff_t W = m_Width;
    const double* pRow = m_Cost.data() + (m_Height - 1) * W;
    int c = 0;
    for (int x = 1; x < m_Width; ++x)
        if (pRow[x] < pRow[c])
            c = x;
    m_Seam[m_Height - 1] = c;
    for (int y = m_Height - 2; y >= 0; --y)
    {
        pRow = m_Cost.data() + y * W;
        if (m_Width == 1)
            c = 0;
        else if (c == 0)
            c = pRow[0] < pRow[1] ? 0 : 1;
        else if (c == m_Width - 1)
            c = pRow[c - 1] < pRow[c] ? c - 1 : c;
        else
        {
            const int m = pRow[c - 1] < pRow[c] ? c - 1 : c;
            c = pRow[m] < pRow[c + 1] ? m : c + 1;
        }
        m_Seam[y] = c;
    }
}

void SeamCarvingPass::CutPixelRow(int y)
{
    const int c = m_Seam[y];
    const int End = m_PixelEnd[y];
    if (c >= End)
        return;
    RGB8* pRow = m_pPixels + static_cast<std::ptrdiff_t>(y) * m_Width;
    std::memmove(pRow + c, pRow + c + 1, static_cast<std::size_t>(End - 1 - c) * sizeof(RGB8));
    pRow[End - 1] = RGB8();
    m_PixelEnd[y] = End - 1;
}

void SeamCarvingPass::CutEnergyRow(int y)
{
    const int c = m_Seam[y];
    const int End = m_EnergyEnd[y];
    if (c >= End)
        return;
    Alpha8* pRow = m_pEnergy + static_cast<std::ptrdiff_t>(y) * m_Width;
    std::memmove(pRow + c, pRow + c + 1, static_cast<std::size_t>(End - 1 - c) * sizeof(Alpha8));
    pRow[End - 1].A = EnergyFiller;
    m_EnergyEnd[y] = End - 1;
}

// The cell before the cut is computed for position c - 1 even when c is 0: clamped, that reads
// the first column only, so it gets no term across the cut.
void SeamCarvingPass::HealEnergyRow(int y)
{
    const int c = m_Seam[y];
    Alpha8* pRow = m_pEnergy + static_cast<std::ptrdiff_t>(y) * m_Width;
    const int Before = c == 0 ? 0 : c - 1;
    pRow[Before].A = SeamEnergyAt(m_pPixels, m_Width, m_Height, c - 1, y);
    int Written = Before;
    if (c > 0)
    {
        pRow[c].A = SeamEnergyAt(m_pPixels, m_Width, m_Height, c, y);
        Written = c;
    }
    m_EnergyEnd[y] = std::max(m_EnergyEnd[y], Written + 1);
}

// Cells of row y that may differ from the old map: the last cell (new filler), the cells the
// cut separates from their old predecessors, the healed cells, and the neighbours of every
// changed cell of the row above.
void SeamCarvingPass::CollectDirtyRuns(int y)
{
    const int c = m_Seam[y];
    m_Dirty.clear();
    if (y == 0)
    {
        if (m_HealEnergy)
            m_Dirty.push_back({c - 1, c});
    }
    else
    {
        const int Above = m_Seam[y - 1];
        m_Dirty.push_back({std::min(c, Above) - 1, std::max(c, Above)});
        for (const Run& R : m_Changed)
            m_Dirty.push_back({R.First - 1, R.Last + 1});
    }
    m_Dirty.push_back({m_Width - 1, m_Width - 1});
    std::sort(m_Dirty.begin(), m_Dirty.end(),
              [](const Run& A, const Run& B) { return A.First < B.First; });
    std::size_t Kept = 0;
    for (const Run& R : m_Dirty)
    {
        const Run Clipped = {std::max(R.First, 0), std::min(R.Last, m_Width - 1)};
        if (Kept > 0 && Clipped.First <= m_Dirty[Kept - 1].Last + 1)
            m_Dirty[Kept - 1].Last = std::max(m_Dirty[Kept - 1].Last, Clipped.Last);
        else
            m_Dirty[Kept++] = Clipped;
    }
    m_Dirty.resize(Kept);
}

void SeamCarvingPass::UpdateCostRow(int y)
{
    const int c = m_Seam[y];
    const int W = m_Width;
    double* pRow = m_Cost.data() + static_cast<std::ptrdiff_t>(y) * W;
    std::memmove(pRow + c, pRow + c + 1, static_cast<std::size_t>(W - 1 - c) * sizeof(double));

    CollectDirtyRuns(y);
    m_Changed.clear();
    const Alpha8* pE = m_pEnergy + static_cast<std::ptrdiff_t>(y) * W;
    const double* pPrev = y > 0 ? pRow - W : nullptr;
    for (const Run& R : m_Dirty)
        for (int x = R.First; x <= R.Last; ++x)
        {
            double Value = m_Unit[pE[x].A];
            if (pPrev != nullptr)
            {
                double Best = pPrev[x];
                if (x > 0)
                    Best = Least(pPrev[x - 1], Best);
                if (x + 1 < W)
                    Best = Least(Best, pPrev[x + 1]);
                Value += Best;
            }
            if (Value != pRow[x] || x == W - 1)
            {
                // Cells up to two apart share neighbours below: one run covers them.
                if (!m_Changed.empty() && x <= m_Changed.back().Last + 2)
                    m_Changed.back().Last = x;
                else
                    m_Changed.push_back({x, x});
            }
            pRow[x] = Value;
        }
}

void SeamCarvingPass::RemoveCheapestSeam()
{
    Backtrack();
    CutPixelRow(0);
    for (int y = 0; y < m_Height; ++y)
    {
        // Healing row y reads the picture rows around it, already cut.
        if (y + 1 < m_Height)
            CutPixelRow(y + 1);
        CutEnergyRow(y);
        if (m_HealEnergy)
            HealEnergyRow(y);
        UpdateCostRow(y);
    }
}

} // namespace Vantor
