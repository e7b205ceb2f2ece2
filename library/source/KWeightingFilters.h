// The two K-weighting stages (shelf, then high-pass) for up to two channels.
//
// The arithmetic is exactly that of juce::dsp::IIR::Filter (transposed direct form II in single
// precision, state snapped to zero at the end of each block), but both stages and both channels
// run in one pass: four independent recursions the processor can overlap, where filtering one
// channel and one stage at a time waits on every sample's result.
#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>

namespace DSP
{
struct KWeightingFilters
{
    struct Stage
    {
        float b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;

        explicit Stage(const juce::dsp::IIR::Coefficients<float>& c = {})
        {
            const auto* raw = c.getRawCoefficients();
            b0 = raw[0], b1 = raw[1], b2 = raw[2], a1 = raw[3], a2 = raw[4];
        }
    };

    // One channel's state: the shelf's two values, then the high-pass's.
    using State = std::array<float, 4>;

    Stage shelf, highPass;
    std::array<State, 2> states {};
    int numChannels = 0;

    void prepare(const juce::dsp::IIR::Coefficients<float>& shelfCoefficients,
                 const juce::dsp::IIR::Coefficients<float>& highPassCoefficients, int channels)
    {
        shelf = Stage(shelfCoefficients);
        highPass = Stage(highPassCoefficients);
        numChannels = juce::jlimit(0, 2, channels);
        reset();
    }

    void reset() { states = {}; }

    // Filters in place; channels beyond two are left as they are.
    void process(float* const* channels, int numChannelsToProcess, int numSamples)
    {
        const int n = std::min(numChannelsToProcess, numChannels);
        if (n == 2)
            processPair(channels[0], channels[1], numSamples);
        else if (n == 1)
            processOne(channels[0], states[0], numSamples);
        for (auto& state : states)
            for (auto& value : state)
                juce::dsp::util::snapToZero(value);
    }

private:
    static float tick(const Stage& s, float input, float& lv1, float& lv2)
    {
        const float output = (input * s.b0) + lv1;
        lv1 = (input * s.b1) - (output * s.a1) + lv2;
        lv2 = (input * s.b2) - (output * s.a2);
        return output;
    }

    void processOne(float* x, State& state, int numSamples)
    {
        auto s = state;
        for (int i = 0; i < numSamples; ++i)
            x[i] = tick(highPass, tick(shelf, x[i], s[0], s[1]), s[2], s[3]);
        state = s;
    }

    void processPair(float* left, float* right, int numSamples)
    {
        auto l = states[0], r = states[1];
        for (int i = 0; i < numSamples; ++i)
        {
            left[i] = tick(highPass, tick(shelf, left[i], l[0], l[1]), l[2], l[3]);
            right[i] = tick(highPass, tick(shelf, right[i], r[0], r[1]), r[2], r[3]);
        }
        states[0] = l, states[1] = r;
    }
};
} // namespace DSP
