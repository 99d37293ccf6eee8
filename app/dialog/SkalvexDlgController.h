#ifndef SKALVEX_SKALVEXDLGCONTROLLER_H
#define SKALVEX_SKALVEXDLGCONTROLLER_H

// The main dialog's size calculator: the target size in pixels and as a print size with a
// resolution, kept consistent with each other. Lengths, resolutions and the aspect ratio are
// stored in single precision; every product or quotient is carried in double and rounded to
// float once, where it is stored or returned.
class SkalvexDlgController
{
public:
    // The values are the item indexes of the dialog's unit lists and the order of its method
    // buttons. The fixed underlying type makes any int a valid value, so an unknown unit reaches
    // the checks that refuse it instead of being undefined.
    enum eSizeUnit : int
    {
        Inches = 0,
        Centimeters = 1,
        Millimeters = 2,
        Points = 3
    };
    enum eResolutionUnit : int
    {
        PixelsPerInch = 0,
        PixelsPerCentimeter = 1
    };
    enum eMethod : int
    {
        Resample = 0,
        Retarget = 1
    };

    // Whether a list's selection names a unit of the enumeration.
    static bool IsSizeUnit(int Value) { return Value >= Inches && Value <= Points; }
    static bool IsResolutionUnit(int Value)
    {
        return Value >= PixelsPerInch && Value <= PixelsPerCentimeter;
    }

    SkalvexDlgController();
    ~SkalvexDlgController() {}

    void SetOriginalSize(unsigned int Width, unsigned int Height);
    void SetPixelWidth(unsigned int W);
    void SetPixelHeight(unsigned int H);
    void SetProportional(bool On);
    void SetMethod(eMethod Method);
    void SetResolution(float Value);
    void SetResolutionUnit(eResolutionUnit Unit);
    void SetImageSizeHUnit(eSizeUnit Unit);
    void SetImageSizeVUnit(eSizeUnit Unit);
    void SetImageSizeH(float Value);
    void SetImageSizeV(float Value);

    void RecomputeImageSize();
    void RecomputePixelSize();
    float ConvertUnit(eSizeUnit From, eSizeUnit To, float Value);

    unsigned int GetPixelWidth() const { return m_PixelWidth; }
    unsigned int GetPixelHeight() const { return m_PixelHeight; }
    float GetImageSizeH() const { return m_ImageSizeH; }
    float GetImageSizeV() const { return m_ImageSizeV; }
    eSizeUnit GetImageSizeHUnit() const { return m_ImageSizeHUnit; }
    eSizeUnit GetImageSizeVUnit() const { return m_ImageSizeVUnit; }
    bool IsProportional() const { return m_Proportional; }
    eMethod GetMethod() const { return m_Method; }
    float GetResolution() const { return m_Resolution; }
    eResolutionUnit GetResolutionUnit() const { return m_ResolutionUnit; }

private:
    float ResolutionInPixelsPerInch() const;

    float m_AspectRatio;
    unsigned int m_PixelWidth;
    unsigned int m_PixelHeight;
    float m_ImageSizeH;
    float m_ImageSizeV;
    eSizeUnit m_ImageSizeHUnit;
    eSizeUnit m_ImageSizeVUnit;
    float m_Resolution;
    eResolutionUnit m_ResolutionUnit;
    eMethod m_Method;
    bool m_Proportional;
    int m_LastChangedSize;
};

#endif
