/*
 * Builds deterministic RGB8 pictures for tests: seeded noise, a synthetic scene and a single grey
 * row. Each function allocates a new image and fills m_Data in row-major order, at index y * Width
 * + x.
 */
#include "TestPictures.h"

#include <cmath>
#include <random>

namespace TestPictures
{

namespace
{
unsigned char Clamp(double v)
{
    // Clamps to 0..255 and truncates the fraction on conversion, so 12.9 becomes 12.
    return static_cast<unsigned char>(v < 0.0 ? 0.0 : (v > 255.0 ? 255.0 : v));
}
} // namespace

CPtr<Image<RGB8>> Noise(int Width, int Height, std::uint32_t Seed)
{
    std::mt19937 Random(Seed);
    CPtr<Image<RGB8>> pImg = new Image<RGB8>(Width, Height);
    for (int i = 0; i < Width * Height; ++i)
    {
        // One mt19937 draw per pixel, whose three low bytes become R, G and B, so a given seed and
        // size always give the same picture.
        const std::uint32_t Bits = Random();
        pImg->m_Data[i].R = Bits & 0xff;
        pImg->m_Data[i].G = (Bits >> 8) & 0xff;
        pImg->m_Data[i].B = (Bits >> 16) & 0xff;
    }
    return pImg;
}

CPtr<Image<RGB8>> PhotoLike(int Width, int Height, std::uint32_t Seed)
{
    std::mt19937 Random(Seed);
    CPtr<Image<RGB8>> pImg = new Image<RGB8>(Width, Height);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
        {
            // u and v run from 0 toward 1 across the picture.
            const double u = static_cast<double>(x) / Width;
            const double v = static_cast<double>(y) / Height;
            double r = 90.0 + 120.0 * v;
            double g = 140.0 + 60.0 * u - 40.0 * v;
            double b = 230.0 - 150.0 * v;
            // Rows below v = 0.55 replace the gradient with a sine and cosine texture.
            if (v > 0.55)
            {
                const double Texture = 40.0 * std::sin(x * 0.7) * std::cos(y * 0.45) +
                                       25.0 * std::sin((x + 2 * y) * 0.13);
                r = 110.0 + Texture;
                g = 95.0 + 0.8 * Texture;
                b = 60.0 + 0.5 * Texture;
            }
            // Grain lies in -8..8 and is drawn once per pixel in scan order, so the picture
            // depends on the size as well as the seed.
            const int Grain = static_cast<int>(Random() % 17) - 8;
            RGB8& p = pImg->m_Data[y * Width + x];
            p.R = Clamp(r + Grain);
            p.G = Clamp(g + Grain);
            p.B = Clamp(b + Grain);
        }
    // Flat shapes with hard edges: a dark disc and a white bar.
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
        {
            const double dx = x - 0.3 * Width;
            const double dy = y - 0.4 * Height;
            RGB8& p = pImg->m_Data[y * Width + x];
            // The disc's radius is sqrt(0.02 * Width * Height) pixels, about 14.1 for a 100 by 100
            // picture. This pass runs after the grain, so the disc and the bar carry none.
            if (dx * dx + dy * dy < 0.02 * Width * Height)
                p.R = p.G = p.B = 12;
            else if (x > 0.6 * Width && x < 0.7 * Width && y > 0.1 * Height && y < 0.8 * Height)
                p.R = p.G = p.B = 255;
        }
    return pImg;
}

CPtr<Image<RGB8>> GreyRow(std::initializer_list<int> Values)
{
    CPtr<Image<RGB8>> pImg = new Image<RGB8>(static_cast<int>(Values.size()), 1);
    int x = 0;
    for (int Value : Values)
    {
        RGB8& p = pImg->m_Data[x++];
        p.R = p.G = p.B = static_cast<unsigned char>(Value);
    }
    return pImg;
}

} // namespace TestPictures
