/*
 * Measures one audio file as a job and hands the batch exactly one record through owner and the
 * job's ticket: a failure through fail or a result through addResult. prepareAnalysis must run
 * before the block methods, since they use the meters, the true-peak detector and the tenth
 * counters it sets up, and finishAnalysis reads all of them afterwards. Integer blocks feed only
 * the bits-used counter; float blocks feed the true-peak, DR and loudness meters. While float
 * blocks arrive, the job also cuts the stream into tenths of a second and keeps runs of tenths
 * whose true peak went over the threshold.
 */
#include "AMX2Processor.h"

#include "TimeText.h"

#include <algorithm>
#include <cmath>

namespace AMX2Processor
{
namespace
{
// 20 log10 of a true-peak maximum in single precision, never below -100 dBTP.
float truePeakDecibels(float maximum)
{
    // The negated comparison also sends zero, negative values and NaN to the floor. For example,
    // 1.0 gives 0 dBTP and 0.5 about -6.02 dBTP.
    if (!(maximum > 0.0f))
        return -100.0f;
    return std::max(20.0f * std::log10(maximum), -100.0f);
}

// Rates above this are damaged headers, not audio; below the loudness meter's lowest rate no
// loudness could be measured.
bool isMeasurableSampleRate(double rate)
{
    // Both bounds must hold: a rate the loudness meter accepts that is above 768 kHz is still
    // refused.
    return DSP::LUFSProcessor::measuresAtSampleRate(rate) && rate <= 768000.0;
}
} // namespace

juce::String AMXJob::cutShortText() const
{
    // Lengths are divided as doubles to keep tenths. For example, 3,326,400 held and 9,744,000
    // claimed samples at 48 kHz give 69.3 of 203.0 seconds.
    return "Cut short: holds " + TimeText::tenths((double) lengthInSamples / sampleRate) + " of "
           + TimeText::tenths((double) claimedLength / sampleRate);
}

juce::String AMXJob::tooShortReason() const
{
    // A file cut below the length a measurement needs is named for what happened to it.
    if (claimedLength > lengthInSamples)
        return cutShortText() + ", less than the 10 seconds a measurement needs";
    return "Length is less than 10 seconds";
}

AMXJob::AMXJob(const juce::File& file, AnalysisBatch& batch, AnalysisBatch::Ticket batchTicket)
    : Job(file), owner(batch), ticket(batchTicket)
{
}

AMXJob::~AMXJob() = default;

juce::ThreadPoolJob::JobStatus AMXJob::runJob()
{
    // jobStarted puts the job under the watchdog and jobEnded takes it off and lets the batch feed
    // the next file. Both must wrap the base's reading, so a job that hangs while reading can be
    // abandoned.
    owner.jobStarted(*this, ticket);
    const auto status = Job::runJob();
    owner.jobEnded(*this, ticket);
    return status;
}

int AMXJob::oversamplingTypeFor(double rate)
{
    return DSP::TruePeakOversampler::typeForSampleRate(rate);
}

void AMXJob::fail(const juce::String& reason)
{
    // The batch drops this record when the ticket no longer counts, after a stop, a new batch or
    // an abandonment.
    owner.addFailure(AnalysisResult::failure(file, reason), ticket);
}

void AMXJob::fileCannotBeRead(const juce::String& reason)
{
    fail(reason);
}

void AMXJob::prepareAnalysis()
{
    const int n = numChannels;
    juce::String error;
    // The first failing check names the reason. A 3-channel file at an unsupported rate reports
    // its channels only.
    if (n != 1 && n != 2)
        error = "Unsupported nubmer of channels: " + juce::String(n);
    else if (bitsPerSample > 32 || bitsPerSample < 1)
        error = "Unsupported bit depth: " + juce::String(bitsPerSample);
    else if (!isMeasurableSampleRate(sampleRate))
        error = "Unsupported sample rate: " + juce::String(sampleRate);
    else if ((double) lengthInSamples / sampleRate < 10.0)
        error = tooShortReason();

    if (error.isNotEmpty())
    {
        fail(error);
        // The failure is written before the exit is signalled, and nothing after this is prepared.
        signalJobShouldExit();
        return;
    }

    owner.setCurrentJobProgress(0.0);
    drMeter.prepare(n, sampleRate);
    // The block size comes from the DR meter and must be set before the oversamplers and the
    // loudness meter are prepared with blockSize.
    setBlockSize(drMeter.getBlockSize());

    // A fresh detector for n channels on each preparation, so no maximum carries over from an
    // earlier file.
    truePeakDetector = std::make_unique<DSP::TruePeakDetector<float>>((size_t) n);
    const auto oversampling = oversamplingTypeFor(sampleRate);
    for (auto& oversampler : truePeakDetector->oversamplers)
        oversampler->prepare(blockSize, oversampling);

    loudness.prepareForOffline(sampleRate, blockSize, n);
    bitsUsedCounter.resetAndPrepare(n);

    truePeakOvers.clear();
    tenth = 0;
    truePeakOfTenth = 0.0f;
    // Restarts the tenth tracking. At 44.1 kHz the first tenth ends at sample 4410.
    tenthEnd = endOfTenth(0);
}

void AMXJob::closeTenth()
{
    if (truePeakOfTenth > LoudnessSeries::overThreshold)
    {
        // A tenth right after a run extends it. With the run [3, 5), an over in tenth 5 makes it
        // [3, 6), while an over in tenth 7 starts [7, 8).
        if (!truePeakOvers.empty() && truePeakOvers.back().getEnd() == tenth)
            truePeakOvers.back().setEnd(tenth + 1);
        else
            truePeakOvers.push_back({ tenth, tenth + 1 });
    }
    truePeakOfTenth = 0.0f;
    tenthEnd = endOfTenth(++tenth);
}

juce::int64 AMXJob::endOfTenth(juce::int64 index) const
{
    // Each end is computed from the index, not by adding tenths, so rounding never drifts. At
    // 44,101 Hz tenth 0 ends at floor(4410.1) = 4410 and tenth 1 at floor(8820.2) = 8820.
    return (juce::int64) std::floor((double) (index + 1) * sampleRate / LoudnessSeries::pointsPerSecond);
}

void AMXJob::measureTruePeaks(const juce::AudioBuffer<float>& block, int from, int to)
{
    for (int c = 0; c < block.getNumChannels(); ++c)
    {
        const auto* samples = block.getReadPointer(c, from);
        const auto oversampled = truePeakDetector->process((size_t) c, samples, to - from);
        // The reported true peak is never under the sample peak; neither are its tenths.
        const auto range = juce::FloatVectorOperations::findMinAndMax(samples, to - from);
        truePeakOfTenth =
            std::max({ truePeakOfTenth, oversampled, std::abs(range.getStart()), std::abs(range.getEnd()) });
    }
}

void AMXJob::processIntBlock(int** channels, int numSamples)
{
    bitsUsedCounter.process(channels, numSamples);
}

void AMXJob::processFloatBlock(juce::AudioBuffer<float>& block, juce::int64 startSample)
{
    const auto numSamples = block.getNumSamples();
    // In pieces that end where a tenth of a second ends, so that each tenth keeps its true peak.
    for (int from = 0; from < numSamples;)
    {
        // A piece stops at the block's end or at the end of the current tenth. For example, with a
        // 4096-sample block from sample 4096 and tenthEnd 4410, the first piece is [0, 314) and
        // closes the tenth. The next piece runs to 4096, short of 8820, so that tenth stays open
        // for the next block.
        const int to = (int) std::min<juce::int64>(numSamples, tenthEnd - startSample);
        measureTruePeaks(block, from, to);
        from = to;
        if (startSample + to == tenthEnd)
            closeTenth();
    }

    // The DR meter takes const pointers, and the buffer only gives non-const ones.
    drMeter.processBlock(const_cast<const float**>(block.getArrayOfReadPointers()), numSamples);
    loudness.processOfflineAudio(block);
    // Fraction of the file read so far, from 0 to 1, taken against the length known before
    // reading.
    owner.setCurrentJobProgress((double) (startSample + numSamples) / (double) lengthInSamples);
}

void AMXJob::finishAnalysis()
{
    using DSP::LoudnessType;

    // A decoder may have found fewer samples than its container announced.
    if ((double) lengthInSamples / sampleRate < 10.0)
    {
        // The length is checked again because it may have shrunk while the file was read.
        fail(tooShortReason());
        return;
    }

    // Must run before any integrated loudness or loudness range is read below.
    loudness.processOfflineIntegration();
    owner.setCurrentJobProgress(0.0);

    const int n = numChannels;
    AnalysisResult record;
    record.file = file;
    record.sampleRate = sampleRate;
    record.bitsPerSample = bitsPerSample;
    // Float data has no word length to count, so -1 stands for it.
    record.bitsUsed = usesFloatingPointData ? -1 : bitsUsedCounter.getNumBitsUsed();
    record.numChannels = n;
    record.codec = codec;
    record.lossyCodec = lossyCodec;
    record.numSamples = lengthInSamples;
    record.lengthInSeconds = (double) lengthInSamples / sampleRate;
    if (claimedLength > lengthInSamples)
        record.notes.push_back({ "cut-short", cutShortText() });
    if (lastFrameDamaged)
        record.notes.push_back({ "damaged-final-frame", "Ends in a damaged frame: measured up to "
                                                            + TimeText::tenths(record.lengthInSeconds)
                                                            + ", where its last whole frame ends" });

    auto series = std::make_shared<LoudnessSeries>();
    std::vector<double> blocks;
    // The vector is reused for both series, and assign narrows the doubles to the series' floats.
    loudness.getGatingBlockPowers(LoudnessType::momentary, blocks);
    series->momentaryPowers.assign(blocks.begin(), blocks.end());
    loudness.getGatingBlockPowers(LoudnessType::shortTerm, blocks);
    series->shortTermPowers.assign(blocks.begin(), blocks.end());
    series->loudnessRange = loudness.getLRA_dB();
    // The last tenth, when the file ends within it.
    if (lengthInSamples > endOfTenth(tenth - 1))
        closeTenth();
    // Moved out here; prepareAnalysis clears the vector before any reuse.
    series->truePeakOvers = std::move(truePeakOvers);
    record.loudnessSeries = std::move(series);

    for (int c = 0; c < n; ++c)
    {
        auto& values = record.channelValues[(size_t) c];
        values[samplePeakLevel] = (float) drMeter.getMaxPeak_dB(c);
        // The continuous signal passes through its samples; the interpolation filters can miss
        // a lone peak by up to 0.25 dB.
        values[truePeakLevel] =
            std::max(truePeakDecibels(*truePeakDetector->channelMaxima[(size_t) c]), values[samplePeakLevel]);
        values[rms] = (float) drMeter.getAvgRMS_dB(c);
        values[maxMomentaryLoudness] = loudness.getChannelMaxLUFSValue(LoudnessType::momentary, (size_t) c, false);
        values[maxShortTermLoudness] = loudness.getChannelMaxLUFSValue(LoudnessType::shortTerm, (size_t) c, false);
        values[dynamicRange] = (float) drMeter.getDR(c);
    }

    // Peaks and RMS of the whole file: the louder channel's.
    auto& combined = record.combinedValues;
    // A mono file reads left only, because right was never measured.
    for (const auto type : { truePeakLevel, samplePeakLevel, rms })
        combined[type] = n == 2 ? std::max(record.channelValues[left][type], record.channelValues[right][type])
                                : record.channelValues[left][type];

    combined[maxMomentaryLoudness] = loudness.getCombinedMaxLUFSValue(LoudnessType::momentary, false);
    combined[maxShortTermLoudness] = loudness.getCombinedMaxLUFSValue(LoudnessType::shortTerm, false);
    combined[integratedLoudness] = loudness.getCombinedLUFSValue(LoudnessType::integrated);
    combined[dynamicRange] = (float) drMeter.getCompositDR();
    // A PLR from the integrated loudness's floor would be a number without a measurement.
    combined[plr] = combined[integratedLoudness] > DSP::LUFSProcessor::defaultMinLU
                        ? std::min(combined[truePeakLevel], 0.0f) - combined[integratedLoudness]
                        : AnalysisResult::notMeasured;
    combined[loudnessRange] = loudness.getLRA_dB().getLength();
    const auto lowestPsr = loudness.getCombinedMinPeakToLoudnessRatioValue(LoudnessType::shortTerm, false);
    // A negative lowest PSR is reported as 0.
    combined[minPsr] =
        lowestPsr == DSP::LoudnessOutputs::noPsr ? AnalysisResult::notMeasured : std::max(lowestPsr, 0.0f);

    // This must come after the combined values, which were copied from the left channel.
    if (n == 1)
        for (auto& values : record.channelValues)
            values.fill(AnalysisResult::notApplicable);

    owner.addResult(record, ticket);
}
} // namespace AMX2Processor
