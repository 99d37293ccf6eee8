/*
 * Shrinks a picture by removing minimum-cost seams one at a time. Gradient energies are computed
 * once; then, for each seam, a cost map is rebuilt from the stored energies, a seam is traced back
 * from the cheapest last pixel, and it is cut by shifting pixels and energies toward it. Work
 * keeps the starting width and height throughout, so cut pixels become filler at the far edge, and
 * the output copies the top-left W x H corner. All horizontal seams go before any vertical one.
 */
#include "SeamCarverReference.h"

#include <algorithm>
#include <cfloat>
#include <cstdlib>
#include <vector>

namespace SeamCarverReference
{

namespace
{

struct Work
{
    int W, H;
    std::vector<RGB8> Pic;
    std::vector<int> Energy;
    std::vector<double> Cost;

    RGB8& Px(int x, int y) { return Pic[y * W + x]; }
    int& E(int x, int y) { return Energy[y * W + x]; }
    double& C(int x, int y) { return Cost[y * W + x]; }
};

int Clamp(int v, int n)
{
    if (v < 0)
        return 0;
    if (v > n - 1)
        return n - 1;
    return v;
}

int GrayAt(Work& w, int x, int y)
{
    // Coordinates outside the picture are clamped to the nearest edge, so a border pixel uses
    // itself as its missing neighbour.
    const RGB8& p = w.Px(Clamp(x, w.W), Clamp(y, w.H));
    return (p.R + p.G + p.B) / 3;
}

int EnergyAt(Work& w, int x, int y)
{
    int dx = (GrayAt(w, x + 1, y) - GrayAt(w, x - 1, y)) / 2;
    int dy = (GrayAt(w, x, y + 1) - GrayAt(w, x, y - 1)) / 2;
    // Each half-difference is at most 255 / 2 = 127 in integer division, so an energy is at most
    // 254.
    return std::abs(dx) + std::abs(dy);
}

void VerticalCostMap(Work& w)
{
    for (int x = 0; x < w.W; x++)
        w.C(x, 0) = w.E(x, 0) / 255.0;
    for (int y = 1; y < w.H; y++)
        for (int x = 0; x < w.W; x++)
        {
            double best = w.C(x, y - 1);
            if (x - 1 >= 0)
                best = std::min(best, w.C(x - 1, y - 1));
            if (x + 1 < w.W)
                best = std::min(best, w.C(x + 1, y - 1));
            // Each pixel's energy is scaled by 1/255 and added to the cheapest of the up to three
            // pixels above it.
            w.C(x, y) = w.E(x, y) / 255.0 + best;
        }
}

void HorizontalCostMap(Work& w)
{
    for (int y = 0; y < w.H; y++)
        w.C(0, y) = w.E(0, y) / 255.0;
    for (int x = 1; x < w.W; x++)
        for (int y = 0; y < w.H; y++)
        {
            double best = w.C(x - 1, y);
            if (y - 1 >= 0)
                best = std::min(best, w.C(x - 1, y - 1));
            if (y + 1 < w.H)
                best = std::min(best, w.C(x - 1, y + 1));
            w.C(x, y) = w.E(x, y) / 255.0 + best;
        }
}

// While climbing, a tie between candidates goes to the larger index.
std::vector<int> VerticalSeam(Work& w)
{
    std::vector<int> seam(w.H);
    // The bottom-row start takes the first smallest cost, since only a strictly lower cost moves
    // it.
    int c = 0;
    for (int x = 1; x < w.W; x++)
        if (w.C(x, w.H - 1) < w.C(c, w.H - 1))
            c = x;
    seam[w.H - 1] = c;
    for (int y = w.H - 2; y >= 0; y--)
    {
        int next = c;
        for (int x = c - 1; x <= c + 1; x++)
            if (x >= 0 && x < w.W && x != c &&
                (w.C(x, y) < w.C(next, y) || (w.C(x, y) == w.C(next, y) && x > next)))
                next = x;
        c = next;
        seam[y] = c;
    }
    return seam;
}

std::vector<int> HorizontalSeam(Work& w)
{
    std::vector<int> seam(w.W);
    int r = 0;
    for (int y = 1; y < w.H; y++)
        if (w.C(w.W - 1, y) < w.C(w.W - 1, r))
            r = y;
    seam[w.W - 1] = r;
    for (int x = w.W - 2; x >= 0; x--)
    {
        int next = r;
        for (int y = r - 1; y <= r + 1; y++)
            if (y >= 0 && y < w.H && y != r &&
                (w.C(x, y) < w.C(x, next) || (w.C(x, y) == w.C(x, next) && y > next)))
                next = y;
        r = next;
        seam[x] = r;
    }
    return seam;
}

void CutVertical(Work& w, const std::vector<int>& seam)
{
    for (int y = 0; y < w.H; y++)
    {
        for (int x = seam[y]; x + 1 < w.W; x++)
        {
            w.Px(x, y) = w.Px(x + 1, y);
            w.E(x, y) = w.E(x + 1, y);
        }
        w.Px(w.W - 1, y) = RGB8();
        // Filler energy 255 is above the 254 that any real pixel can have.
        w.E(w.W - 1, y) = 255;
    }
}

void CutHorizontal(Work& w, const std::vector<int>& seam)
{
    for (int x = 0; x < w.W; x++)
    {
        for (int y = seam[x]; y + 1 < w.H; y++)
        {
            w.Px(x, y) = w.Px(x, y + 1);
            w.E(x, y) = w.E(x, y + 1);
        }
        w.Px(x, w.H - 1) = RGB8();
        w.E(x, w.H - 1) = 255;
    }
}

void Heal(Work& w, const std::vector<int>& seam)
{
    for (int x = 0; x < w.W; x++)
    {
        int r = seam[x];
        // Energies are recomputed only after horizontal cuts, for rows r-1 and r of each column;
        // with r at 0, only row 0 is written.
        w.E(x, std::max(r - 1, 0)) = EnergyAt(w, x, r - 1);
        if (r > 0)
            w.E(x, r) = EnergyAt(w, x, r);
    }
}

} // namespace

CPtr<Image<RGB8>> Resize(const Image<RGB8>& Src, int W, int H)
{
    Work w;
    w.W = Src.m_Width;
    w.H = Src.m_Height;
    w.Pic.assign(Src.m_Data, Src.m_Data + w.W * w.H);
    w.Energy.resize(w.W * w.H);
    w.Cost.resize(w.W * w.H);
    for (int y = 0; y < w.H; y++)
        for (int x = 0; x < w.W; x++)
            w.E(x, y) = EnergyAt(w, x, y);

    // Source height minus H seams are removed; for example, 100 rows down to 80 removes 20
    // horizontal seams.
    for (int i = 0; i < w.H - H; i++)
    {
        HorizontalCostMap(w);
        std::vector<int> seam = HorizontalSeam(w);
        CutHorizontal(w, seam);
        Heal(w, seam);
    }
    for (int i = 0; i < w.W - W; i++)
    {
        VerticalCostMap(w);
        CutVertical(w, VerticalSeam(w));
    }

    CPtr<Image<RGB8>> pOut = new Image<RGB8>(W, H);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++)
            pOut->m_Data[y * W + x] = w.Px(x, y);
    return pOut;
}

} // namespace SeamCarverReference
