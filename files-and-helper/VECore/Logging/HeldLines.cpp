/*
 * Redirects a thread's log lines through a thread-local pointer, which Holding sets and its
 * destructor puts back, so nested holds must end in reverse order.
 */
#include <VECore/Logging/HeldLines.h>

namespace VECore::Logging
{
namespace
{
thread_local HeldLines* heldHere = nullptr;
}

HeldLines::Holding::Holding (HeldLines& lines) : earlier (heldHere)
{
    heldHere = &lines;
}

HeldLines::Holding::~Holding()
{
    heldHere = earlier;
}

HeldLines* HeldLines::ofThisThread() noexcept
{
    return heldHere;
}

void HeldLines::add (spdlog::level::level_enum level, std::string text)
{
    held.push_back ({ level, std::move (text) });
}

void HeldLines::writeOut()
{
    auto lines = std::move (held);
    held.clear();
    for (auto& line : lines)
    {
        // Adding to this same object would only hold the lines again, so they go to the process
        // log.
        if (auto* outer = ofThisThread(); outer != nullptr && outer != this)
            outer->add (line.level, std::move (line.text));
        else
            spdlog::log (line.level, "{}", line.text);
    }
}
} // namespace VECore::Logging
