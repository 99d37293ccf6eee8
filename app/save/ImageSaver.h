#ifndef SKALVEX_IMAGESAVER_H
#define SKALVEX_IMAGESAVER_H

#include <functional>

#include <wx/image.h>
#include <wx/string.h>

// Saves a picture on a worker thread, so that the window's event loop keeps running while the
// encoder works (a large PNG takes seconds). The file is written through SafeFileWriter: it shows
// under its name only once complete.
namespace ImageSaver
{
enum Outcome
{
    Saved,
    Failed,
    Cancelled
};

// Asked at least every WaitStepMs while the worker writes; false cancels the save.
typedef std::function<bool()> Waiter;
const int WaitStepMs = 50;

// Writes Picture into the file Path names, in the format Type names. The worker reads Picture's
// pixels until Save returns: nothing may change them meanwhile. A save that fails logs one error
// that names the file and says why; one that Wait cancels logs nothing and leaves every file as
// it was. However Save returns, its worker has ended.
Outcome Save(const wxImage& Picture, const wxString& Path, wxBitmapType Type,
             const Waiter& Wait = Waiter());
} // namespace ImageSaver

#endif
