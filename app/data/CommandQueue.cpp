/*
 * Keeps handed-over paths as batches in a deque, oldest first, and sends a change message on every
 * push, pop and pipe-problem update. fromBytes splits raw path bytes into UTF-8 paths and escaped
 * names.
 */
#include "CommandQueue.h"

#include "analysis/AudioFileDiscovery.h"

PathBatch PathBatch::fromBytes(const std::vector<std::string>& pathBytes)
{
    PathBatch batch;
    for (const auto& bytes : pathBytes)
    {
        // Empty entries are dropped, so a batch of only empty strings is empty and only brings the
        // window forward.
        if (bytes.empty())
            continue;
        if (juce::CharPointer_UTF8::isValidString(bytes.data(), (int) bytes.size()))
            batch.paths.add(juce::String::fromUTF8(bytes.data(), (int) bytes.size()));
        else
            batch.unreadableNames.add(AudioFileDiscovery::escapedName(bytes));
    }
    return batch;
}

void CommandQueue::push(PathBatch batch)
{
    batches.push_back(std::move(batch));
    sendChangeMessage();
}

void CommandQueue::push(const juce::String& path)
{
    PathBatch batch;
    // An empty path still pushes an empty batch, which only brings the window forward.
    if (path.isNotEmpty())
        batch.paths.add(path);
    push(std::move(batch));
}

std::optional<PathBatch> CommandQueue::pop()
{
    if (batches.empty())
        return std::nullopt;
    auto batch = std::move(batches.front());
    batches.pop_front();
    // Taking a batch also notifies listeners, so anything showing the waiting paths can refresh.
    sendChangeMessage();
    return batch;
}

juce::StringArray CommandQueue::getPaths() const
{
    juce::StringArray list;
    for (const auto& batch : batches)
        list.addArray(batch.paths);
    return list;
}

void CommandQueue::setPipeProblem(const juce::String& text)
{
    pipeProblem = text;
    sendChangeMessage();
}

juce::String CommandQueue::takePipeProblem()
{
    // Returns the stored text and clears it, so the refusal is reported once.
    return std::exchange(pipeProblem, {});
}
