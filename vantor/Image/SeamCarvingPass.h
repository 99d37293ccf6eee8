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
#include <cstdlib>
#include <vector>

#include "Image.inline"

namespace Vantor
{

// Gradient energy of (x, y) in a Width x Height picture whose rows Row(y) returns: halved,
// truncated gray-level differences of the neighbours, every coordinate (the centre's too)
// clamped to the picture on its own.
template <class RowFn> unsigned char SeamEnergyAt(RowFn Row, int Width, int Height, int x, int y)
{
    auto Clamp = [](int Value, int Limit)
    { return Value < 0 ? 0 : (Value >= Limit ? Limit - 1 : Value); };
    auto Gray = [](const RGB8& Px) { return (Px.R + Px.G + Px.B) / 3; };
    const RGB8* pRow = Row(Clamp(y, Height));
    const int Dx = (Gray(pRow[Clamp(x + 1, Width)]) - Gray(pRow[Clamp(x - 1, Width)])) / 2;
    const int Cx = Clamp(x, Width);
    const int Dy = (Gray(Row(Clamp(y + 1, Height))[Cx]) - Gray(Row(Clamp(y - 1, Height))[Cx])) / 2;
    return static_cast<unsigned char>(std::abs(Dx) + std::abs(Dy));
}

// Columns First..Last of a cost-map row.
struct SeamRun
{
    int First, Last;
};

// The code that recomputes the inner cells of a cost-map row. The vector one is used where the
// processor has it; tests select each in turn, as both must give the same bits.
enum class SeamRowKernel
{
    Portable,
    Avx2
};
bool IsSeamRowKernelAvailable(SeamRowKernel Kernel);
void SelectSeamRowKernel(SeamRowKernel Kernel);

class SeamCarvingPass
{
public:
    // Copies the Width x Height picture and energy map in (read transposed when Transposed is
    // set) with room for up to Seams cuts. With HealEnergy the two energy cells that border
    // each cut are recomputed from the picture, as after a horizontal seam.
    SeamCarvingPass(const RGB8* pPixels, const Alpha8* pEnergy, int Width, int Height,
                    bool Transposed, int Seams, bool HealEnergy);

    // Finds the cheapest seam (first least cost in the bottom row, ties climbing to the larger
    // column) and cuts it out of the picture and the energy map.
    void RemoveCheapestSeam();

    // Writes the picture and, unless pEnergy is null, the energy map back (transposed when
    // Transposed is set), filler included.
    void CopyOut(RGB8* pPixels, Alpha8* pEnergy, bool Transposed) const;

private:
    // Rows that each start at their own offset into a buffer Seams cells wider than a row.
    template <class T> class Rows
    {
    public:
        Rows(int Width, int Height, int Seams)
            : m_Stride(static_cast<std::ptrdiff_t>(Width) + Seams),
              m_Data(static_cast<std::size_t>(m_Stride) * Height), m_Offset(Height, 0)
        {
        }
        T* Row(int y) { return m_Data.data() + y * m_Stride + m_Offset[y]; }
        const T* Row(int y) const { return m_Data.data() + y * m_Stride + m_Offset[y]; }
        // Removes cell c of the first End cells of row y; cell End - 1 gets the value that
        // followed them (filler, as the spare cells are filler from the start).
        void Cut(int y, int c, int End);

    private:
        std::ptrdiff_t m_Stride;
        std::vector<T> m_Data;
        std::vector<int> m_Offset;
    };

    void ComputeCostMap();
    void Backtrack();
    void CutPixelRow(int y);
    void CutEnergyRow(int y);
    void HealEnergyRow(int y);
    void CollectDirtyRuns(int y);
    void UpdateCostRow(int y);
    void PrefetchRow(int y);

    int m_Width;
    int m_Height;
    bool m_HealEnergy;
    Rows<RGB8> m_Pixels;
    Rows<Alpha8> m_Energy;
    Rows<double> m_Cost;
    std::vector<int> m_Seam;
    // Per row: from this column on the row holds only filler (black pixels, energy 255), so a
    // cut there changes nothing.
    std::vector<int> m_PixelEnd;
    std::vector<int> m_EnergyEnd;
    // Cells of the previous row whose cost changed, and the cells of this row to recompute.
    std::vector<SeamRun> m_Changed;
    std::vector<SeamRun> m_Dirty;
    double m_Unit[256];
};

} // namespace Vantor
