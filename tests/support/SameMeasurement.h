// Everything a record measures, compared exactly: the same samples must give the same floats.
#pragma once

#include "analysis/AnalysisResult.h"

#include <gtest/gtest.h>

// A decoded encode has the codec's word length, not its source's: compareWordLength false.
inline void expectSameMeasurement(const AnalysisResult& actual, const AnalysisResult& expected,
                                  bool compareWordLength = true)
{
    EXPECT_EQ(actual.numChannels, expected.numChannels);
    EXPECT_EQ(actual.sampleRate, expected.sampleRate);
    if (compareWordLength)
    {
        EXPECT_EQ(actual.bitsPerSample, expected.bitsPerSample);
    }
    EXPECT_EQ(actual.bitsUsed, expected.bitsUsed);
    EXPECT_EQ(actual.numSamples, expected.numSamples) << "samples measured";
    for (size_t slot = 0; slot < AnalysisResult::numValues; ++slot)
    {
        EXPECT_EQ(actual.combinedValues[slot], expected.combinedValues[slot]) << "combined value " << slot;
        for (size_t c = 0; c < 2; ++c)
            EXPECT_EQ(actual.channelValues[c][slot], expected.channelValues[c][slot])
                << "channel " << c << " value " << slot;
    }
}
