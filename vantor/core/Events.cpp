/*
 * Event handlers and the list that owns them: EventG wraps a free function, and EventHandlerList
 * keeps handlers in a singly linked list, appends at the tail, and deletes each handler when it is
 * removed or the list is destroyed.
 */
#include "core/Events.h"

namespace Vantor
{

EventG::EventG(void (*Proc)(void*, EventArgs*)) : m_Proc(Proc)
{
    VANTOR_ASSERT(Proc);
}

void EventG::Invoke(void* pSender, EventArgs* pArgs)
{
    // VANTOR_ASSERT only prints, so a null function still gets through the constructor; Invoke
    // then does nothing.
    if (m_Proc != nullptr)
        m_Proc(pSender, pArgs);
}

EventHandlerList::EventHandlerList() : m_pFirst(nullptr) {}

EventHandlerList::~EventHandlerList()
{
    while (m_pFirst != nullptr)
    {
        Node* pNode = m_pFirst;
        m_pFirst = pNode->m_pNext;
        delete pNode->m_pHandler;
        delete pNode;
    }
}

void EventHandlerList::Add(AbstractEvent* pHandler)
{
    Node* pNode = new Node{pHandler, nullptr};
    Node** ppLink = &m_pFirst;
    while (*ppLink != nullptr)
        ppLink = &(*ppLink)->m_pNext;
    *ppLink = pNode;
}

void EventHandlerList::Remove(AbstractEvent* pHandler)
{
    // A handler not found in the list is left untouched and remains the caller's to delete.
    for (Node** ppLink = &m_pFirst; *ppLink != nullptr; ppLink = &(*ppLink)->m_pNext)
    {
        Node* pNode = *ppLink;
        if (pNode->m_pHandler == pHandler)
        {
            *ppLink = pNode->m_pNext;
            delete pNode->m_pHandler;
            delete pNode;
            return;
        }
    }
}

void EventHandlerList::Raise(void* pSender, EventArgs* pArgs)
{
    for (Node* pNode = m_pFirst; pNode != nullptr; pNode = pNode->m_pNext)
        pNode->m_pHandler->Invoke(pSender, pArgs);
}

} // namespace Vantor
