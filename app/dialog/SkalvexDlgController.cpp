/*
 * Keeps the dialog's size numbers consistent: pixel counts, a physical size per axis in one of
 * four length units, and a resolution in pixels per inch or per centimetre. Pixel setters store a
 * count and call RecomputeImageSize. Physical-size and resolution setters call RecomputePixelSize,
 * which goes through inches and the resolution in pixels per inch. While proportional mode is on,
 * the aspect ratio from SetOriginalSize ties height to width. m_LastChangedSize is set to 0 by the
 * pixel setters and to 1 by resolution, unit and physical-size setters. Unit changes convert
 * stored values without recomputing the other side.
 */
#include "SkalvexDlgController.h"

#include "core/Debug.h"
#include "core/Exceptions.h"

#include <wx/app.h>
#include <wx/msgdlg.h>

#include <cfloat>
#include <climits>
#include <cmath>

namespace
{
// Unit constants in single precision; the arithmetic widens them to double.
const float CmPerInch = 2.54f;
const float MmPerCm = 10.0f;
const float MmPerInch = 25.4f;
const float PointsPerInch = 72.0f;

// Stores an integral value into a pixel count. Negative values keep the bit pattern of the
// signed 32-bit count; values beyond the int range saturate, since the dialog shows the counts
// as int and a larger one would come back as a negative number. NaN gives 0.
unsigned int ToPixelCount(double Value)
{
    // NaN compares false with everything, so it must be caught before the range tests.
    if (std::isnan(Value))
        return 0;
    if (Value >= 0.0)
        return Value >= double(INT_MAX) ? INT_MAX : static_cast<unsigned int>(Value);
    if (Value <= double(INT_MIN))
        return static_cast<unsigned int>(INT_MIN);
    // Example: -5.0 becomes int -5 and then 4294967291 as unsigned, keeping the same bits.
    return static_cast<unsigned int>(static_cast<int>(Value));
}

// Half away from zero (2.5 gives 3).
unsigned int Rounded(double Value)
{
    // Example: 599.5 plus 0.5 truncates to 600, and -2.5 minus 0.5 truncates to -3.
    return ToPixelCount(std::trunc(Value >= 0.0 ? Value + 0.5 : Value - 0.5));
}

// Toward zero (180.72 gives 180). A value within float rounding noise of an integer counts as
// that integer: a physical size stored as float and multiplied back by the resolution lands
// just below the pixel count it came from, and must not lose a pixel.
unsigned int Truncated(double Value)
{
    const double Nearest = std::round(Value);
    // Example: 180.99999 lies within 4 × FLT_EPSILON × 181 (about 8.6e-5) of 181, so it counts as
    // 181, not 180. The tolerance grows with the size of the number.
    if (std::fabs(Value - Nearest) <= 4.0 * FLT_EPSILON * std::fabs(Nearest))
        Value = Nearest;
    return ToPixelCount(std::trunc(Value));
}
} // namespace

// Starts with no image: zero pixels and sizes, 72 pixels per inch, both sizes in inches, resample,
// and proportional mode on.
SkalvexDlgController::SkalvexDlgController()
    : m_AspectRatio(0.0f), m_PixelWidth(0), m_PixelHeight(0), m_ImageSizeH(0.0f),
      m_ImageSizeV(0.0f), m_ImageSizeHUnit(Inches), m_ImageSizeVUnit(Inches), m_Resolution(72.0f),
      m_ResolutionUnit(PixelsPerInch), m_Method(Resample), m_Proportional(true),
      m_LastChangedSize(0)
{
}

void SkalvexDlgController::SetOriginalSize(unsigned int Width, unsigned int Height)
{
    m_PixelWidth = Width;
    m_PixelHeight = Height;
    m_LastChangedSize = 0;
    // The ratio is height over width; 1600 by 1200 gives 0.75. A zero width leaves it 0, which the
    // setters below read as no known ratio.
    m_AspectRatio = Width != 0 ? float(double(Height) / double(Width)) : 0.0f;
    RecomputeImageSize();
}

