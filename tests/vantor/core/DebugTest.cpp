/*
 * Pins the exact text that the debug printers and macros write to standard output. The printer
 * cases feed fixed file, line, function and message values, including null functions and per cent
 * signs, and compare whole lines. The macro tests record __LINE__ next to each macro, so the
 * expected line numbers follow edits to this file.
 */
#include "core/Debug.h"

#include <functional>

#include "CoreTestSupport.h"

namespace
{

struct PrinterCase
{
    const char* Name;
    std::function<void()> Print;
    const char* Expected;
};

const char* const Sig = "T* Image<T>::GetRowPtr(int) [with T = RGB8]";

const PrinterCase PrinterCases[] = {
    {"assert fails with function",
     [] { DebugAssert("Image.inline", 297, Sig, "Index >= 0 && Index < m_Height", false); },
     "Assertion failed: Index >= 0 && Index < m_Height in File Image.inline, Line #297, "
     "T* Image<T>::GetRowPtr(int) [with T = RGB8]\n"},
    {"assert holds prints nothing", [] { DebugAssert("a.cpp", 1, Sig, "x", true); }, ""},
    {"assert without function ends at the line number",
     [] { DebugAssert("Image.inline", 0, nullptr, "DstBuffer", false); },
     "Assertion failed: DstBuffer in File Image.inline, Line #0\n"},
    {"log with function, lower-case line",
     [] { DebugLog("Image/ImSeamCarver.cpp", 1042, "void f()", "Horizontal pass"); },
     "Log in Image/ImSeamCarver.cpp, line #1042 in void f(): Horizontal pass\n"},
    {"log without function goes straight to the message",
     [] { DebugLog("MathLib.cpp", -7, nullptr, "Not a polynomial of degree 2."); },
     "Log in MathLib.cpp, line #-7: Not a polynomial of degree 2.\n"},
    {"log forward prints as log", [] { DebugLogForward("x.cpp", 5, "int g(int)", "m"); },
     "Log in x.cpp, line #5 in int g(int): m\n"},
    {"error with two blanks after the colon",
     [] { DebugError("Editing/ImageResampling.cpp", 12, "void h()", "Not yet."); },
     "Error:  in File Editing/ImageResampling.cpp, Line #12, void h(): Not yet.\n"},
    {"error without function", [] { DebugError("e.cpp", 3, nullptr, "msg"); },
     "Error:  in File e.cpp, Line #3: msg\n"},
    {"per cent signs print literally",
     []
     {
         // Per cent signs in every argument must come out unchanged, so none of these strings may
         // be used as a format.
         DebugAssert("100%.cpp", 1, "void f(%s)", "a % b == %d%n", false);
         DebugLog("%s.cpp", 2, "%x", "50% %n%s");
         DebugError("%%", 3, "%", "%d%%");
     },
     "Assertion failed: a % b == %d%n in File 100%.cpp, Line #1, void f(%s)\n"
     "Log in %s.cpp, line #2 in %x: 50% %n%s\n"
     "Error:  in File %%, Line #3, %: %d%%\n"},
    {"message with its own newline leaves an empty line",
     [] { DebugLog("l.cpp", 4, nullptr, "done\n"); }, "Log in l.cpp, line #4: done\n\n"},
};

TEST(DebugPrinters, WriteExactLinesToStandardOutput)
{
    for (const PrinterCase& Case : PrinterCases)
        EXPECT_EQ(CapturedStdout(Case.Print), Case.Expected) << Case.Name;
}

// Set from __LINE__ + 1 just before the macro, so it holds the macro's own line.
int AssertLine = 0;
int Evaluations = 0;

// Counts how often the asserted condition is evaluated, whether the check passes or fails.
bool CountedIsEven(int Value)
{
    ++Evaluations;
    return Value % 2 == 0;
}

void CheckEven(int Value)
{
    AssertLine = __LINE__ + 1;
    VANTOR_ASSERT(CountedIsEven(Value) && Value != 0);
}

int LogLine = 0;
int ErrorLine = 0;

// The unused double parameter shows up in the expected signature as (double).
void Report(double)
{
    LogLine = __LINE__ + 1;
    VANTOR_LOG("logged 100%");
    ErrorLine = __LINE__ + 1;
    VANTOR_ERROR("failed");
}

TEST(DebugMacros, AssertCapturesSiteAndConditionTextAndEvaluatesOnce)
{
    Evaluations = 0;
    EXPECT_EQ(CapturedStdout([] { CheckEven(4); }), "");
    EXPECT_EQ(Evaluations, 1);

    Evaluations = 0;
    const std::string Printed = CapturedStdout([] { CheckEven(3); });
    // The file is the path the build passed for this source, and the function is written in the
    // compiler's pretty-function form, with {anonymous} for this namespace.
    EXPECT_EQ(Printed, "Assertion failed: CountedIsEven(Value) && Value != 0 in File "
                       "tests/vantor/core/DebugTest.cpp, Line #" +
                           std::to_string(AssertLine) + ", void {anonymous}::CheckEven(int)\n");
    // A failing assertion still evaluates its condition once; printing must not evaluate it again.
    EXPECT_EQ(Evaluations, 1);
}

TEST(DebugMacros, LogAndErrorCaptureSite)
{
    const std::string Printed = CapturedStdout([] { Report(1.0); });
    // Log writes a lower-case 'line #' and ' in ' before the function, while Error writes 'Line
    // #', a comma, and two blanks after 'Error:'.
    EXPECT_EQ(Printed, "Log in tests/vantor/core/DebugTest.cpp, line #" + std::to_string(LogLine) +
                           " in void {anonymous}::Report(double): logged 100%\n"
                           "Error:  in File tests/vantor/core/DebugTest.cpp, Line #" +
                           std::to_string(ErrorLine) +
                           ", void {anonymous}::Report(double): failed\n");
}

} // namespace
