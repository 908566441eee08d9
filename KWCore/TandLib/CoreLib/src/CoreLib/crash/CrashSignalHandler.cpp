/*
 * On a fatal signal a crash report is written from text prepared earlier, and the signal then goes
 * on to whoever handled it before. install fills the paths and the start of the report, and
 * registers the handler on its first call; later calls just replace the details. setEnabled
 * controls the writing alone, while uninstall puts the earlier handlers back. The handler reads
 * the prepared details through an atomic index and takes no lock.
 */
#include <CoreLib/crash/CrashSignalHandler.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace Tandrel::CrashSignalHandler
{
namespace
{
constexpr int fatalSignals[] = { SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT };
constexpr int signalCount = sizeof (fatalSignals) / sizeof (fatalSignals[0]);

// Everything the handler touches is prepared beforehand in fixed buffers: no allocation at crash time.
struct Details
{
    char reportPath[4096];
    char tempPath[4096];
    char reportHead[8192];
};

// Two sets of details: a change fills the one not in use and then switches, so a crash on another thread
// while the details change (a new report user, say) reads either the old or the new set, never a mix.
Details details[2];
std::atomic<int> current { 0 };
static_assert (std::atomic<int>::is_always_lock_free, "the crash handler reads the switch without a lock");

volatile sig_atomic_t installed = 0;
volatile sig_atomic_t enabled = 1;
// Same order as fatalSignals, so indexOf finds the entry to restore.
struct sigaction previous[signalCount];
char alternateStack[1 << 16];
std::mutex installLock;

const char* signalName (int sig)
{
    switch (sig)
    {
        case SIGSEGV: return "SIGSEGV";
        case SIGBUS:  return "SIGBUS";
        case SIGILL:  return "SIGILL";
        case SIGFPE:  return "SIGFPE";
        case SIGABRT: return "SIGABRT";
        default:      return "signal";
    }
}

void writeAll (int fd, const char* text, size_t length)
{
    // write may accept part of the text, so the loop goes on from where it stopped. An error ends
    // it, since nothing can be repaired during a crash.
    while (length > 0)
    {
        const auto written = ::write (fd, text, length);
        if (written <= 0)
            return;
        text += written;
        length -= static_cast<size_t> (written);
    }
}

void writeText (int fd, const char* text) { writeAll (fd, text, std::strlen (text)); }

void writeNumber (int fd, long value)
{
    char digits[24];
    int n = 0;
    const bool negative = value < 0;
    // Adding 1 before negating avoids overflow for the smallest long: -5 goes through 4 to 5.
    // Digits come out last first, so 120 is collected as 0, 2, 1 and reversed below.
    unsigned long v = negative ? static_cast<unsigned long> (-(value + 1)) + 1 : static_cast<unsigned long> (value);
    do
    {
        digits[n++] = static_cast<char> ('0' + v % 10);
        v /= 10;
    } while (v != 0 && n < 22);
    if (negative)
        digits[n++] = '-';
    char text[24];
    for (int i = 0; i < n; ++i)
        text[i] = digits[n - 1 - i];
    writeAll (fd, text, static_cast<size_t> (n));
}

int indexOf (int sig)
{
    for (int i = 0; i < signalCount; ++i)
        if (fatalSignals[i] == sig)
            return i;
    return -1;
}

void onFatalSignal (int sig, siginfo_t*, void*)
{
    if (enabled)
    {
        // The index is read once, so both paths and the head come from the same set.
        const auto& [reportPath, tempPath, reportHead] = details[current.load()];
        // The report gets its final name after it is complete. If the file cannot be opened,
        // nothing is written but the signal is still handed on.
        const int fd = ::open (tempPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd >= 0)
        {
            timespec now {};
            ::clock_gettime (CLOCK_REALTIME, &now);
            writeText (fd, reportHead);
            writeText (fd, ",\"timestamp\":");
            writeNumber (fd, static_cast<long> (now.tv_sec));
            writeText (fd, ",\"exception\":{\"values\":[{\"type\":\"");
            writeText (fd, signalName (sig));
            writeText (fd, "\",\"value\":\"Fatal signal ");
            writeNumber (fd, sig);
            // Closes the event object that reportHead leaves open.
            writeText (fd, "\",\"mechanism\":{\"type\":\"signalhandler\",\"handled\":false}}]}}\n");
            ::close (fd);
            ::rename (tempPath, reportPath);
        }
    }

    // Hand the signal on: the previous handler (or the default action) runs once this handler returns.
    const int i = indexOf (sig);
    // The signal is blocked while its handler runs, so the raise below stays pending until the
    // return and then meets the restored action.
    if (i >= 0)
        ::sigaction (sig, &previous[i], nullptr);
    ::raise (sig);
}

void copyText (char* target, size_t capacity, const std::string& text)
{
    // Longer text is cut to leave room for the terminating zero: a 4096-byte buffer holds at most
    // 4095 bytes.
    const auto n = std::min (capacity - 1, text.size());
    std::memcpy (target, text.data(), n);
    target[n] = 0;
}
} // namespace

void install (const std::string& folder, const std::string& eventId, const std::string& eventFields)
{
    std::lock_guard<std::mutex> guard (installLock);

    // Block the fatal signals while the buffers change, so a crash never sees half-written details.
    sigset_t fatal, old;
    sigemptyset (&fatal);
    for (const int sig : fatalSignals)
        sigaddset (&fatal, sig);
    ::pthread_sigmask (SIG_BLOCK, &fatal, &old);

    const int next = 1 - current.load();
    auto& [reportPath, tempPath, reportHead] = details[next];
    copyText (reportPath, sizeof (reportPath), folder + eventId + ".envelope");
    copyText (tempPath, sizeof (tempPath), folder + eventId + ".envelope.partial");
    // The item header has no length, as the crash time and signal are not known yet; such an item
    // ends at the next newline. The event object stays open for the handler to complete.
    copyText (reportHead, sizeof (reportHead),
              "{\"event_id\":\"" + eventId + "\"}\n{\"type\":\"event\"}\n{\"event_id\":\"" + eventId
                  + "\",\"level\":\"fatal\",\"platform\":\"native\"" + (eventFields.empty() ? "" : "," + eventFields));
    current.store (next);

    // Registering twice would save onFatalSignal itself as the previous handler, and a crash would
    // then keep returning to it.
    if (! installed)
    {
        // A stack overflow leaves no room on the normal stack, so the handler gets this one in the
        // thread that calls install.
        stack_t stack {};
        stack.ss_sp = alternateStack;
        stack.ss_size = sizeof (alternateStack);
        ::sigaltstack (&stack, nullptr);

        struct sigaction action {};
        action.sa_sigaction = onFatalSignal;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset (&action.sa_mask);
        for (int i = 0; i < signalCount; ++i)
            ::sigaction (fatalSignals[i], &action, &previous[i]);
        installed = 1;
    }

    ::pthread_sigmask (SIG_SETMASK, &old, nullptr);
}

void setEnabled (bool on)
{
    // The handler stays registered when off: it skips the report and still passes the signal on.
    enabled = on ? 1 : 0;
}

void uninstall()
{
    std::lock_guard<std::mutex> guard (installLock);
    if (! installed)
        return;

    // Restores whatever install found, which also makes the next install save and register afresh.
    for (int i = 0; i < signalCount; ++i)
        ::sigaction (fatalSignals[i], &previous[i], nullptr);
    installed = 0;
}
} // namespace Tandrel::CrashSignalHandler
