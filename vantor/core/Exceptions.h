// The library's hard failures. A failure is told apart by its class alone; the object carries
// only where and when it was raised. Deliberately not derived from std::exception.
#pragma once

#include <ctime>
#include <string>

namespace Vantor
{

class ExException
{
public:
    ExException(const char* File, int Line, const char* Function);
    virtual ~ExException();

    int m_Line;
    std::string m_File;
    std::string m_Function;
    std::string m_Message;
    std::string m_TypeName;
    time_t m_Time;
};

class ExImageError : public ExException
{
public:
    ExImageError(const char* File, int Line, const char* Function);
    ~ExImageError() override;
};

class ExNoImageDataAllocated : public ExImageError
{
public:
    ExNoImageDataAllocated(const char* File, int Line, const char* Function);
    ~ExNoImageDataAllocated() override;
};

class ExNotImplemented : public ExException
{
public:
    ExNotImplemented(const char* File, int Line, const char* Function);
    ~ExNotImplemented() override;
};

class ExInvalidArgument : public ExException
{
public:
    ExInvalidArgument(const char* File, int Line, const char* Function);
    ~ExInvalidArgument() override;
};

class ExNullPointerDereference : public ExException
{
public:
    ExNullPointerDereference(const char* File, int Line, const char* Function);
    ~ExNullPointerDereference() override;
};

class ExSeamOrientationUnknown : public ExException
{
public:
    ExSeamOrientationUnknown(const char* File, int Line, const char* Function);
    ~ExSeamOrientationUnknown() override;
};

} // namespace Vantor

// Throws ExClass (a member of the family) carrying the throw site's file, line and signature.
#define VANTOR_THROW(ExClass) throw ExClass(__FILE__, __LINE__, __PRETTY_FUNCTION__)
