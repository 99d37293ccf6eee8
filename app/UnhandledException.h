#ifndef SKALVEX_UNHANDLEDEXCEPTION_H
#define SKALVEX_UNHANDLEDEXCEPTION_H

#include <wx/defs.h>
#include <wx/string.h>

// What the box returns for each of its three buttons.
enum
{
    ExceptionBoxAbort = wxID_YES,    // terminate the program at once
    ExceptionBoxRetry = wxID_NO,     // end the program normally
    ExceptionBoxIgnore = wxID_CANCEL // continue
};

// Names the exception being handled: the class of a library exception with its file, line
// and function, a thrown text, the class and text of a standard exception, or that it is
// unknown. Call only from inside a catch block.
wxString DescribeCurrentException();

// Shows the modal error box "Unhandled exception" with Abort, Retry and Ignore, Ignore being the
// default button; returns one of the three values above.
int ShowUnhandledExceptionBox(const wxString& What);

#endif
