#include "core/Debug.h"

#include <cstdio>

// Pieces are written with fputs so that a per cent sign in any text prints as itself.
// No flushing: the runtime's buffering decides when a line appears.

namespace
{
// The three printers differ only in their words around the same pieces.
struct LineFormat
{
    const char* Lead;         // before the file
    const char* LineLabel;    // before the line number
    const char* FunctionLead; // before the function, when there is one
    const char* MessageLead;  // before the message, when there is one
};

void PrintLine(const LineFormat& Format, const char* File, int Line, const char* Function,
               const char* Message)
{
    std::fputs(Format.Lead, stdout);
    std::fputs(File, stdout);
    std::fputs(Format.LineLabel, stdout);
    std::printf("%d", Line);
    if (Function)
    {
        std::fputs(Format.FunctionLead, stdout);
        std::fputs(Function, stdout);
    }
    if (Message)
    {
        std::fputs(Format.MessageLead, stdout);
        std::fputs(Message, stdout);
    }
    std::fputs("\n", stdout);
}
} // namespace

void DebugAssert(const char* File, int Line, const char* Function, const char* Expr, bool Cond)
{
    if (Cond)
        return;
    std::fputs("Assertion failed: ", stdout);
    std::fputs(Expr, stdout);
    PrintLine({" in File ", ", Line #", ", ", NULL}, File, Line, Function, NULL);
}

void DebugLog(const char* File, int Line, const char* Function, const char* Message)
{
    PrintLine({"Log in ", ", line #", " in ", ": "}, File, Line, Function, Message);
}

void DebugLogForward(const char* File, int Line, const char* Function, const char* Message)
{
    DebugLog(File, Line, Function, Message);
}

void DebugError(const char* File, int Line, const char* Function, const char* Message)
{
    PrintLine({"Error:  in File ", ", Line #", ", ", ": "}, File, Line, Function, Message);
}
