/*
 * Builds deterministic test pictures and compares them. Noise and PhotoLike draw every value from
 * a std::mt19937 seeded by the caller, in a fixed order of pixels and channels, so a seed always
 * reproduces the same picture. Difference reports the first mismatch as text for a test's failure
 * message.
 */
#include "TestPictures.h"

#include <cmath>
#include <random>
#include <sstream>

namespace TestPictures
{

CPtr<Image<RGB8>> Gray(int W, int H, std::initializer_list<int> Levels)
{
    CPtr<Image<RGB8>> pImg = new Image<RGB8>(W, H);
    RGB8* pPx = pImg->m_Data;
    // Levels fill pixels from the first one, in row-major order.
    for (int Level : Levels)
    {
        pPx->R = pPx->G = pPx->B = static_cast<unsigned char>(Level);
        ++pPx;
    }
    return pImg;
}

CPtr<Image<RGB8>> Noise(int W, int H, std::uint32_t Seed, int Levels)
{
    std::mt19937 Rng(Seed);
    CPtr<Image<RGB8>> pImg = new Image<RGB8>(W, H);
    auto Channel = [&]() -> unsigned char
    {
        if (Levels <= 1)
            return static_cast<unsigned char>(Rng() & 0xFF);
        // Levels evenly spaced values span 0 to 255: with 3 levels, draws of 0, 1 and 2 map to 0,
        // 127 and 255. Levels of 0 or 1 take a full random byte.
        return static_cast<unsigned char>((Rng() % Levels) * 255 / (Levels - 1));
    };
    for (int i = 0; i < W * H; ++i)
    {
        pImg->m_Data[i].R = Channel();
        pImg->m_Data[i].G = Channel();
        pImg->m_Data[i].B = Channel();
    }
    return pImg;
}

CPtr<Image<RGB8>> PhotoLike(int W, int H, std::uint32_t Seed)
{
    std::mt19937 Rng(Seed);
    // The low 24 bits divided by 2^24 give a value in [0, 1).
    auto Unit = [&]() { return (Rng() & 0xFFFFFF) / double(0x1000000); };
    struct Disc
    {
        double X, Y, R;
        int Color[3];
    } Discs[5];
    for (Disc& D : Discs)
    {
        D.X = Unit() * W;
        D.Y = Unit() * H;
        // The radius is 5% to 20% of the shorter side.
        D.R = (0.05 + 0.15 * Unit()) * std::min(W, H);
        for (int& C : D.Color)
            C = static_cast<int>(Unit() * 255);
    }
    CPtr<Image<RGB8>> pImg = new Image<RGB8>(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
        {
            const double U = double(x) / W, V = double(y) / H;
            double C[3] = {60 + 150 * U, 80 + 120 * V, 200 - 140 * U * V};
            // A later disc overwrites an earlier one where they overlap.
            for (const Disc& D : Discs)
                if ((x - D.X) * (x - D.X) + (y - D.Y) * (y - D.Y) < D.R * D.R)
                    for (int k = 0; k < 3; ++k)
                        C[k] = D.Color[k];
            // Texture in the lower right quarter, grain everywhere.
            const double Texture =
                (U > 0.5 && V > 0.5) ? 40 * std::sin(x * 0.9) * std::cos(y * 1.3) : 0.0;
            RGB8& Px = pImg->m_Data[y * W + x];
            unsigned char* Out[3] = {&Px.R, &Px.G, &Px.B};
            for (int k = 0; k < 3; ++k)
            {
                // Grain adds up to ±6 per channel, and the sum is clamped to 0..255 before the
                // cast.
                const double Value = C[k] + Texture + (Unit() - 0.5) * 12;
                *Out[k] = static_cast<unsigned char>(std::min(255.0, std::max(0.0, Value)));
            }
        }
    return pImg;
}

std::string Difference(const Image<RGB8>& Expected, const Image<RGB8>& Actual)
{
    std::ostringstream Out;
    if (Expected.m_Width != Actual.m_Width || Expected.m_Height != Actual.m_Height)
    {
        Out << "size " << Actual.m_Width << "x" << Actual.m_Height << ", expected "
            << Expected.m_Width << "x" << Expected.m_Height;
        return Out.str();
    }
    // Pixels are scanned row-major, so the first difference found is the topmost, then the
    // leftmost.
    for (int i = 0; i < Expected.m_Width * Expected.m_Height; ++i)
    {
        const RGB8& E = Expected.m_Data[i];
        const RGB8& A = Actual.m_Data[i];
        if (E.R != A.R || E.G != A.G || E.B != A.B)
        {
            Out << "pixel (" << i % Expected.m_Width << ", " << i / Expected.m_Width << ") is "
                << int(A.R) << "," << int(A.G) << "," << int(A.B) << ", expected " << int(E.R)
                << "," << int(E.G) << "," << int(E.B);
            return Out.str();
        }
    }
    return std::string();
}

} // namespace TestPictures
