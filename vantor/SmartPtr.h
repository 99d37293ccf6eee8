// Intrusive reference counting: shared objects count their own handles and delete themselves
// when the last CPtr lets go. Single-threaded by design: the counts are plain integers.
#pragma once

#include <cstddef>

#include "core/Exceptions.h"

class ISmartPointable
{
public:
    virtual void AddRef() = 0;
    virtual void Release() = 0;
    virtual ~ISmartPointable() {}
};

class SmartPointable : public ISmartPointable
{
public:
    SmartPointable() : m_RefCount(0) {}
    // The count belongs to the object, never to its contents: copies start uncounted and an
    // assignment leaves the target's count alone.
    SmartPointable(const SmartPointable&) : ISmartPointable(), m_RefCount(0) {}
    SmartPointable& operator=(const SmartPointable&) { return *this; }

    void AddRef() override { ++m_RefCount; }
    void Release() override
    {
        if (--m_RefCount == 0)
            delete this;
    }
    ~SmartPointable() override {}

    int GetRefCount() const { return m_RefCount; }

private:
    int m_RefCount;
};

template <class T> class CPtr
{
public:
    CPtr() : m_pObject(NULL) {}
    CPtr(T* pObject) : m_pObject(NULL) { Attach(pObject); }
    CPtr(const CPtr<T>& pOther) : m_pObject(NULL) { Attach(pOther.m_pObject); }
    ~CPtr() { ReleaseRef(m_pObject); }

    CPtr<T>& operator=(T* pObject)
    {
        Attach(pObject);
        return *this;
    }
    CPtr<T>& operator=(const CPtr<T>& pOther)
    {
        Attach(pOther.m_pObject);
        return *this;
    }

    bool operator==(T* pObject) const { return m_pObject == pObject; }
    bool operator!=(T* pObject) { return m_pObject != pObject; }

    T* operator->() const
    {
        if (m_pObject == NULL)
            VANTOR_THROW(Vantor::ExNullPointerDereference);
        return m_pObject;
    }
    T& operator*() const
    {
        if (m_pObject == NULL)
            VANTOR_THROW(Vantor::ExNullPointerDereference);
        return *m_pObject;
    }

private:
    static void ReleaseRef(T* pObject)
    {
        if (pObject != NULL)
            pObject->Release();
    }
    // The new reference is taken before the old one is dropped, so assigning a handle the
    // object it already holds cannot delete that object.
    void Attach(T* pObject)
    {
        if (pObject != NULL)
            pObject->AddRef();
        if (m_pObject != NULL)
            ReleaseRef(m_pObject);
        m_pObject = pObject;
    }

    T* m_pObject;
};
