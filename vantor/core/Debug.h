// Diagnostic lines of the imaging library. They only print to standard output and never stop
// the caller: a failed check is reported and execution goes on with the next statement.
#pragma once

void DebugAssert(const char* File, int Line, const char* Function, const char* Expr, bool Cond);
void DebugLog(const char* File, int Line, const char* Function, const char* Message);
void DebugLogForward(const char* File, int Line, const char* Function, const char* Message);
void DebugError(const char* File, int Line, const char* Function, const char* Message);

// Call sites write only the condition or the message; the macros add file, line, the
// compiler's full function signature and the condition's source text.
#define VANTOR_ASSERT(Expr)                                                                        \
    DebugAssert(__FILE__, __LINE__, __PRETTY_FUNCTION__, #Expr, (Expr) ? true : false)
#define VANTOR_LOG(Message) DebugLog(__FILE__, __LINE__, __PRETTY_FUNCTION__, Message)
#define VANTOR_ERROR(Message) DebugError(__FILE__, __LINE__, __PRETTY_FUNCTION__, Message)
