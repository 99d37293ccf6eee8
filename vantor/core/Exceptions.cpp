/*
 * Constructors and destructors of the exception family. Each derived class only forwards the throw
 * site to ExException, which copies file and function into strings, stamps the current calendar
 * time and records a type name, so the thrown class alone tells failures apart.
 */
#include "core/Exceptions.h"

#include <typeinfo>

namespace Vantor
{

// No constructor of the family fills m_Message, so it stays empty. The "<unknown>" initialiser is
// overwritten in the body at once.
ExException::ExException(const char* File, int Line, const char* Function)
    : m_Line(Line), m_File(File), m_Function(Function), m_Message(), m_TypeName("<unknown>"),
      m_Time(std::time(nullptr))
{
    // Taken while the object is still the base class, so every class of the family reports
    // the base's name.
    m_TypeName = typeid(*this).name();
}

ExException::~ExException() {}

ExImageError::ExImageError(const char* File, int Line, const char* Function)
    : ExException(File, Line, Function)
{
}
ExImageError::~ExImageError() {}

ExNoImageDataAllocated::ExNoImageDataAllocated(const char* File, int Line, const char* Function)
    : ExImageError(File, Line, Function)
{
}
ExNoImageDataAllocated::~ExNoImageDataAllocated() {}

ExNotImplemented::ExNotImplemented(const char* File, int Line, const char* Function)
    : ExException(File, Line, Function)
{
}
ExNotImplemented::~ExNotImplemented() {}

ExInvalidArgument::ExInvalidArgument(const char* File, int Line, const char* Function)
    : ExException(File, Line, Function)
{
}
ExInvalidArgument::~ExInvalidArgument() {}

ExNullPointerDereference::ExNullPointerDereference(const char* File, int Line, const char* Function)
    : ExException(File, Line, Function)
{
}
ExNullPointerDereference::~ExNullPointerDereference() {}

ExSeamOrientationUnknown::ExSeamOrientationUnknown(const char* File, int Line, const char* Function)
    : ExException(File, Line, Function)
{
}
ExSeamOrientationUnknown::~ExSeamOrientationUnknown() {}

} // namespace Vantor
