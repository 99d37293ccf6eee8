/*
 * Draws a photo-like RGB scene that depends only on its size and seed, and writes it as a binary
 * PPM. One SplitMix64 stream seeds seven value-noise layers, five shapes and the grain seed, in
 * that order. Per row, every noise layer is set to the row; per pixel, the last covering shape
 * gives a flat colour, else sky or ground is blended from the noise, then hashed grain is added.
 */
#include "PhotoPicture.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace SkalvexBench
{
namespace
{

// Adds a fixed step to State and mixes the sum, so the sequence follows from the seed alone.
std::uint64_t SplitMix64(std::uint64_t& State)
{
    std::uint64_t z = (State += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Grain hashes the pixel index instead of drawing from Rng, so it does not depend on how many
// draws came before.
std::uint32_t Hash32(std::uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

// Smoothstep of a 16.16 fraction in [0, 65536], result in [0, 65536].
std::int64_t Smooth(std::int64_t t)
{
    // Example: t = 32768 gives 32768² × 131072 = 2^47, shifted by 32 to 32768, so the midpoint
    // stays while both ends flatten.
    return (t * t * (3 * 65536 - 2 * t)) >> 32;
}

std::int64_t Lerp(std::int64_t a, std::int64_t b, std::int64_t t)
{
    return a + (((b - a) * t) >> 16);
}

// One octave of value noise on a lattice of Cell x Cell pixels; values in [0, 65535].
class ValueNoise
{
public:
    // Two spare lattice columns and rows keep c + 1 and the row below in range: for x < Width, c +
    // 1 ≤ Width / Cell + 1 < m_Cols. Column cell indices and smoothed fractions are tabled once
    // for all rows.
    ValueNoise(int Width, int Height, int Cell, std::uint64_t& Rng)
        : m_Cols(Width / Cell + 2), m_Cell(Cell),
          m_Lattice(std::size_t(m_Cols) * (Height / Cell + 2)), m_CellX(Width), m_FracX(Width)
    {
        for (auto& v : m_Lattice)
            v = std::int32_t(SplitMix64(Rng) >> 48);
        for (int x = 0; x < Width; ++x)
        {
            m_CellX[x] = x / Cell;
            m_FracX[x] = Smooth((std::int64_t(x % Cell) << 16) / Cell);
        }
    }

    // Prepares the two lattice rows around image row y; At() then reads along that row.
    void SetRow(int y)
    {
        const std::size_t Row = std::size_t(y / m_Cell);
        m_pTop = &m_Lattice[Row * m_Cols];
        m_pBottom = m_pTop + m_Cols;
        m_FracY = Smooth((std::int64_t(y % m_Cell) << 16) / m_Cell);
    }

    std::int64_t At(int x) const
    {
        const int c = m_CellX[x];
        const std::int64_t fx = m_FracX[x];
        const std::int64_t Top = Lerp(m_pTop[c], m_pTop[c + 1], fx);
        const std::int64_t Bottom = Lerp(m_pBottom[c], m_pBottom[c + 1], fx);
        return Lerp(Top, Bottom, m_FracY);
    }

private:
    int m_Cols;
    int m_Cell;
    std::vector<std::int32_t> m_Lattice;
    std::vector<int> m_CellX;
    std::vector<std::int64_t> m_FracX;
    const std::int32_t* m_pTop = nullptr;
    const std::int32_t* m_pBottom = nullptr;
    std::int64_t m_FracY = 0;
};

struct Shape
{
    bool Round;
    int Left, Top, Right, Bottom; // bounding box, right and bottom exclusive
    std::uint8_t R, G, B;

    bool Covers(int x, int y) const
    {
        if (x < Left || x >= Right || y < Top || y >= Bottom)
            return false;
        if (!Round)
            return true;
        // Inside the ellipse inscribed in the box, compared in doubled coordinates.
        const std::int64_t w = Right - Left, h = Bottom - Top;
        // dx and dy are doubled offsets of the pixel centre from the box centre, so the test is
        // (dx/w)² + (dy/h)² ≤ 1 times w²h². In a 4 × 4 box, dx = −3 at the left edge admits only
        // dy = ±1.
        const std::int64_t dx = 2 * (x - Left) + 1 - w, dy = 2 * (y - Top) + 1 - h;
        return dx * dx * h * h + dy * dy * w * w <= w * w * h * h;
    }
};

int CellSize(int Extent, int Divisor)
{
    // At least 2 pixels, so Cell is never zero.
    return std::max(2, Extent / Divisor);
}

std::uint8_t ClampByte(std::int64_t v)
{
    return std::uint8_t(std::clamp<std::int64_t>(v, 0, 255));
}

} // namespace

Picture MakePhotoLikePicture(int Width, int Height, std::uint64_t Seed)
{
    if (Width <= 0 || Height <= 0)
        throw std::invalid_argument("picture size must be positive");
    const std::uint64_t Bytes = std::uint64_t(Width) * std::uint64_t(Height) * 3;
    Picture Pic;
    if (Bytes > Pic.Rgb.max_size())
        throw std::invalid_argument("picture size too large");
    Pic.Width = Width;
    Pic.Height = Height;
    Pic.Rgb.resize(std::size_t(Bytes));

    // Each constructor below draws from Rng, so reordering layers, shapes or the grain seed
    // changes every byte for a seed.
    std::uint64_t Rng = Seed;
    // Feature sizes follow the picture size, so every size shows the same scene.
    ValueNoise Clouds(Width, Height, CellSize(Width, 5), Rng);
    ValueNoise Horizon(Width, Height, CellSize(Width, 3), Rng);
    ValueNoise Soil(Width, Height, CellSize(Width, 6), Rng);
    ValueNoise Coarse(Width, Height, CellSize(Width, 24), Rng);
    ValueNoise Medium(Width, Height, CellSize(Width, 96), Rng);
    ValueNoise Fine(Width, Height, CellSize(Width, 384), Rng);
    // Grass-like detail a few pixels wide, as a photo has at any resolution.
    ValueNoise Detail(Width, Height, CellSize(Width, 2000), Rng);

    std::vector<Shape> Shapes;
    for (int i = 0; i < 5; ++i)
    {
        // Bit 0 picks round or rectangular; (r >> 8) % 10 sets the width to 6 to 15 percent of the
        // picture width.
        const std::uint64_t r = SplitMix64(Rng);
        Shape s;
        s.Round = (r & 1) != 0;
        const int w = std::max(1, int(std::int64_t(Width) * (6 + (r >> 8) % 10) / 100));
        // A round shape keeps the picture's aspect, h / Height = w / Width.
        const int h = s.Round ? std::max(1, int(std::int64_t(w) * Height / Width))
                              : std::max(1, int(std::int64_t(Height) * (8 + (r >> 16) % 20) / 100));
        // A per-mille share of the free space, so the box always lies inside the picture.
        s.Left = int(std::int64_t(Width - w) * ((r >> 24) % 1000) / 1000);
        s.Top = int(std::int64_t(Height - h) * ((r >> 34) % 1000) / 1000);
        s.Right = s.Left + w;
        s.Bottom = s.Top + h;
        s.R = std::uint8_t(r >> 44);
        s.G = std::uint8_t(r >> 52);
        s.B = std::uint8_t(r >> 56);
        Shapes.push_back(s);
    }

    const std::uint32_t GrainSeed = std::uint32_t(SplitMix64(Rng));
    std::uint8_t* p = Pic.Rgb.data();
    for (int y = 0; y < Height; ++y)
    {
        for (ValueNoise* n : {&Clouds, &Horizon, &Soil, &Coarse, &Medium, &Fine, &Detail})
            n->SetRow(y);
        // Height fraction of this row, 16.16.
        const std::int64_t fy = (std::int64_t(y) << 16) / Height;
        for (int x = 0; x < Width; ++x, p += 3)
        {
            const Shape* pShape = nullptr;
            // Where shapes overlap, the last one in the list wins.
            for (const Shape& s : Shapes)
                if (s.Covers(x, y))
                    pShape = &s;
            if (pShape)
            {
                p[0] = pShape->R;
                p[1] = pShape->G;
                p[2] = pShape->B;
                continue;
            }

            // Channel values in 1/256 steps.
            std::int64_t c[3];
            const std::int64_t HorizonY = 26000 + (Horizon.At(x) >> 2); // 40 % .. 65 % down
            if (fy < HorizonY)
            {
                // Sky: deep blue at the top to pale at the horizon, with soft clouds.
                const std::int64_t t = (fy << 16) / HorizonY;
                // Only noise above 30000 is cloud; the most, 35535 × 7 >> 4 = 15546 in 1/256
                // steps, brightens each channel by about 60 levels.
                const std::int64_t Cloud = std::max<std::int64_t>(0, Clouds.At(x) - 30000);
                const int Top[3] = {50, 100, 185}, Low[3] = {195, 212, 228};
                for (int k = 0; k < 3; ++k)
                    c[k] = (Lerp(Top[k], Low[k], t) << 8) + (Cloud * 7 >> 4);
            }
            else
            {
                // Ground: green to brown patches, textured by four octaves.
                const std::int64_t Mix = Soil.At(x);
                const int Green[3] = {70, 112, 48}, Brown[3] = {128, 98, 62};
                const std::int64_t Texture =
                    (Coarse.At(x) >> 1) + (Medium.At(x) >> 2) + (Fine.At(x) >> 2); // 0..65535
                const std::int64_t Gain = 40000 + Texture;                         // 0.6 .. 1.6
                const std::int64_t Blades = (Detail.At(x) - 32768) * 25 >> 7;      // +-25 levels
                for (int k = 0; k < 3; ++k)
                    c[k] = ((Lerp(Green[k], Brown[k], Mix) << 8) * Gain >> 16) + Blades;
            }
            const std::uint32_t g =
                Hash32(GrainSeed ^ std::uint32_t(std::uint64_t(y) * std::uint64_t(Width) + x));
            for (int k = 0; k < 3; ++k)
            {
                // Each channel takes its own byte of the hash, reduced to −3..+3 levels.
                const std::int64_t Grain = std::int64_t((g >> (8 * k)) % 7) - 3;
                // ClampByte keeps the sum of gain, clouds, blades and grain within 0..255.
                p[k] = ClampByte((c[k] >> 8) + Grain);
            }
        }
    }
    return Pic;
}

void WritePpm(const Picture& Pic, const std::string& Path)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(Path.c_str(), "wb"), std::fclose);
    if (!f)
        throw std::runtime_error("cannot open " + Path + " for writing");
    const bool Ok = std::fprintf(f.get(), "P6\n%d %d\n255\n", Pic.Width, Pic.Height) > 0 &&
                    std::fwrite(Pic.Rgb.data(), 1, Pic.Rgb.size(), f.get()) == Pic.Rgb.size();
    // release hands the file to an explicit fclose whose result is checked, since buffered bytes
    // may fail only at close, and keeps the deleter from closing it again.
    if (!Ok || std::fclose(f.release()) != 0)
        throw std::runtime_error("cannot write " + Path);
}

} // namespace SkalvexBench
