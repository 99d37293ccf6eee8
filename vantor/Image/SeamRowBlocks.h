// Where the cells of the seam carver's rows lie in storage, as cells are cut out of them.
//
// Each row always holds Width cells (the cells of a cut are made up by filler at its end) in
// Stride cells of storage. The row is kept in blocks of BlockCells cells, each in its own slot of
// storage; the last block also holds the end of the row and room to spare. A cut moves the
// cells on the shorter side of the cut within its block only, which leaves a hole in the block's
// slot, and the filler at the end takes one cell of the spare room. When that is used up the
// row is packed again: a whole-row move, once every spare-room's worth of cuts.
//
// So a cut moves a few dozen cells, where moving the rest of the row would move a quarter of it
// on average; reading a row walks its blocks, each of them a run of cells side by side. A gap
// left where the last seam crossed the row would move the cells between two seams instead, but
// on photos one seam crosses a row about as far from the last as a cut is from the row's end.
// Smaller blocks move less per cut but split more of the runs that the cost update recomputes
// (a few hundred cells a row); 256 cells measured best. The cells themselves live in the
// caller's maps: the cuts move them through the caller's Move and Fill, so that every map of a
// row moves alike.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace Vantor
{

class SeamRowBlocks
{
public:
    static constexpr int BlockCells = 256;

    // Cells of a row that lie side by side: cell x, First <= x < End, at x + Shift of the
    // row's storage; Block is the block they make up.
    struct Span
    {
        int First, End;
        std::ptrdiff_t Shift;
        int Block;
    };

    // Storage per row for rows Width cells long: an eighth more for spare room, as narrow rows
    // get at least MinSpare, and one more cell, which always holds filler after the row's end.
    static std::ptrdiff_t StrideFor(int Width)
    {
        return static_cast<std::ptrdiff_t>(Width) + std::max(Width / SpareShare, MinSpare) + 1;
    }

    // Height rows of Width cells, each in one piece at the start of its storage.
    SeamRowBlocks(int Width, int Height)
        : m_Width(Width), m_Blocks((Width + BlockCells - 1) / BlockCells),
          m_Stride(StrideFor(Width)), m_TableSize(2 * m_Blocks + 1),
          m_Table(static_cast<std::size_t>(m_TableSize) * Height)
    {
        for (int y = 0; y < Height; ++y)
            Pack(Starts(y), Places(y));
    }

    // Row y in one piece again, as it was first, whatever its storage holds.
    void Restart(int y) { Pack(Starts(y), Places(y)); }

    int Width() const { return m_Width; }
    std::ptrdiff_t Stride() const { return m_Stride; }

    // The span that holds cell x of row y, 0 <= x < Width.
    Span SpanAt(int y, int x) const
    {
        const int* pStart = Starts(y);
        // No block starts later than its slot, so the block of x is this one or a later one.
        int b = static_cast<int>(static_cast<unsigned>(x) / BlockCells);
        while (pStart[b + 1] <= x)
            ++b;
        return {pStart[b], pStart[b + 1], pStart[m_Blocks + 1 + b] - pStart[b], b};
    }

    // The span that ends row y: the last block never runs empty.
    Span LastSpan(int y) const { return MakeSpan(y, m_Blocks - 1); }

    // The span after S in row y; S.End < Width.
    Span Next(int y, const Span& S) const
    {
        const int* pStart = Starts(y);
        int b = S.Block + 1;
        while (pStart[b + 1] == pStart[b])
            ++b;
        return MakeSpan(y, b);
    }

    // Where cell x of row y lies in the row's storage.
    std::ptrdiff_t Place(int y, int x) const { return x + SpanAt(y, x).Shift; }

    // Cuts cell c out of row y: the cells after it move up one place and a filler cell ends the
    // row. Move(To, From, Count) moves Count cells of the row's storage as memmove does, in
    // every map; Fill(From, To) writes filler into places From..To - 1. Cells past the row's
    // end in storage must hold filler from the start.
    template <class MoveFn, class FillFn> void Cut(int y, int c, MoveFn Move, FillFn Fill)
    {
        int* pStart = Starts(y);
        int* pPlace = Places(y);
        const int Last = m_Blocks - 1;
        // The row grows into the spare room by a cell with most cuts; one cell must stay.
        if (pPlace[Last] + (m_Width - pStart[Last]) + 1 == m_Stride)
        {
            Repack(pStart, pPlace, Move);
            Fill(m_Width, m_Stride);
        }
        const Span S = SpanAt(y, c);
        const int b = S.Block;
        const int Before = c - S.First;
        // The cells after the cut, up to the filler cell that follows the row in the last block.
        const int After = S.End - 1 - c + (b == Last ? 1 : 0);
        const std::ptrdiff_t At = c + S.Shift;
        if (Before < After)
        {
            Move(At - Before + 1, At - Before, Before);
            ++pPlace[b];
        }
        else
            Move(At, At + 1, After);
        for (int k = b + 1; k <= Last; ++k)
            --pStart[k];
    }

private:
    static constexpr int SpareShare = 8;
    static constexpr int MinSpare = 16;

    // Per row: where each block starts in the row (and the row's width after the last), then
    // where each block starts in storage.
    int* Starts(int y) { return m_Table.data() + static_cast<std::ptrdiff_t>(y) * m_TableSize; }
    const int* Starts(int y) const
    {
        return m_Table.data() + static_cast<std::ptrdiff_t>(y) * m_TableSize;
    }
    int* Places(int y) { return Starts(y) + m_Blocks + 1; }
    const int* Places(int y) const { return Starts(y) + m_Blocks + 1; }

    Span MakeSpan(int y, int b) const
    {
        const int* pStart = Starts(y);
        return {pStart[b], pStart[b + 1], Places(y)[b] - pStart[b], b};
    }

    // Every block full in its own slot, the row in one piece.
    void Pack(int* pStart, int* pPlace)
    {
        for (int b = 0; b < m_Blocks; ++b)
            pStart[b] = pPlace[b] = b * BlockCells;
        pStart[m_Blocks] = m_Width;
    }

    // No block lies ahead of its place in a packed row, so moving them in order overwrites
    // nothing still to be moved.
    template <class MoveFn> void Repack(int* pStart, int* pPlace, MoveFn Move)
    {
        for (int b = 0; b < m_Blocks; ++b)
            if (pPlace[b] != pStart[b])
                Move(pStart[b], pPlace[b], pStart[b + 1] - pStart[b]);
        Pack(pStart, pPlace);
    }

    int m_Width;
    int m_Blocks;
    std::ptrdiff_t m_Stride;
    int m_TableSize;
    std::vector<int> m_Table;
};

} // namespace Vantor
