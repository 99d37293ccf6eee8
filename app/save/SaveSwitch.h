#ifndef SKALVEX_SAVESWITCH_H
#define SKALVEX_SAVESWITCH_H

#include <atomic>

// What the window's thread and a save's worker agree on: the user's Cancel and the moment the
// file takes its name, after which there is nothing left to cancel. Whichever comes first holds.
class SaveSwitch
{
public:
    // From the window: true when the save is cancelled, false when the file already takes its
    // name.
    bool Cancel()
    {
        int Expected = Running;
        return m_State.compare_exchange_strong(Expected, Cancelled) || Expected == Cancelled;
    }
    // From the worker, right before the file takes its name: false when it was cancelled.
    bool Finish()
    {
        int Expected = Running;
        return m_State.compare_exchange_strong(Expected, Finishing) || Expected == Finishing;
    }
    bool IsCancelled() const { return m_State.load() == Cancelled; }

private:
    enum
    {
        Running,
        Cancelled,
        Finishing
    };
    std::atomic<int> m_State{Running};
};

#endif
