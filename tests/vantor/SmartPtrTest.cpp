/*
 * Checks the reference counting of CPtr and SmartPointable with Probe, which bumps a caller's
 * counter when it is destroyed, so an early, late or double delete shows as a wrong count. The
 * tests cover copies and assignment, self-assignment, reassignment, null handles that throw with
 * their source site, and a count driven below zero.
 */
#include "SmartPtr.h"

#include <functional>

#include "CoreTestSupport.h"

namespace
{

// Counts its own destructions, so early or double deletes show up as wrong counts.
class Probe : public SmartPointable
{
public:
    explicit Probe(int& Deaths) : m_Deaths(Deaths) {}
    ~Probe() override { ++m_Deaths; }

private:
    int& m_Deaths;
};

TEST(CPtr, LastHandleDeletesTheObject)
{
    int Deaths = 0;
    Probe* pRaw = new Probe(Deaths);
    {
        CPtr<Probe> pFirst(pRaw);
        EXPECT_EQ(pRaw->GetRefCount(), 1);
        {
            CPtr<Probe> pCopy(pFirst);
            CPtr<Probe> pAssigned;
            pAssigned = pFirst;
            // Copy construction and assignment each add one reference: 1 + 2 = 3.
            EXPECT_EQ(pRaw->GetRefCount(), 3);
        }
        EXPECT_EQ(pRaw->GetRefCount(), 1);
        EXPECT_EQ(Deaths, 0);
    }
    EXPECT_EQ(Deaths, 1);
}

TEST(CPtr, AssigningTheHeldObjectKeepsItAlive)
{
    int Deaths = 0;
    Probe* pRaw = new Probe(Deaths);
    CPtr<Probe> p(pRaw);
    CPtr<Probe>& pSame = p;
    // Self-assignment through a reference, and assigning the raw pointer already held, must both
    // leave the count at 1 and the object alive.
    p = pSame;
    EXPECT_EQ(Deaths, 0);
    EXPECT_EQ(pRaw->GetRefCount(), 1);
    p = pRaw;
    EXPECT_EQ(Deaths, 0);
    EXPECT_EQ(pRaw->GetRefCount(), 1);
    EXPECT_TRUE(p == pRaw);
}

TEST(CPtr, ReassignmentReleasesTheOldObject)
{
    int OldDeaths = 0;
    int NewDeaths = 0;
    Probe* pNew = new Probe(NewDeaths);
    CPtr<Probe> pOther(pNew);
    CPtr<Probe> p(new Probe(OldDeaths));

    p = pOther;
    EXPECT_EQ(OldDeaths, 1);
    EXPECT_EQ(pNew->GetRefCount(), 2);

    // The cast selects the raw-pointer assignment for null.
    p = static_cast<Probe*>(nullptr);
    EXPECT_TRUE(p == nullptr);
    EXPECT_EQ(pNew->GetRefCount(), 1);
    pOther = static_cast<Probe*>(nullptr);
    EXPECT_EQ(NewDeaths, 1);
}

TEST(CPtr, EmptyHandleComparesNullAndThrowsOnDereference)
{
    CPtr<Probe> pEmpty;
    EXPECT_TRUE(pEmpty == nullptr);
    EXPECT_FALSE(pEmpty != nullptr);

    struct Case
    {
        const char* Function;
        std::function<void()> Dereference;
    };
    const Case Cases[] = {
        {"T* CPtr<T>::operator->() const [with T = {anonymous}::Probe]",
         [&] { pEmpty.operator->(); }},
        {"T& CPtr<T>::operator*() const [with T = {anonymous}::Probe]", [&] { *pEmpty; }},
    };
    for (const Case& C : Cases)
    {
        try
        {
            C.Dereference();
            ADD_FAILURE() << "no exception from " << C.Function;
        }
        catch (const Vantor::ExNullPointerDereference& Ex)
        {
            EXPECT_EQ(Ex.m_File, "SmartPtr.h");
            EXPECT_EQ(Ex.m_Function, C.Function);
            // The reported line must be the one in SmartPtr.h that holds the throw macro, not just
            // any line.
            EXPECT_NE(LibrarySourceLine(Ex.m_File, Ex.m_Line)
                          .find("VANTOR_THROW(Vantor::ExNullPointerDereference)"),
                      std::string::npos)
                << C.Function << " reports line " << Ex.m_Line;
        }
    }
    EXPECT_TRUE(pEmpty == nullptr);
}

TEST(SmartPointable, ReleaseBelowZeroDeletesNothing)
{
    int Deaths = 0;
    Probe Unowned(Deaths); // on the stack: a delete here would be caught by the sanitizers
    Unowned.Release();
    EXPECT_EQ(Unowned.GetRefCount(), -1);
    EXPECT_EQ(Deaths, 0);
    // AddRef brings the count from -1 back to 0 before the stack object goes out of scope.
    Unowned.AddRef();
}

} // namespace
