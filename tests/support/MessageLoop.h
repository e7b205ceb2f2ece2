// Runs the message loop for tests: timers, asynchronous updates and posted callbacks happen here.
#pragma once

#include <juce_events/juce_events.h>

#include <functional>

inline void runMessageLoop(int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}

// Runs the loop until the condition holds; false when the time ran out first.
inline bool runUntil(const std::function<bool()>& condition, int timeoutMs = 10000)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        runMessageLoop(10);
    }
    return true;
}
