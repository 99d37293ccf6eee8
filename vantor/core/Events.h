// Callback objects through which the library reports to whoever drives it. A handler is
// invoked with a sender and a pointer to an argument record; it must know from the event it
// is bound to what the record really is.
#pragma once

#include "core/Debug.h"

namespace Vantor
{

// Empty base of every argument record: a record travels as EventArgs* at its own address.
class EventArgs
{
};

// The seam carver's progress record: fraction of the work done, and a flag the handler sets
// to ask the carver to stop.
class ProgressEventArgs : public EventArgs
{
public:
    ProgressEventArgs() : m_Progress(0.0f), m_Cancel(false) {}

    float m_Progress;
    bool m_Cancel;
};

class AbstractEvent
{
public:
    virtual void Invoke(void* pSender, EventArgs* pArgs) = 0;
    virtual ~AbstractEvent() {}
};

// Calls a free function.
class EventG : public AbstractEvent
{
public:
    // Parameter types are spelled out so the printed signature names them.
    explicit EventG(void (*Proc)(void*, EventArgs*));
    void Invoke(void* pSender, EventArgs* pArgs) override;

private:
    void (*m_Proc)(void*, EventArgs*);
};

// Calls a member function of an object it does not own.
template <class T> class EventM : public AbstractEvent
{
public:
    EventM(T* Instance, void (T::*Proc)(void*, EventArgs*)) : m_pInstance(Instance), m_Proc(Proc)
    {
        VANTOR_ASSERT(Instance);
        VANTOR_ASSERT(Proc);
    }

    void Invoke(void* pSender, EventArgs* pArgs) override
    {
        if (m_pInstance != nullptr && m_Proc != nullptr)
            (m_pInstance->*m_Proc)(pSender, pArgs);
    }

private:
    T* m_pInstance;
    void (T::*m_Proc)(void*, EventArgs*);
};

// Owns its handlers and invokes them in the order they were added.
class EventHandlerList
{
public:
    EventHandlerList();
    ~EventHandlerList();
    EventHandlerList(const EventHandlerList&) = delete;
    EventHandlerList& operator=(const EventHandlerList&) = delete;

    void Add(AbstractEvent* pHandler);
    void Remove(AbstractEvent* pHandler);
    void Raise(void* pSender, EventArgs* pArgs);

private:
    struct Node
    {
        AbstractEvent* m_pHandler;
        Node* m_pNext;
    };

    Node* m_pFirst;
};

} // namespace Vantor
