// One pass of the seam carver: removes vertical seams one after another from a picture and its
// energy map, both row-major buffers whose size never changes (removed content collects as
// filler at the end of each row). The horizontal pass runs it on transposed copies, so both
// passes walk memory row by row.
//
// Why it is fast yet exact: the cost map is kept from seam to seam. After a cut, a cell can
// only change if its energy changed or one of its three predecessors did, or if the cut
// separated it from them; those cells are recomputed with the very same arithmetic, and a
// recomputed cell that comes out equal stops the change from spreading further down. Every
// other cell keeps its value, moved one place left when it lay behind the seam.
#pragma once

#include <vector>

#include "Image.inline"

namespace Vantor
{

// Gradient energy of (x, y) of a W x H picture: halved, truncated gray-level differences of
// the neighbours, every coordinate (the centre's too) clamped to the picture on its own.
unsigned char SeamEnergyAt(const RGB8* pPixels, int Width, int Height, int x, int y);

class SeamCarvingPass
{
public:
    // The buffers stay the caller's. With HealEnergy the two energy cells that border each
    // cut are recomputed from the picture, as after a horizontal seam.
    SeamCarvingPass(RGB8* pPixels, Alpha8* pEnergy, int Width, int Height, bool HealEnergy);

    // Finds the cheapest seam (first least cost in the bottom row, ties climbing to the larger
    // column) and cuts it out of the picture and the energy map.
    void RemoveCheapestSeam();

private:
    struct Run
    {
        int First, Last;
    };

    void ComputeCostMap();
    void Backtrack();
    void CutPixelRow(int y);
    void CutEnergyRow(int y);
    void HealEnergyRow(int y);
    void CollectDirtyRuns(int y);
    void UpdateCostRow(int y);

    RGB8* m_pPixels;
    Alpha8* m_pEnergy;
    int m_Width;
    int m_Height;
    bool m_HealEnergy;

    std::vector<double> m_Cost;
    std::vector<int> m_Seam;
    // Per row: from this column on the row holds only filler (black pixels, energy 255), so a
    // cut there changes nothing.
    std::vector<int> m_PixelEnd;
    std::vector<int> m_EnergyEnd;
    // Cells of the previous row whose cost changed, and the cells of this row to recompute.
    std::vector<Run> m_Changed;
    std::vector<Run> m_Dirty;
    double m_Unit[256];
};

} // namespace Vantor
