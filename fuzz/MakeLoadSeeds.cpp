// Writes one small picture in every format the load dialog offers, as seeds for the load
// fuzz target: make-load-seeds OUTDIR.

#include <cstdio>

#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/quantize.h>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
        return 2;
    }
    wxInitializer init(argc, argv);
    if (!init.IsOk())
        return 2;
    wxInitAllImageHandlers();

    // A gradient with a few sharp edges: cheap to decode, but every row and channel differs.
    wxImage img(7, 5);
    for (int y = 0; y < img.GetHeight(); ++y)
        for (int x = 0; x < img.GetWidth(); ++x)
            img.SetRGB(x, y, 36 * x, 60 * y, (x + y) % 2 ? 255 : 0);

    const struct
    {
        const char* name;
        wxBitmapType type;
    } formats[] = {
        {"seed.png", wxBITMAP_TYPE_PNG},  {"seed.jpg", wxBITMAP_TYPE_JPEG},
        {"seed.bmp", wxBITMAP_TYPE_BMP},  {"seed.gif", wxBITMAP_TYPE_GIF},
        {"seed.tif", wxBITMAP_TYPE_TIFF}, {"seed.pnm", wxBITMAP_TYPE_PNM},
        {"seed.pcx", wxBITMAP_TYPE_PCX},
    };
    int failures = 0;
    for (const auto& f : formats)
    {
        const wxString path = wxString::FromUTF8(argv[1]) + wxT("/") + f.name;
        wxImage out = img;
        // GIF stores palette indexes: give it a palette of the picture's colours.
        if (f.type == wxBITMAP_TYPE_GIF)
            wxQuantize::Quantize(img, out, 256, NULL, wxQUANTIZE_FILL_DESTINATION_IMAGE);
        if (!out.SaveFile(path, f.type))
        {
            std::fprintf(stderr, "cannot write %s\n", static_cast<const char*>(path.utf8_str()));
            ++failures;
        }
    }
    return failures ? 1 : 0;
}
