#ifndef SKALVEX_SKALVEXDOC_H
#define SKALVEX_SKALVEXDOC_H

#include <wx/image.h>
#include <wx/string.h>

#include "load/ImageDecoder.h"
#include "save/ImageSaver.h"

// The one document of the run: the loaded picture and the processed result, with their paths.
// It owns both images; the preview pane only borrows one of them.
class SkalvexDoc
{
public:
    SkalvexDoc();
    ~SkalvexDoc();

    // Loads into the source image (created by the first load, refilled by later ones) and
    // drops the result; true when the file was decoded. A load that fails or that Wait cancels
    // changes nothing; a failure is told in one error that names the file and says why.
    bool LoadFile(const wxString& Path, const ImageDecoder::Waiter& Wait = ImageDecoder::Waiter());
    // Gets the decoder ready for the next load (called while the user chooses a file).
    void PrepareLoad();
    // Writes the result in the format that the path's extension names; refuses any other
    // extension with a message box. The encoder runs on a worker thread while Wait is asked
    // now and then; nothing may change the result meanwhile. The file shows under its name only
    // once complete; a save that fails leaves the file it was to replace as it was and logs one
    // error that names the file and says why. A save that Wait cancels changes nothing, in the
    // folder or here, and says nothing.
    void SaveResultFile(wxString Path, const ImageSaver::Waiter& Wait = ImageSaver::Waiter());

    wxString m_SourceFile;
    wxString m_ResultFile;
    wxImage* m_pSourceImg;
    wxImage* m_pResultImg;
    ImageDecoder m_Decoder;

private:
    SkalvexDoc(const SkalvexDoc&) = delete;
    SkalvexDoc& operator=(const SkalvexDoc&) = delete;
};

#endif
