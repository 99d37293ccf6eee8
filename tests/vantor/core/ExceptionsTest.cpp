/*
 * Throws each exception class through VANTOR_THROW from one template and checks what the exception
 * records: the throw site, a time between two clock readings, an empty message, a fixed type name
 * and its own dynamic type. The remaining tests check that none of these classes is caught as
 * std::exception, and that ExImageError handlers catch ExNoImageDataAllocated but not
 * ExNotImplemented.
 */
#include "core/Exceptions.h"

#include <ctime>
#include <exception>

#include "CoreTestSupport.h"

namespace
{

int ThrowLine = 0;

template <class Ex> void Throw()
{
    // Records the line of the macro just below, so m_Line can be compared with it exactly.
    ThrowLine = __LINE__ + 1;
    VANTOR_THROW(Ex);
}

template <class Ex> class ExceptionFamily : public testing::Test
{
};

using FamilyClasses =
    testing::Types<Vantor::ExImageError, Vantor::ExNoImageDataAllocated, Vantor::ExNotImplemented,
                   Vantor::ExInvalidArgument, Vantor::ExNullPointerDereference,
                   Vantor::ExSeamOrientationUnknown>;
TYPED_TEST_SUITE(ExceptionFamily, FamilyClasses);

TYPED_TEST(ExceptionFamily, CarriesThrowSiteAndTimeButNoMessage)
{
    // The clock is read before the throw and again in the handler, so m_Time must lie between the
    // two readings.
    const time_t Before = std::time(nullptr);
    try
    {
        Throw<TypeParam>();
        FAIL() << "nothing thrown";
    }
    catch (const Vantor::ExException& Ex)
    {
        const time_t After = std::time(nullptr);
        EXPECT_EQ(Ex.m_File, "tests/vantor/core/ExceptionsTest.cpp");
        EXPECT_EQ(Ex.m_Line, ThrowLine);
        EXPECT_EQ(Ex.m_Function, std::string("void {anonymous}::Throw() [with Ex = ") +
                                     testing::internal::GetTypeName<TypeParam>() + "]");
        EXPECT_EQ(Ex.m_Message, "");
        // The same base-class type name is expected for every type parameter, not the thrown
        // class's own.
        EXPECT_EQ(Ex.m_TypeName, "N6Vantor11ExExceptionE");
        EXPECT_GE(Ex.m_Time, Before);
        EXPECT_LE(Ex.m_Time, After);
        EXPECT_NE(dynamic_cast<const TypeParam*>(&Ex), nullptr);
    }
}

TYPED_TEST(ExceptionFamily, IsNotCaughtAsStandardException)
{
    bool CaughtAsStd = false;
    bool CaughtByCatchAll = false;
    try
    {
        try
        {
            // The inner std::exception handler must not fire; the outer catch-all proves something
            // was still thrown.
            Throw<TypeParam>();
        }
        catch (const std::exception&)
        {
            CaughtAsStd = true;
        }
    }
    catch (...)
    {
        CaughtByCatchAll = true;
    }
    EXPECT_FALSE(CaughtAsStd);
    EXPECT_TRUE(CaughtByCatchAll);
}

TEST(ExceptionFamily, ImageErrorHandlerCatchesOnlyImageErrors)
{
    bool Caught = false;
    try
    {
        Throw<Vantor::ExNoImageDataAllocated>();
    }
    catch (const Vantor::ExImageError&)
    {
        Caught = true;
    }
    EXPECT_TRUE(Caught);

    bool CaughtAsImageError = false;
    try
    {
        try
        {
            // The outer handler catches this ExNotImplemented so it does not escape and abort the
            // test.
            Throw<Vantor::ExNotImplemented>();
        }
        catch (const Vantor::ExImageError&)
        {
            CaughtAsImageError = true;
        }
    }
    catch (const Vantor::ExNotImplemented&)
    {
    }
    EXPECT_FALSE(CaughtAsImageError);
}

} // namespace
