#include "CommandQueue.h"

void CommandQueue::push(const juce::String& path)
{
    paths.push_back(path);
    sendChangeMessage();
}

std::optional<juce::String> CommandQueue::pop()
{
    if (paths.empty())
        return std::nullopt;
    auto path = paths.front();
    paths.pop_front();
    sendChangeMessage();
    return path;
}

juce::StringArray CommandQueue::getPaths() const
{
    juce::StringArray list;
    for (const auto& path : paths)
        list.add(path);
    return list;
}

void CommandQueue::setPipeProblem(const juce::String& text)
{
    pipeProblem = text;
    sendChangeMessage();
}

juce::String CommandQueue::takePipeProblem()
{
    return std::exchange(pipeProblem, {});
}
