#include "Image/SeamRowBlocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using Vantor::SeamRowBlocks;

namespace
{

const int Filler = -1;

// Rows of cell numbers in the layout's storage, checked against plain rows that each cut
// shortens by an erase and lengthens by a filler at the end.
class Rows
{
public:
    Rows(int Width, int Height)
        : m_Blocks(Width, Height), m_Storage(m_Blocks.Stride() * Height, Filler), m_Expected(Height)
    {
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x)
            {
                Row(y)[x] = y * Width + x;
                m_Expected[y].push_back(y * Width + x);
            }
    }

    void Cut(int y, int c)
    {
        int* pRow = Row(y);
        m_Blocks.Cut(
            y, c,
            [pRow](std::ptrdiff_t To, std::ptrdiff_t From, int Count)
            { std::memmove(pRow + To, pRow + From, Count * sizeof(int)); },
            [pRow](std::ptrdiff_t From, std::ptrdiff_t To)
            { std::fill(pRow + From, pRow + To, Filler); });
        m_Expected[y].erase(m_Expected[y].begin() + c);
        m_Expected[y].push_back(Filler);
    }

    // Empty when row y reads as expected both span by span and cell by cell, else the first
    // difference.
    std::string Difference(int y) const
    {
        const int W = m_Blocks.Width();
        const int* pRow = m_Storage.data() + y * m_Blocks.Stride();
        std::vector<int> BySpans;
        for (SeamRowBlocks::Span S = m_Blocks.SpanAt(y, 0);; S = m_Blocks.Next(y, S))
        {
            if (S.First >= S.End || S.First != static_cast<int>(BySpans.size()))
                return "span " + std::to_string(S.First) + ".." + std::to_string(S.End);
            for (int x = S.First; x < S.End; ++x)
                BySpans.push_back(pRow[x + S.Shift]);
            if (S.End == W)
                break;
        }
        for (int x = 0; x < W; ++x)
        {
            const int Cell = pRow[m_Blocks.Place(y, x)];
            if (BySpans[x] != m_Expected[y][x] || Cell != m_Expected[y][x])
                return "cell " + std::to_string(x) + ": " + std::to_string(BySpans[x]) + " / " +
                       std::to_string(Cell) + ", expected " + std::to_string(m_Expected[y][x]);
        }
        if (m_Blocks.LastSpan(y).End != W)
            return "last span";
        return "";
    }

private:
    int* Row(int y) { return m_Storage.data() + y * m_Blocks.Stride(); }

    SeamRowBlocks m_Blocks;
    std::vector<int> m_Storage;
    std::vector<std::vector<int>> m_Expected;
};

} // namespace

// Cuts spread over the row, cuts that keep to one place until its block runs empty (the rows
// are wide enough for that to come before their spare room runs out), cuts at either end, and
// rows narrower than a block; every case cuts often enough to use up the spare room several
// times over.
TEST(SeamRowBlocksTest, CutRowsReadAsRowsWithTheCellsErased)
{
    const int B = SeamRowBlocks::BlockCells;
    struct Case
    {
        const char* Name;
        int Width;
        int Cuts;
        int (*Position)(std::mt19937& Rng, int Width, int Done);
    } Cases[] = {
        {"anywhere", 9 * B + 7, 4 * B,
         [](std::mt19937& Rng, int Width, int) { return static_cast<int>(Rng() % Width); }},
        {"one place", 9 * B + 7, 4 * B, [](std::mt19937&, int, int) { return 2 * B; }},
        {"near one place", 9 * B + 7, 4 * B,
         [](std::mt19937& Rng, int, int) { return B + static_cast<int>(Rng() % 5); }},
        {"first cell", 3 * B, 2 * B, [](std::mt19937&, int, int) { return 0; }},
        {"last cell", 3 * B, 2 * B, [](std::mt19937&, int Width, int) { return Width - 1; }},
        {"into the filler", 3 * B, 2 * B,
         [](std::mt19937&, int Width, int Done) { return Width - 1 - Done / 2; }},
        {"narrow", B / 4, B,
         [](std::mt19937& Rng, int Width, int) { return static_cast<int>(Rng() % Width); }},
        {"one cell", 1, 40, [](std::mt19937&, int, int) { return 0; }},
    };
    for (const Case& C : Cases)
    {
        SCOPED_TRACE(C.Name);
        std::mt19937 Rng(7);
        Rows R(C.Width, 2);
        for (int k = 0; k < C.Cuts; ++k)
        {
            R.Cut(1, C.Position(Rng, C.Width, k));
            ASSERT_EQ(R.Difference(1), "") << "after cut " << k + 1;
        }
        EXPECT_EQ(R.Difference(0), "") << "a row that was never cut";
    }
}
