// The analysis of one audio file: checks its format, feeds every block to the meters of the
// measurement library and writes one record into its batch.
#pragma once

#include "AnalysisBatch.h"
#include "AudioFileBatchProcessor.h"

#include <AMX2Lib.h>

namespace AMX2Processor
{
// Holds four tables of 10000 counters: always created on the heap.
class AMXJob : public AudioFileBatchProcessor::Job
{
public:
    // ticket: the job's batch and its place in it, which orders the records of parallel jobs.
    AMXJob(const juce::File& file, AnalysisBatch& owner, AnalysisBatch::Ticket ticket = {});
    ~AMXJob() override;

    // Tells the batch when the job starts and ends, around the base's reading.
    JobStatus runJob() override;

    // The oversampling of the true-peak meter: 4x up to 48 kHz, 2x up to 96 kHz, none above.
    static int oversamplingTypeFor(double sampleRate);

protected:
    void prepareAnalysis() override;
    void processIntBlock(int** channels, int numSamples) override;
    void processFloatBlock(juce::AudioBuffer<float>& block, juce::int64 startSample) override;
    void finishAnalysis() override;
    void fileCannotBeRead(const juce::String& reason) override;

private:
    void fail(const juce::String& reason);
    // "Cut short: holds 1:09.3 of 3:23.0"
    juce::String cutShortText() const;
    // Why a file shorter than 10 s is refused.
    juce::String tooShortReason() const;
    // Measures the true peak of samples [from, to) of the block, all within one tenth of a second.
    void measureTruePeaks(const juce::AudioBuffer<float>& block, int from, int to);
    // The first sample after tenth-of-a-second `index`.
    juce::int64 endOfTenth(juce::int64 index) const;
    // Notes the tenth just measured when it went over, and starts the next.
    void closeTenth();

    AnalysisBatch& owner;
    AnalysisBatch::Ticket ticket;
    std::unique_ptr<DSP::TruePeakDetector<float>> truePeakDetector;
    // The tenth of a second being read, its true peak so far, and the overs before it.
    int tenth = 0;
    float truePeakOfTenth = 0.0f;
    juce::int64 tenthEnd = 0;
    std::vector<juce::Range<int>> truePeakOvers;
    DSP::DynamicRangeValuesOffline drMeter;
    DSP::LUFSProcessor loudness { nullptr };
    DSP::BitsUsed bitsUsedCounter;
};
} // namespace AMX2Processor
