#ifndef SKALVEX_EXIFORIENTATION_H
#define SKALVEX_EXIFORIENTATION_H

#include <wx/image.h>

// Cameras store a photo as the sensor saw it and write in a tag how it is to be turned to be
// seen upright; the toolkit's decoders ignore that tag, or follow it halfway. Part of the decoder
// process only: the tag is read from the same hostile file as the pixels.
//
// Orientations are the values of EXIF's (and TIFF's) Orientation tag, each naming what makes
// the stored picture upright: 1 nothing, 2 a mirror left to right, 3 half a turn, 4 a mirror top
// to bottom, 5 a swap of rows and columns, 6 a quarter turn clockwise, 7 a swap across the
// other diagonal, 8 a quarter turn counter-clockwise.
class ExifOrientation
{
public:
    // What the picture the toolkit decodes from this file still needs to be upright: the
    // Orientation in a JPEG's EXIF block, the rest of a TIFF's tag that libtiff did not apply
    // (see the source), 1 for anything else and for a tag that is missing, broken or cannot be
    // read. Reads with pread and leaves the file offset where it was.
    static int Read(int Fd);

    // Turns Picture, with its alpha channel and mask colour, from a stored orientation to upright.
    // False (Picture unchanged) when there was no memory for it.
    static bool Apply(wxImage& Picture, int Orientation);

private:
    static int ReadJpeg(int Fd);
    static int ReadTiff(int Fd);
    static int FromExifBlock(const unsigned char* Data, size_t Size);
};

#endif
