/*
 * Runs a list of jobs in turn on one thread, one step per pass, while a shared gate word lets it.
 * workLoop is the thread's body: it applies a pending priority, tries to count itself into the
 * gate, then runs a job step or sleeps on the current wait object. Jobs go in before startThread,
 * since the loop reads the list without a lock and ends at once when it is empty.
 */
#include <CoreLib/threads/WorkThread.h>

namespace Tandrel
{
class WorkThread::Impl : public juce::Thread
{
public:
    Impl (const juce::String& name, WorkThread& owner) : juce::Thread (name), owner (owner) {}
    void run() override { owner.workLoop(); }
    bool applyPriority (int priority) { return setPriority (static_cast<juce::Thread::Priority> (priority)); }

private:
    WorkThread& owner;
};

WorkThread::WorkThread (const juce::String& name, std::atomic<int>* activityGate)
    : thread (std::make_unique<Impl> (name, *this)), gate (activityGate), currentWaitObject (&ownWaitObject)
{
}

WorkThread::~WorkThread()
{
    // The thread must be stopped first, as workLoop indexes the job list until then.
    stopThread();
    jobs.clear();
}

void WorkThread::stopThread()
{
    thread->stopThread (4000);
}

size_t WorkThread::getMemoryUsage() const
{
    size_t total = sizeof (*this);
    for (auto* job : jobs)
        total += job->getMemoryUsage();
    return total;
}

bool WorkThread::setWaitObject (WaitObjectBase* waitObject)
{
    if (thread->isThreadRunning())
        return true;
    currentWaitObject = waitObject != nullptr ? waitObject : &ownWaitObject;
    return false;
}

void WorkThread::addJob (ThreadJobBase* job)
{
    if (job != nullptr)
        jobs.push_back (job);
}

void WorkThread::storePriority (int priority) noexcept
{
    requestedPriority = juce::jlimit (-2, 1, priority);
    priorityChanged = true;
}

void WorkThread::requestPriority (int priority)
{
    // The current request is the lower limit, so a smaller value changes nothing: with 0 stored,
    // -1 stays 0 and 1 becomes 1.
    storePriority (juce::jlimit (requestedPriority.load(), 1, priority));
}

bool WorkThread::startThread()
{
    return thread->startThread (juce::Thread::Priority::normal);
}

bool WorkThread::isThreadRunning() const { return thread->isThreadRunning(); }
bool WorkThread::hasStarted() const { return started; }
juce::String WorkThread::getName() const { return thread->getThreadName(); }
void WorkThread::signal() { currentWaitObject.load()->signal(); }
bool WorkThread::wait (int64_t nanoseconds) { return currentWaitObject.load()->waitNanoseconds (nanoseconds); }
void WorkThread::signalThreadShouldExit() { thread->signalThreadShouldExit(); }
bool WorkThread::threadShouldExit() const { return thread->threadShouldExit(); }
bool WorkThread::waitForThreadToExit (int milliseconds) const { return thread->waitForThreadToExit (milliseconds); }
void WorkThread::setAffinityMask (uint32_t mask) { thread->setAffinityMask (mask); }

bool WorkThread::setPriority (int priority)
{
    // JUCE 7 lets only the thread itself change its priority: from another thread the value is
    // stored and the loop applies it on its next step.
    if (juce::Thread::getCurrentThread() != thread.get())
    {
        storePriority (priority);
        return true;
    }
    return thread->applyPriority (juce::jlimit (-2, 2, priority));
}

void WorkThread::workLoop()
{
    if (jobs.empty())
        return;

    started = true;
    size_t index = 0;

    while (! thread->threadShouldExit())
    {
        // The flag starts true, so the first pass applies the default priority; here the call
        // comes from the thread itself and takes the direct branch.
        if (priorityChanged.exchange (false))
            setPriority (requestedPriority);

        bool entered = false;
        if (gate != nullptr)
        {
            int word = gate->load();
            while ((word & gateEnabled) != 0)
            {
                // A failed exchange reloads word, so the enabled bit is tested again before the
                // next try and no step starts once the gate is seen closed.
                if (gate->compare_exchange_weak (word, word + 1))
                {
                    entered = true;
                    break;
                }
            }
        }

        if (entered)
        {
            jobs[index]->run (1);
            gate->fetch_sub (1);
            index = (index + 1) % jobs.size();
        }
        else
        {
            // Asks for at most 20 ms, after which the exit flag and the gate are looked at again;
            // signal ends the sleep early.
            currentWaitObject.load()->waitNanoseconds (20000000);
        }
    }
}
} // namespace Tandrel
