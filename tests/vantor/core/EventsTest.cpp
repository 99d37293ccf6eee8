/*
 * Tests the event bindings and the handler list. EventM binds an object and a member function,
 * EventG binds a free function, and both pass the sender and the argument record through Invoke.
 * EventHandlerList holds AbstractEvent pointers, raises them in the order they were added and
 * deletes the ones it owns. Listener, FreeHandler and TaggedEvent record what reaches them, so
 * each test can compare the calls, their arguments and the order of destruction against exact
 * expectations.
 */
#include "core/Events.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Vantor::AbstractEvent;
using Vantor::EventArgs;
using Vantor::EventG;
using Vantor::EventHandlerList;
using Vantor::EventM;
using Vantor::ProgressEventArgs;

namespace
{

// Keeps one tag per call plus the last sender and record, so a test can see which override ran and
// what it was given.
struct Listener
{
    virtual ~Listener() {}
    virtual void OnEvent(void* pSender, EventArgs* pArgs)
    {
        Calls.push_back("base");
        Sender = pSender;
        Args = pArgs;
    }
    std::vector<std::string> Calls;
    void* Sender = nullptr;
    EventArgs* Args = nullptr;
};

struct DerivedListener : Listener
{
    void OnEvent(void* pSender, EventArgs* pArgs) override
    {
        Listener::OnEvent(pSender, pArgs);
        // Overwrites the "base" tag just pushed by the base call, so a single "derived" entry
        // proves the override ran exactly once.
        Calls.back() = "derived";
    }
};

// Globals hold what FreeHandler received, because a free function has no object to record into.
void* g_Sender;
EventArgs* g_Args;
void FreeHandler(void* pSender, EventArgs* pArgs)
{
    g_Sender = pSender;
    g_Args = pArgs;
}

// Appends its tag to a shared log when invoked and when destroyed.
struct TaggedEvent : AbstractEvent
{
    TaggedEvent(std::vector<std::string>& Log, std::string Tag) : m_Log(Log), m_Tag(Tag) {}
    ~TaggedEvent() override { m_Log.push_back("~" + m_Tag); }
    void Invoke(void*, EventArgs*) override { m_Log.push_back(m_Tag); }
    std::vector<std::string>& m_Log;
    std::string m_Tag;
};

} // namespace

TEST(EventsTest, MemberEventCallsOverrideWithSenderAndRecordUnchanged)
{
    DerivedListener Target;
    // Binding through a base reference with &Listener::OnEvent checks that the stored member
    // pointer still dispatches virtually to DerivedListener.
    Listener& AsBase = Target;
    EventM<Listener> Event(&AsBase, &Listener::OnEvent);
    ProgressEventArgs Record;
    int Sender = 0;

    Event.Invoke(&Sender, &Record);

    EXPECT_EQ(Target.Calls, std::vector<std::string>{"derived"});
    EXPECT_EQ(Target.Sender, &Sender);
    // The record travels at its own address: no adjustment between it and EventArgs.
    EXPECT_EQ(static_cast<void*>(Target.Args), static_cast<void*>(&Record));
}

TEST(EventsTest, FreeFunctionEventPassesArgumentsThrough)
{
    EventG Event(&FreeHandler);
    ProgressEventArgs Record;
    int Sender = 0;
    Event.Invoke(&Sender, &Record);
    EXPECT_EQ(g_Sender, &Sender);
    EXPECT_EQ(static_cast<void*>(g_Args), static_cast<void*>(&Record));
}

TEST(EventsTest, HandlerWritesCancelThroughTheRecord)
{
    struct Canceller
    {
        void OnProgress(void*, EventArgs* pArgs)
        {
            static_cast<ProgressEventArgs*>(pArgs)->m_Cancel = true;
        }
    } Target;
    EventM<Canceller> Event(&Target, &Canceller::OnProgress);
    ProgressEventArgs Record;
    EXPECT_FALSE(Record.m_Cancel);
    EXPECT_EQ(Record.m_Progress, 0.0f);
    Event.Invoke(nullptr, &Record);
    EXPECT_TRUE(Record.m_Cancel);
}