void SkalvexDlgController::SetPixelWidth(unsigned int W)
{
    VANTOR_ASSERT(W > 0);
    m_LastChangedSize = 0;
    // Example: with a ratio of 0.75, a width of 1000 sets the height to Rounded(750.0) = 750.
    if (m_Proportional && m_AspectRatio != 0.0f)
        m_PixelHeight = Rounded(double(W) * double(m_AspectRatio));
    m_PixelWidth = W;
    RecomputeImageSize();
}

void SkalvexDlgController::SetPixelHeight(unsigned int H)
{
    VANTOR_ASSERT(H > 0);
    m_LastChangedSize = 0;
    if (m_Proportional && m_AspectRatio != 0.0f)
        m_PixelWidth = Rounded(double(H) / double(m_AspectRatio));
    m_PixelHeight = H;
    RecomputeImageSize();
}

// Switching on keeps the width and recomputes the height from it; with a zero ratio the height
// becomes 0. m_LastChangedSize is left as it was.
void SkalvexDlgController::SetProportional(bool On)
{
    m_Proportional = On;
    if (On)
    {
        m_PixelHeight = Rounded(double(m_PixelWidth) * double(m_AspectRatio));
        RecomputeImageSize();
    }
}

void SkalvexDlgController::SetMethod(eMethod Method)
{
    m_Method = Method;
}

void SkalvexDlgController::SetResolution(float Value)
{
    VANTOR_ASSERT(Value > 0.0);
    // A new resolution counts as a physical-side change. The stored sizes are kept and the pixels
    // follow: at 300 ppi a 2-inch width becomes 600 pixels.
    m_LastChangedSize = 1;
    m_Resolution = Value;
    RecomputePixelSize();
}

void SkalvexDlgController::SetResolutionUnit(eResolutionUnit Unit)
{
    // Only the number is restated in the new unit, so the density stays the same and nothing is
    // recomputed. Example: 72 pixels per inch becomes 72 / 2.54 = 28.35 pixels per cm.
    if (m_ResolutionUnit == PixelsPerInch && Unit == PixelsPerCentimeter)
        m_Resolution = float(double(m_Resolution) / double(CmPerInch));
    else if (m_ResolutionUnit == PixelsPerCentimeter && Unit == PixelsPerInch)
        m_Resolution = float(double(CmPerInch) * double(m_Resolution));
    else if (Unit != m_ResolutionUnit)
        VANTOR_THROW(Vantor::ExNotImplemented);
    m_ResolutionUnit = Unit;
    m_LastChangedSize = 1;
}

void SkalvexDlgController::SetImageSizeHUnit(eSizeUnit Unit)
{
    // The stored number is converted so the physical width itself is unchanged; the pixel counts
    // are not touched.
    m_ImageSizeH = ConvertUnit(m_ImageSizeHUnit, Unit, m_ImageSizeH);
    m_ImageSizeHUnit = Unit;
    m_LastChangedSize = 1;
}

void SkalvexDlgController::SetImageSizeVUnit(eSizeUnit Unit)
{
    m_ImageSizeV = ConvertUnit(m_ImageSizeVUnit, Unit, m_ImageSizeV);
    m_ImageSizeVUnit = Unit;
    m_LastChangedSize = 1;
}

void SkalvexDlgController::SetImageSizeH(float Value)
{
    VANTOR_ASSERT(Value > 0.0);
    m_ImageSizeH = Value;
    // The height is width times ratio, computed in the width's unit and then converted. Example: 4
    // inches with a ratio of 0.75 gives 3 inches, or 7.62 cm.
    if (m_Proportional)
        m_ImageSizeV = ConvertUnit(m_ImageSizeHUnit, m_ImageSizeVUnit,
                                   float(double(Value) * double(m_AspectRatio)));
    m_LastChangedSize = 1;
    RecomputePixelSize();
}

void SkalvexDlgController::SetImageSizeV(float Value)
{
    VANTOR_ASSERT(Value > 0.0);
    m_ImageSizeV = Value;
    // The division is skipped when no ratio is known.
    if (m_Proportional && m_AspectRatio != 0.0f)
        m_ImageSizeH = ConvertUnit(m_ImageSizeVUnit, m_ImageSizeHUnit,
                                   float(double(Value) / double(m_AspectRatio)));
    m_LastChangedSize = 1;
    RecomputePixelSize();
}

