#pragma once

#include <CoreLib/threads/ThreadJobBase.h>
#include <CoreLib/threads/WaitObject.h>

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace Tandrel
{
/** The interface of a worker thread that runs jobs. */
class WorkThreadBase
{
public:
    virtual ~WorkThreadBase() = default;
    virtual size_t getMemoryUsage() const = 0;
    virtual bool setWaitObject (WaitObjectBase* waitObject) = 0;
    virtual void addJob (ThreadJobBase* job) = 0;
    virtual void requestPriority (int priority) = 0;
    virtual bool startThread() = 0;
    virtual bool isThreadRunning() const = 0;
    virtual bool hasStarted() const = 0;
    virtual juce::String getName() const = 0;
    virtual void signal() = 0;
    virtual bool wait (int64_t nanoseconds) = 0;
    virtual void signalThreadShouldExit() = 0;
    virtual bool threadShouldExit() const = 0;
};

/** A worker thread that calls its jobs round robin while the activity gate is open.

    The gate is a shared 32-bit word: bit 30 set means work is enabled, bits 0..29 count the job
    steps running at this moment. Clearing bit 30 pauses every work thread that shares the word. */
class WorkThread : public WorkThreadBase
{
public:
    static constexpr int gateEnabled = 0x40000000;

    WorkThread (const juce::String& name, std::atomic<int>* activityGate);
    ~WorkThread() override;

    size_t getMemoryUsage() const override;
    /** Replaces the wait object (null: the own one). Refused while the thread runs: returns true then. */
    bool setWaitObject (WaitObjectBase* waitObject) override;
    void addJob (ThreadJobBase* job) override;
    /** Raises the priority (background -2 .. high 1) for the next loop step; never lowers it. */
    void requestPriority (int priority) override;
    bool startThread() override;
    bool isThreadRunning() const override;
    bool hasStarted() const override;
    juce::String getName() const override;
    void signal() override;
    bool wait (int64_t nanoseconds) override;
    void signalThreadShouldExit() override;
    bool threadShouldExit() const override;

    bool waitForThreadToExit (int milliseconds) const;
    void setAffinityMask (uint32_t mask);
    bool setPriority (int priority);

    /** The priority that the thread applies (or has applied) on its loop. */
    int getRequestedPriority() const noexcept { return requestedPriority; }

protected:
    /** Asks the thread to exit, waits up to 4000 ms, then stops it by force. */
    void stopThread();
    /** Stores a priority directly (limited to background..high), applied on the next loop step. */
    void storePriority (int priority) noexcept;

private:
    class Impl;
    void workLoop();

    std::unique_ptr<Impl> thread;
    std::atomic<int>* gate;
    WaitObject ownWaitObject;
    std::atomic<WaitObjectBase*> currentWaitObject;
    std::atomic<bool> priorityChanged { true };
    std::atomic<int> requestedPriority { 0 };
    std::atomic<bool> started { false };
    std::vector<ThreadJobBase*> jobs;
};
} // namespace Tandrel
