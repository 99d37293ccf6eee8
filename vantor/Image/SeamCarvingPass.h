// One pass of the seam carver: removes vertical seams one after another from a picture and its
// energy map. The horizontal pass runs it on a transposed copy, so both passes walk memory row
// by row.
//
// Why it is fast yet exact: the cost map is kept from seam to seam. After a cut, a cell can
// only change if its energy changed, if one of its three predecessors changed, or if the cut
// separated it from them; those cells are recomputed with the very same arithmetic, and a
// recomputed cell that comes out equal stops the change from spreading further down. Every
// other cell keeps its value, one place further left when it lay behind the seam. The maps'
// rows are kept in blocks (SeamRowBlocks), so a cut moves a few cells of one block instead of
// a share of the row; the picture itself is cut only now and then, many seams at once.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "Image.inline"
#include "Image/SeamCarvingRules.h"
#include "Image/SeamRowBlocks.h"

namespace Vantor
{

// Columns First..Last of a cost-map row.
struct SeamRun
{
    int First, Last;
};

// The row below the one being recomputed, placed so that its cells line up with that row's
// (nearly: the blocks of two rows differ), for the vector loop to load ahead; null at the
// bottom.
struct RowBelow
{
    const double* pCost;
    const unsigned char* pEnergy;
};

// For tests: the energy costs of EnergyCostsAtOnce energies at pEnergies as the cost-cell loop
// of the SIMD path that runs computes them, into pCosts.
const int EnergyCostsAtOnce = 16;
void SeamEnergyCosts(const unsigned char* pEnergies, double* pCosts);

// The large buffers of the passes of one resize, made once: the second pass works in the
// memory of the first, already mapped, and nothing is cleared only to be written over.
class SeamCarvingBuffers
{
public:
    // For a Width x Height picture: a horizontal pass (on the transposed picture, with gray
    // levels for healing) when Horizontal is set, a vertical pass when Vertical is set.
    SeamCarvingBuffers(int Width, int Height, bool Horizontal, bool Vertical);

private:
    friend class SeamCarvingPass;

    // Memory for one buffer, left unset. Large buffers go into transparent huge pages where the
    // system gives them (PixelMemory): a seam touches a few cells of every row, so with small
    // pages nearly every row would miss the address cache, and setting up would fault once per
    // 4 KiB.
    class Memory
    {
    public:
        explicit Memory(std::size_t Bytes);
        ~Memory();
        Memory(const Memory&) = delete;
        Memory& operator=(const Memory&) = delete;
        void* Data() const { return m_pData; }

    private:
        void* m_pData;
        std::size_t m_Bytes;
    };

    std::unique_ptr<Memory> m_Cost;
    std::unique_ptr<Memory> m_Energy;
    std::unique_ptr<Memory> m_Gray;
    // The transposed picture of the horizontal pass (the vertical pass cuts the caller's); once
    // that pass is done, the energy map it leaves for the next pass, the picture's way round.
    std::unique_ptr<Memory> m_Picture;
    bool m_EnergyCarried = false;
};

class SeamCarvingPass
{
public:
    // Carves the Width x Height picture at pPixels using Buffers, with the energy map that an
    // earlier pass left there or, for the first pass, the picture's own. With Transposed the
    // pass works on a transposed copy (horizontal seams); otherwise it cuts the picture where it
    // lies. With HealEnergy the two energy cells that border each cut are recomputed from the
    // picture, as after a horizontal seam.
    SeamCarvingPass(SeamCarvingBuffers& Buffers, RGB8* pPixels, int Width, int Height,
                    bool Transposed, bool HealEnergy);

    // Finds the cheapest seam (first least cost in the bottom row, ties climbing to the larger
    // column) and cuts it out of the energy map; the picture is cut when it is copied out.
    void RemoveCheapestSeam();

    // Leaves the carved picture, filler included, in the picture given at construction and,
    // with CarryEnergy, the energy map in the buffers for the next pass.
    void CopyOut(bool CarryEnergy);

private:
    using Span = SeamRowBlocks::Span;

    std::ptrdiff_t RowBase(int y) const { return static_cast<std::ptrdiff_t>(y) * m_Stride; }
    double* CostRow(int y) { return m_pCost + RowBase(y); }
    unsigned char* EnergyRow(int y) { return m_pEnergy + RowBase(y); }
    unsigned char* GrayRow(int y) { return m_pGray + RowBase(y); }
    RGB8* PictureRow(int y) { return m_pPicture + static_cast<std::ptrdiff_t>(y) * m_Width; }

    void ComputeEnergyMap();
    void ComputeCostMap();
    void Backtrack();
    void CutRow(int y);
    void HealEnergyRow(int y);
    void CollectDirtyRuns(int y);
    void UpdateCostRow(int y);
    void UpdateCostCells(int y, int First, int Last);
    bool UpdateRowEnd(int y, int First);
    void UpdateFirstCell(int y);
    void UpdateLastCell(int y);
    void PrefetchRow(int y);
    void CarvePicture();
    void CarvePictureRow(int y, SeamRowBlocks& Columns, int* pNumbers);

    SeamCarvingBuffers& m_Buffers;
    int m_Width;
    int m_Height;
    bool m_Transposed;
    bool m_HealEnergy;
    SeamRowBlocks m_Rows;
    std::ptrdiff_t m_Stride;
    // The maps, in the blocks of m_Rows: cost, energy and (for healing) gray level, all cut
    // seam by seam.
    double* m_pCost;
    unsigned char* m_pEnergy;
    unsigned char* m_pGray;
    // The picture, Width pixels a row, cut only now and then: the seams since then are kept,
    // row by row, and cut out together.
    RGB8* m_pPicture;
    RGB8* m_pCaller;
    std::vector<int> m_Seam;
    std::unique_ptr<int[]> m_Seams;
    int m_SeamCount;
    // Cells of the previous row whose cost changed, and the cells of this row to recompute.
    std::vector<SeamRun> m_Changed;
    std::vector<SeamRun> m_Dirty;
    double m_Unit[SeamRules::EnergyLevels];
    // The loop that recomputes the inner cells of a cost-map row, for the SIMD path that runs.
    using CostCellsFn = void (*)(const double* pPrev, double* pRow, const unsigned char* pEnergy,
                                 const double* pUnit, int First, int Last, const RowBelow& Below,
                                 std::vector<SeamRun>& Changed);
    CostCellsFn m_CostCells;
};

} // namespace Vantor