float SkalvexDlgController::ResolutionInPixelsPerInch() const
{
    // Example: 28.35 pixels per cm gives 72.0 pixels per inch.
    return m_ResolutionUnit == PixelsPerCentimeter ? float(double(m_Resolution) * double(CmPerInch))
                                                   : m_Resolution;
}

// Each pixel count is divided by pixels per inch to get inches, then converted to its axis' unit.
// Example: 600 pixels at 300 ppi is 2 inches, or 5.08 cm.
void SkalvexDlgController::RecomputeImageSize()
{
    if (m_ResolutionUnit != PixelsPerInch && m_ResolutionUnit != PixelsPerCentimeter)
        VANTOR_THROW(Vantor::ExNotImplemented);
    const float ppi = ResolutionInPixelsPerInch();
    VANTOR_ASSERT(ppi > 0.0f);
    m_ImageSizeH = ConvertUnit(Inches, m_ImageSizeHUnit, float(double(m_PixelWidth) / double(ppi)));
    m_ImageSizeV =
        ConvertUnit(Inches, m_ImageSizeVUnit, float(double(m_PixelHeight) / double(ppi)));
}

// The inverse of RecomputeImageSize, but truncating, so a size only becomes whole pixels by
// shrinking. Example: 2.49 inches at 72 ppi is 179.28, which gives 179.
void SkalvexDlgController::RecomputePixelSize()
{
    if (m_ResolutionUnit != PixelsPerInch && m_ResolutionUnit != PixelsPerCentimeter)
        VANTOR_THROW(Vantor::ExNotImplemented);
    const float ppi = ResolutionInPixelsPerInch();
    VANTOR_ASSERT(ppi > 0.0f);
    m_PixelWidth =
        Truncated(double(ConvertUnit(m_ImageSizeHUnit, Inches, m_ImageSizeH)) * double(ppi));
    m_PixelHeight =
        Truncated(double(ConvertUnit(m_ImageSizeVUnit, Inches, m_ImageSizeV)) * double(ppi));
}

// Converts directly between each pair of units with the single-precision constants widened to
// double, then narrows the result back to float. Example: 10 mm to points is 10 × 72 / 25.4 =
// 28.35.
float SkalvexDlgController::ConvertUnit(eSizeUnit From, eSizeUnit To, float Value)
{
    if (From == To)
        return Value;

    // Factors in the order they are applied, left to right.
    const double v = Value;
    const double Cm = CmPerInch, Ten = MmPerCm, Mm = MmPerInch, Pt = PointsPerInch;
    switch (From)
    {
    case Inches:
        switch (To)
        {
        case Centimeters:
            return float(v * Cm);
        case Millimeters:
            return float(v * Cm * Ten);
        case Points:
            return float(v * Pt);
        default:
            break;
        }
        break;
    case Centimeters:
        switch (To)
        {
        case Inches:
            return float(v / Cm);
        case Millimeters:
            return float(v * Ten);
        case Points:
            return float(v * Pt / Cm);
        default:
            break;
        }
        break;
    case Millimeters:
        switch (To)
        {
        case Inches:
            return float(v / Mm);
        case Centimeters:
            return float(v / Ten);
        case Points:
            return float(v * Pt / Mm);
        default:
            break;
        }
        break;
    case Points:
        switch (To)
        {
        case Inches:
            return float(v / Pt);
        case Centimeters:
            return float(v / Pt * Cm);
        case Millimeters:
            return float(v / Pt * Cm * Ten);
        default:
            break;
        }
        break;
    }

    // Reached only for a pair the switches do not list. It shows an error box over the
    // application's top window and returns the value unconverted.
    wxMessageBox(wxT("The requested unit conversion is not supported."), wxT("Skalvex"),
                 wxOK | wxICON_ERROR, wxTheApp->GetTopWindow());
    return Value;
}
