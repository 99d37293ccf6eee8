// What the memory tests of both test programs need to know about the process they run in.
#pragma once

#include <fstream>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
const bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
const bool kAddressSanitizer = true;
#else
const bool kAddressSanitizer = false;
#endif
#else
const bool kAddressSanitizer = false;
#endif

// A field of /proc/self/status in KiB ("VmSize:", "VmRSS:"), 0 when it is missing.
inline long StatusKiB(const std::string& Field)
{
    std::ifstream Status("/proc/self/status");
    std::string Line;
    while (std::getline(Status, Line))
        if (Line.compare(0, Field.size(), Field) == 0)
            return std::stol(Line.substr(Field.size()));
    return 0;
}

inline long VirtualKiB()
{
    return StatusKiB("VmSize:");
}

inline long ResidentKiB()
{
    return StatusKiB("VmRSS:");
}
