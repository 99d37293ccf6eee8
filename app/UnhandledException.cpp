/*
 * Turns the exception currently being handled into readable text and shows it in a box that asks
 * the user how to go on. DescribeCurrentException rethrows the exception and sorts it by type, and
 * ClassName turns the type's mangled name into a readable class name. ShowUnhandledExceptionBox
 * takes such text as What and narrows the dialog's answer to the three values of the header's
 * enum.
 */
#include "UnhandledException.h"

#include <cstdlib>
#include <exception>
#include <typeinfo>

#include <cxxabi.h>
#include <wx/msgdlg.h>

#include "core/Exceptions.h"

namespace
{
// Falls back to the raw mangled name when demangling fails (Status not 0 or a NULL result). The
// demangled buffer comes from malloc, so free releases it, and free accepts NULL.
wxString ClassName(const std::type_info& Type)
{
    int Status = 0;
    char* Demangled = abi::__cxa_demangle(Type.name(), NULL, NULL, &Status);
    wxString Name = wxString::FromUTF8(Status == 0 && Demangled ? Demangled : Type.name());
    std::free(Demangled);
    return Name;
}
} // namespace

wxString DescribeCurrentException()
{
    try
    {
        // A throw with no operand re-raises the exception being handled. Outside a catch block it
        // calls std::terminate, hence the header's rule.
        throw;
    }
    catch (const Vantor::ExException& e)
    {
        return wxString::Format(wxT("%s\nin %s, line %d,\n%s"), ClassName(typeid(e)),
                                wxString::FromUTF8(e.m_File.c_str()), e.m_Line,
                                wxString::FromUTF8(e.m_Function.c_str()));
    }
    catch (const char* Text)
    {
        // A thrown NULL text is shown as (null) and is never passed to FromUTF8.
        return wxString::Format(wxT("\"%s\""), wxString::FromUTF8(Text ? Text : "(null)"));
    }
    catch (const std::exception& e)
    {
        return wxString::Format(wxT("%s: %s"), ClassName(typeid(e)), wxString::FromUTF8(e.what()));
    }
    catch (...)
    {
        return wxT("an exception of unknown type");
    }
}

int ShowUnhandledExceptionBox(const wxString& What)
{
    // Ignore is the default: a reflexive Return must not end the program and lose unsaved work.
    wxMessageDialog Box(NULL,
                        wxT("An unhandled exception occurred:\n\n") + What +
                            wxT("\n\nPress \"Abort\" to terminate the program, \"Retry\" to exit "
                                "the program normally and \"Ignore\" to try to continue."),
                        wxT("Unhandled exception"),
                        wxYES_NO | wxCANCEL | wxCANCEL_DEFAULT | wxICON_ERROR);
    // Only the labels change, so Abort still returns wxID_YES, Retry wxID_NO and Ignore
    // wxID_CANCEL, matching the enum.
    Box.SetYesNoCancelLabels(wxT("&Abort"), wxT("&Retry"), wxT("&Ignore"));
    const int Answer = Box.ShowModal();
    // Escape and the close box count as Ignore.
    return Answer == ExceptionBoxAbort || Answer == ExceptionBoxRetry ? Answer : ExceptionBoxIgnore;
}
