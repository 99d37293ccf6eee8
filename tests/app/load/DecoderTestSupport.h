#ifndef SKALVEX_TESTS_DECODERTESTSUPPORT_H
#define SKALVEX_TESTS_DECODERTESTSUPPORT_H

// The tests' stand-in for the decoder process and what it takes to see what it leaves behind.

#include <cstdlib>

#include <wx/dir.h>

#include "load/ImageDecoder.h"

// Puts the lying stand-in (tests/app/load/LyingDecoder.cpp) in place of the decoder for as long as
// it lives; Lie names what it does.
class LyingDecoder
{
public:
    LyingDecoder(ImageDecoder& Decoder, const char* Lie) : m_Decoder(Decoder)
    {
        setenv("SKALVEX_LIE", Lie, 1);
        m_Decoder.SetHelper(wxT(SKALVEX_LYING_DECODER));
    }
    ~LyingDecoder()
    {
        m_Decoder.SetHelper(ImageDecoder::HelperPath());
        unsetenv("SKALVEX_LIE");
    }

private:
    ImageDecoder& m_Decoder;
};

inline size_t OpenDescriptors()
{
    wxArrayString Fds;
    wxDir::GetAllFiles(wxT("/proc/self/fd"), &Fds, wxEmptyString, wxDIR_FILES | wxDIR_HIDDEN);
    return Fds.size();
}

#endif
