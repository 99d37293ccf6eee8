// The rules of the seam carver, in one place for both of its roads: the operations one by one
// (ImSeamCarver: maps, seams, cuts, healing) and the incremental pass that ResizeImage runs
// (SeamCarvingPass). Each road keeps its own loops; what a value is comes from here.
#pragma once

#include <cfloat>
#include <cstdlib>

#include "Image.inline"

namespace Vantor
{
namespace SeamRules
{

// Gray level of a pixel: the truncated mean of its channels.
inline int GrayLevel(const RGB8& Px)
{
    return (Px.R + Px.G + Px.B) / 3;
}

// A coordinate outside a line of Limit cells reads the nearest edge cell.
inline int Clamp(int Value, int Limit)
{
    return Value < 0 ? 0 : (Value >= Limit ? Limit - 1 : Value);
}

// Energy of a cell from the gray levels of its four neighbours: halved differences, each
// truncated toward zero before its magnitude is taken.
inline unsigned char Energy(int Left, int Right, int Up, int Down)
{
    return static_cast<unsigned char>(std::abs((Right - Left) / 2) + std::abs((Down - Up) / 2));
}
const int MaxEnergy = 255 / 2 + 255 / 2;

// Energy of (x, y) in a Width x Height picture whose gray levels Gray(x, y) gives, every
// coordinate (the centre's too) clamped to the picture on its own.
template <class GrayFn> unsigned char EnergyAt(GrayFn Gray, int Width, int Height, int x, int y)
{
    const int Cx = Clamp(x, Width);
    const int Cy = Clamp(y, Height);
    return Energy(Gray(Clamp(x - 1, Width), Cy), Gray(Clamp(x + 1, Width), Cy),
                  Gray(Cx, Clamp(y - 1, Height)), Gray(Cx, Clamp(y + 1, Height)));
}

// Fillers of the places a cut vacates. The energy filler lies above every computed energy, so
// no seam runs through filler while its line still holds real content.
inline RGB8 PictureFiller()
{
    return RGB8(); // black
}
const int GrayFiller = 0; // the gray level of black
const unsigned char EnergyFiller = 255;
const double CostFiller = DBL_MAX;
static_assert(EnergyFiller > MaxEnergy, "filler energy must exceed every computed energy");

inline Alpha8 EnergyFillerCell()
{
    Alpha8 Cell;
    Cell.A = EnergyFiller;
    return Cell;
}

// Energies as costs: a filler cell costs exactly 1.
const double EnergyScale = 255.0;
inline double EnergyCost(unsigned char Energy)
{
    return Energy / EnergyScale;
}
const int EnergyLevels = EnergyFiller + 1;

// The lesser of two costs, the second only when strictly less. Costs are never NaN nor -0,
// so any order of comparison gives the same bits.
inline double Least(double A, double B)
{
    return B < A ? B : A;
}

inline double LeastOfThree(double A, double B, double C)
{
    return Least(Least(A, B), C);
}

// The cheapest way into cell i of a line Count cells long: the least of cells i - 1, i and
// i + 1 of the line before (Prev(j) gives them), those that exist.
template <class CostFn> double CheapestBefore(CostFn Prev, int i, int Count)
{
    if (Count == 1)
        return Prev(0);
    if (i == 0)
        return Least(Prev(0), Prev(1));
    if (i == Count - 1)
        return Least(Prev(i - 1), Prev(i));
    return LeastOfThree(Prev(i - 1), Prev(i), Prev(i + 1));
}

// Where the trace of a seam starts: the first least cost of the last line.
template <class CostFn> int FirstLeast(CostFn Cost, int Count)
{
    int Best = 0;
    for (int i = 1; i < Count; ++i)
        if (Cost(i) < Cost(Best))
            Best = i;
    return Best;
}

// One step of a seam climbing back from position c: the least of c - 1, c and c + 1 in a line
// Count cells long (Cost(j) gives them), a tie going to the larger position.
template <class CostFn> int ClimbStep(CostFn Cost, int c, int Count)
{
    if (Count == 1)
        return 0;
    if (c == 0)
        return Cost(0) < Cost(1) ? 0 : 1;
    if (c == Count - 1)
        return Cost(c - 1) < Cost(c) ? c - 1 : c;
    const int m = Cost(c - 1) < Cost(c) ? c - 1 : c;
    return Cost(m) < Cost(c + 1) ? m : c + 1;
}

// After a cut at position c of a line, the two cells that border it get their energy anew
// (EnergyAtPos(p) computes it for position p, Store(p, e) writes it): the cell before the cut,
// and the one now at c. With c at 0 the cell before is asked for at -1, which clamps to the
// first cell itself, so that cell gets no term across the cut.
template <class EnergyFn, class StoreFn>
void HealAroundCut(int c, EnergyFn EnergyAtPos, StoreFn Store)
{
    Store(c == 0 ? 0 : c - 1, EnergyAtPos(c - 1));
    if (c > 0)
        Store(c, EnergyAtPos(c));
}

} // namespace SeamRules
} // namespace Vantor
