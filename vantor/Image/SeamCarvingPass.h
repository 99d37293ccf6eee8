// One pass of the seam carver: removes vertical seams one after another from a picture and its
// energy map. The horizontal pass runs it on a transposed copy, so both passes walk memory row
// by row.
//
// Why it is fast yet exact: the cost map is kept from seam to seam. After a cut, a cell can
// only change if its energy changed, if one of its three predecessors changed, or if the cut
// separated it from them; those cells are recomputed with the very same arithmetic, and a
// recomputed cell that comes out equal stops the change from spreading further down. Every
// other cell keeps its value, one place further left when it lay behind the seam. A cut moves
// whichever side of the row is shorter: each row keeps its own offset into a slightly wider
// buffer.
#pragma once

#include <cstddef>
#include <algorithm>
#include <vector>

#include "Image.inline"
#include "Image/SeamCarvingRules.h"

namespace Vantor
{

// Columns First..Last of a cost-map row.
struct SeamRun
{
    int First, Last;
};

class SeamCarvingPass
{
public:
    // Copies the Width x Height picture and energy map in (read transposed when Transposed is
    // set). With HealEnergy the two energy cells that border each cut are recomputed from the
    // picture, as after a horizontal seam.
    SeamCarvingPass(const RGB8* pPixels, const Alpha8* pEnergy, int Width, int Height,
                    bool Transposed, bool HealEnergy);

    // Finds the cheapest seam (first least cost in the bottom row, ties climbing to the larger
    // column) and cuts it out of the energy map; the picture is cut when it is copied out.
    void RemoveCheapestSeam();

    // Writes the carved picture and, unless pEnergy is null, the energy map back (transposed
    // when Transposed is set), filler included.
    void CopyOut(RGB8* pPixels, Alpha8* pEnergy, bool Transposed);

private:
    // Rows that each start at their own offset into a slightly wider buffer, so a cut can move
    // whichever side of the row is shorter.
    template <class T> class Rows
    {
    public:
        // Spare cells per row: when a row has used them up it moves back to the start of its
        // buffer, a whole-row move. An eighth of the width makes that at most eight cells per cut
        // on average for an eighth more memory; narrow rows still get enough that it stays rare.
        static constexpr int SpareShare = 8;
        static constexpr int MinSpare = 16;

        // One cell past the spare room holds filler for Cut to copy into a row's last cell.
        Rows(int Width, int Height, T Filler)
            : m_Width(Width), m_Spare(std::max(Width / SpareShare, MinSpare)),
              m_Stride(static_cast<std::ptrdiff_t>(Width) + m_Spare + 1), m_Filler(Filler),
              m_Data(static_cast<std::size_t>(m_Stride) * Height, Filler), m_Offset(Height, 0)
        {
        }
        T* Row(int y) { return m_Data.data() + y * m_Stride + m_Offset[y]; }
        const T* Row(int y) const { return m_Data.data() + y * m_Stride + m_Offset[y]; }
        // Removes cell c of the first End cells of row y; cell End - 1 then holds what
        // followed them (the cells past a row always hold filler).
        void Cut(int y, int c, int End);

    private:
        int m_Width;
        int m_Spare;
        std::ptrdiff_t m_Stride;
        T m_Filler;
        std::vector<T> m_Data;
        std::vector<int> m_Offset;
    };

    void ComputeCostMap();
    void Backtrack();
    template <class T> void CutRow(Rows<T>& Map, std::vector<int>& Ends, int y);
    void HealEnergyRow(int y);
    void CollectDirtyRuns(int y);
    void UpdateCostRow(int y);
    void PrefetchRow(int y);
    void CarvePicture();
    void CarvePixelRow(int y, std::vector<int>& Columns);

    int m_Width;
    int m_Height;
    bool m_HealEnergy;
    // The picture, cut only now and then: the seams since then are kept, row by row, and cut
    // out together.
    std::vector<RGB8> m_Source;
    std::vector<int> m_Seam;
    std::vector<int> m_Seams;
    int m_SeamCount;
    // Gray levels for healing, and the energy map, both cut seam by seam.
    Rows<unsigned char> m_Gray;
    Rows<Alpha8> m_Energy;
    Rows<double> m_Cost;
    // Per row: from this column on the row holds only filler (gray 0, energy 255), so a cut
    // there changes nothing.
    std::vector<int> m_GrayEnd;
    std::vector<int> m_EnergyEnd;
    // Cells of the previous row whose cost changed, and the cells of this row to recompute.
    std::vector<SeamRun> m_Changed;
    std::vector<SeamRun> m_Dirty;
    double m_Unit[SeamRules::EnergyLevels];
    // The loop that recomputes the inner cells of a cost-map row, for the SIMD path that runs.
    using CostCellsFn = void (*)(const double* pPrev, double* pRow, const Alpha8* pEnergy,
                                 const double* pUnit, int First, int Last,
                                 std::vector<SeamRun>& Changed);
    CostCellsFn m_CostCells;
};

} // namespace Vantor
