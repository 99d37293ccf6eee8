// The program's entry point: the toolkit's main(), which creates the application object
// through the factory that main.cpp registers.
#include <wx/app.h>

wxIMPLEMENT_WXWIN_MAIN
