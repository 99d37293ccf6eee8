#include "core/Debug.h"

#include <cstdio>

// Pieces are written with fputs so that a per cent sign in any text prints as itself.
// No flushing: the runtime's buffering decides when a line appears.

void DebugAssert(const char* File, int Line, const char* Function, const char* Expr, bool Cond)
{
    if (Cond)
        return;
    std::fputs("Assertion failed: ", stdout);
    std::fputs(Expr, stdout);
    std::fputs(" in File ", stdout);
    std::fputs(File, stdout);
    std::printf(", Line #%d", Line);
    if (Function)
    {
        std::fputs(", ", stdout);
        std::fputs(Function, stdout);
    }
    std::fputs("\n", stdout);
}

void DebugLog(const char* File, int Line, const char* Function, const char* Message)
{
    std::fputs("Log in ", stdout);
    std::fputs(File, stdout);
    std::printf(", line #%d", Line);
    if (Function)
    {
        std::fputs(" in ", stdout);
        std::fputs(Function, stdout);
    }
    std::fputs(": ", stdout);
    std::fputs(Message, stdout);
    std::fputs("\n", stdout);
}

void DebugLogForward(const char* File, int Line, const char* Function, const char* Message)
{
    DebugLog(File, Line, Function, Message);
}

void DebugError(const char* File, int Line, const char* Function, const char* Message)
{
    std::fputs("Error: ", stdout);
    std::fputs(" in File ", stdout);
    std::fputs(File, stdout);
    std::printf(", Line #%d", Line);
    if (Function)
    {
        std::fputs(", ", stdout);
        std::fputs(Function, stdout);
    }
    std::fputs(": ", stdout);
    std::fputs(Message, stdout);
    std::fputs("\n", stdout);
}
