// Helpers for tests of the library core: captured standard output and the library's own
// source text, so reported throw sites can be checked against the code that throws.
#pragma once

#include <fstream>
#include <string>

#include <gtest/gtest.h>

template <class F> std::string CapturedStdout(F&& Run)
{
    testing::internal::CaptureStdout();
    Run();
    return testing::internal::GetCapturedStdout();
}

// Line `Line` (1-based) of a file below vantor/, or "" when there is no such line.
inline std::string LibrarySourceLine(const std::string& File, int Line)
{
    std::ifstream In(std::string(VANTOR_SOURCE_DIR) + "/" + File);
    std::string Text;
    for (int Number = 1; std::getline(In, Text); ++Number)
        if (Number == Line)
            return Text;
    return "";
}
