// What other programs (and the command line) handed this instance, in the order it arrived,
// waiting for the window to analyse it: one batch per hand-over, a file manager's selection being
// one batch; and the reason the pipe could not be opened at start, to be told to the user once.
// Filled by the pipe's listening end and the application; used on the message thread only.
// Listeners hear of every change.
#pragma once

#include <juce_events/juce_events.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

// The paths of one hand-over, analysed together.
struct PathBatch
{
    // As they were handed over.
    juce::StringArray paths;
    // Paths that are not valid UTF-8 (Linux allows any bytes), which cannot be opened by name
    // here: each such byte written as \xNN, to be named to the user.
    juce::StringArray unreadableNames;

    // Sorts paths given as bytes into the two lists, keeping their order; empty ones name nothing.
    static PathBatch fromBytes(const std::vector<std::string>& pathBytes);
    // Asks nothing to be analysed: the window only comes to the front.
    bool isEmpty() const { return paths.isEmpty() && unreadableNames.isEmpty(); }
};

class CommandQueue : public juce::ChangeBroadcaster
{
public:
    void push(PathBatch batch);
    // A batch of one path.
    void push(const juce::String& path);
    // The batch that arrived first, taken out of the queue; nothing when none waits.
    std::optional<PathBatch> pop();
    bool isEmpty() const { return batches.empty(); }
    // The paths of every batch that waits, first first.
    juce::StringArray getPaths() const;

    void setPipeProblem(const juce::String& text);
    // The pipe's refusal the first time it is asked for; empty afterwards and when there was none.
    juce::String takePipeProblem();

private:
    std::deque<PathBatch> batches;
    juce::String pipeProblem;
};