TEST(EventsTest, NullBindingsReportAssertionsAndInvokeNothing)
{
    // Stdout is captured so the assertion text from the null bindings can be searched; Invoke must
    // then call nothing.
    testing::internal::CaptureStdout();
    EventG FreeEvent(nullptr);
    EventM<Listener> MemberEvent(nullptr, nullptr);
    FreeEvent.Invoke(nullptr, nullptr);
    MemberEvent.Invoke(nullptr, nullptr);
    const std::string Out = testing::internal::GetCapturedStdout();

    EXPECT_NE(Out.find("Assertion failed: Proc in File core/Events.cpp, Line #"), std::string::npos)
        << Out;
    EXPECT_NE(Out.find(", Vantor::EventG::EventG(void (*)(void*, Vantor::EventArgs*))\n"),
              std::string::npos)
        << Out;
    const std::string MemberSignature =
        ", Vantor::EventM<T>::EventM(T*, void (T::*)(void*, Vantor::EventArgs*)) [with T = "
        "{anonymous}::Listener]\n";
    const std::size_t Instance = Out.find("Assertion failed: Instance in File core/Events.h");
    const std::size_t Proc = Out.find("Assertion failed: Proc in File core/Events.h");
    ASSERT_NE(Instance, std::string::npos) << Out;
    ASSERT_NE(Proc, std::string::npos) << Out;
    // EventM must report the null instance before the null procedure.
    EXPECT_LT(Instance, Proc);
    EXPECT_NE(Out.find(MemberSignature, Instance), std::string::npos) << Out;
}

TEST(EventsTest, HandlerListRaisesInOrderAndRemovesByIdentity)
{
    std::vector<std::string> Log;
    {
        TaggedEvent Stranger(Log, "x");
        EventHandlerList List;
        List.Raise(nullptr, nullptr);
        EXPECT_TRUE(Log.empty());

        TaggedEvent* pA = new TaggedEvent(Log, "a");
        TaggedEvent* pB = new TaggedEvent(Log, "b");
        TaggedEvent* pC = new TaggedEvent(Log, "c");
        List.Add(pA);
        List.Add(pB);
        List.Add(pC);
        List.Raise(nullptr, nullptr);
        EXPECT_EQ(Log, (std::vector<std::string>{"a", "b", "c"}));

        Log.clear();
        // Removing a handler that was never added must delete nothing, or "~x" would appear here
        // and again at scope end.
        List.Remove(&Stranger);
        EXPECT_TRUE(Log.empty()) << "a handler outside the list must not be deleted";

        List.Remove(pC);
        List.Raise(nullptr, nullptr);
        // "~c" comes first because Remove deletes the handler at once, before the following Raise
        // logs a and b.
        EXPECT_EQ(Log, (std::vector<std::string>{"~c", "a", "b"}));
        Log.clear();
    }
    // The list owns what is left and deletes it front to back; then the stranger goes.
    EXPECT_EQ(Log, (std::vector<std::string>{"~a", "~b", "~x"}));
}

TEST(EventsTest, RemovingFromTheFrontAndFromAnEmptyListKeepsTheRest)
{
    std::vector<std::string> Log;
    EventHandlerList Empty;
    TaggedEvent Stranger(Log, "x");
    // Removing from an empty list must be a harmless no-op.
    Empty.Remove(&Stranger);

    EventHandlerList List;
    TaggedEvent* pA = new TaggedEvent(Log, "a");
    List.Add(pA);
    List.Add(new TaggedEvent(Log, "b"));
    // Removing the front entry deletes a at once; the raise then shows b still linked in.
    List.Remove(pA);
    List.Raise(nullptr, nullptr);
    EXPECT_EQ(Log, (std::vector<std::string>{"~a", "b"}));
}
