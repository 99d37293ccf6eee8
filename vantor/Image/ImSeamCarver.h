// Seam carving: shrinks a picture by repeatedly cutting out the connected path of pixels with
// the least gradient energy, horizontal seams first, then vertical ones.
#pragma once

#include <cstdint>

#include "Image.inline"
#include "SmartPtr.h"
#include "core/Events.h"

namespace Vantor
{

class ImSeamCarver
{
public:
    enum SeamOrientation : std::int32_t
    {
        SeamUnknown = -1,
        SeamVertical = 0,
        SeamHorizontal = 1
    };

    enum EliminationDirection
    {
        EliminateVertical = 0,
        EliminateHorizontal = 1
    };

    // An 8-connected path: one position per row (vertical) or per column (horizontal). One
    // object is reused for every seam of a pass; backtracking overwrites all of it.
    class Seam
    {
    public:
        explicit Seam(int Size);
        ~Seam();
        Seam(const Seam&) = delete;
        Seam& operator=(const Seam&) = delete;

        unsigned long& GetItem(int Index);
        SeamOrientation GetOrientation() const { return m_Orientation; }
        void SetOrientation(SeamOrientation Orientation) { m_Orientation = Orientation; }

        void BacktrackMinimalSeamVert(Image<double>& pSeamCostMap);
        void BacktrackMinimalSeamHorz(Image<double>& pSeamCostMap);
        void RemoveFromImage(Image<RGB8>& pImg);
        void RemoveFromImage(Image<Alpha8>& pImg);
        void RemoveFromCostMap(Image<double>& pImg);
        void HealEnergyMap(Image<Alpha8>& pEnergyMap, Image<RGB8>& pImg);
        bool IsWithin(unsigned long Bound);
        void MarkInImage(Image<RGB8>& pImg);

    private:
        SeamOrientation m_Orientation;
        std::uint32_t m_Size;
        unsigned long* m_pItems;
        // What GetItem lends for an index outside the seam, so that nothing beyond the
        // positions is read or written.
        unsigned long m_OutOfRange;
    };

    ImSeamCarver();
    virtual ~ImSeamCarver();
    ImSeamCarver(const ImSeamCarver&) = delete;
    ImSeamCarver& operator=(const ImSeamCarver&) = delete;

    void SetSourceImage(CPtr<Image<RGB8>> pSrc);
    // A new W x H picture, or a null handle when the progress handler cancelled.
    CPtr<Image<RGB8>> ResizeImage(unsigned int W, unsigned int H);
    CPtr<Image<RGB8>> EliminateObjects(EliminationDirection Direction);
    CPtr<Image<unsigned short>> CreateLiveCarveMap();

    CPtr<Image<Alpha8>> ComputeEnergyMap(Image<RGB8>& pImg, int PadX, int PadY);
    CPtr<Image<double>> ComputeSeamCostMapVert(Image<Alpha8>& pEnergyMap);
    CPtr<Image<double>> ComputeSeamCostMapHorz(Image<Alpha8>& pEnergyMap);
    static CPtr<Image<RGB8>> EnergyMapToImage(CPtr<Image<Alpha8>> pEnergyMap);
    static CPtr<Image<RGB8>> SeamCostMapToImage(CPtr<Image<double>> pCostMap);

private:
    CPtr<Image<RGB8>> m_pSourceImage;
    CPtr<Image<RGB8>> m_pReservedImage;
    CPtr<Image<Alpha8>> m_pReservedMap;

public:
    // Lent by the caller for the duration of ResizeImage; never deleted here.
    AbstractEvent* m_pProgressEvent;
};

} // namespace Vantor
