// The paths other programs handed this instance through the command pipe, in the order they
// arrived, waiting for the window to analyse them one after another; and the reason the pipe
// could not be opened at start, to be told to the user once. Filled by the pipe's listening
// end; used on the message thread only. Listeners hear of every change.
#pragma once

#include <juce_events/juce_events.h>

#include <deque>
#include <optional>

class CommandQueue : public juce::ChangeBroadcaster
{
public:
    void push(const juce::String& path);
    // The path that arrived first, taken out of the queue; nothing when none waits.
    std::optional<juce::String> pop();
    bool isEmpty() const { return paths.empty(); }
    // What waits, first first.
    juce::StringArray getPaths() const;

    void setPipeProblem(const juce::String& text);
    // The pipe's refusal the first time it is asked for; empty afterwards and when there was none.
    juce::String takePipeProblem();

private:
    std::deque<juce::String> paths;
    juce::String pipeProblem;
};
