// Reads a fuzz input as a few parameter bytes followed by pixel bytes; past the end every read
// gives 0, so every input, however short, describes a valid case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>

#include "Image.inline"

class FuzzInput
{
public:
    FuzzInput(const uint8_t* Data, size_t Size) : m_Data(Data), m_Size(Size), m_Pos(0) {}

    uint8_t Byte() { return m_Pos < m_Size ? m_Data[m_Pos++] : 0; }
    // A value from 1 to Max (Max up to 65536).
    int Between1And(int Max)
    {
        const int Value = Max > 256 ? (Byte() << 8) | Byte() : Byte();
        return 1 + Value % Max;
    }
    // A Width x Height size of at most MaxArea pixels, each side at most MaxSide.
    void Size(int MaxSide, int MaxArea, int& Width, int& Height)
    {
        Width = Between1And(MaxSide);
        Height = Between1And(std::max(1, std::min(MaxSide, MaxArea / Width)));
    }

    // A Width x Height picture from the remaining bytes, repeated cyclically (black when none
    // are left), so that short inputs still carry texture.
    CPtr<Image<RGB8>> Picture(int Width, int Height)
    {
        CPtr<Image<RGB8>> pImg = new Image<RGB8>(Width, Height);
        unsigned char* p = reinterpret_cast<unsigned char*>(pImg->GetData());
        const size_t n = size_t(Width) * size_t(Height) * 3;
        const size_t left = m_Size - m_Pos;
        for (size_t i = 0; i < n; ++i)
            p[i] = left ? m_Data[m_Pos + i % left] : 0;
        m_Pos = m_Size;
        return pImg;
    }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Pos;
};

inline bool SamePixels(Image<RGB8>& a, Image<RGB8>& b)
{
    return a.m_Width == b.m_Width && a.m_Height == b.m_Height &&
           std::memcmp(a.GetData(), b.GetData(), size_t(a.m_Width) * size_t(a.m_Height) * 3) == 0;
}

// A finding: say what went wrong and stop, so that the fuzzer keeps the input.
[[noreturn]] inline void FuzzFail(const char* What)
{
    std::fprintf(stderr, "fuzz check failed: %s\n", What);
    std::abort();
}
