// The two K-weighting stages (shelf, then high-pass) for up to two channels.
//
// The arithmetic is exactly that of juce::dsp::IIR::Filter (transposed direct form II in single
// precision, state snapped to zero at the end of each block), one sample at a time, so that the
// loudness meter can weight a sample in the same pass that moves its windows on.
#pragma once

#include "AMX2Lib.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cmath>

namespace DSP
{
struct KWeightingFilters
{
    // One biquad with a0 = 1.
    struct Stage
    {
        float b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;

        Stage() = default;
        Stage(float b0_, float b1_, float b2_, float a1_, float a2_) : b0(b0_), b1(b1_), b2(b2_), a1(a1_), a2(a2_) {}
        explicit Stage(const juce::dsp::IIR::Coefficients<float>& c)
        {
            const auto* raw = c.getRawCoefficients();
            b0 = raw[0], b1 = raw[1], b2 = raw[2], a1 = raw[3], a2 = raw[4];
        }
    };

    struct Design
    {
        Stage shelf, highPass;
    };

    // BS.1770's analog prototype: a high shelf, then a second-order high-pass.
    static constexpr double shelfFrequency = 1681.974450955533;
    static constexpr double shelfGain_dB = 3.999843853973347;
    static constexpr double shelfQ = 0.7071752369554196;
    static constexpr double highPassFrequency = 38.13547087602444;
    static constexpr double highPassQ = 0.5003270373238773;

    // At the rates BS.1770 tabulates, its coefficients, with the high-pass numerator its exact
    // 1, -2, 1 (scaled down to unit gain at Nyquist, as the table rounds it, every programme would
    // read 0.043 dB low). At any other rate the prototype through the bilinear transform,
    // prewarped at each stage's frequency. Where it is not defined both stages stay silent.
    static Design designFor(double sampleRate)
    {
        struct Tabulated
        {
            double sampleRate;
            float b0, b1, b2, a1, a2, highPassA1, highPassA2;
        };
        static constexpr Tabulated table[] = {
            { 44100.0, 1.53088343f, -2.65092063f, 1.16898882f, -1.66358519f, 0.712536871f, -1.98916972f, 0.989199042f },
            { 48000.0, 1.53516614f, -2.69164467f, 1.1983099f, -1.6905942f, 0.73242557f, -1.99004745f, 0.99007225f },
            { 88200.0, 1.55755138f, -2.90562057f, 1.36129475f, -1.83088219f, 0.844107807f, -1.99457753f, 0.994584858f },
            { 96000.0, 1.55974972f, -2.92673969f, 1.37822676f, -1.84457457f, 0.855811238f, -1.99501753f, 0.995023787f },
            { 176400.0, 1.5711478f, -3.0365684f, 1.46886384f, -1.91530967f, 0.918753028f, -1.99728692f, 0.997288764f },
            { 192000.0, 1.57225931f, -3.0473094f, 1.47796631f, -1.92218411f, 0.925100386f, -1.99750721f, 0.997508764f },
            { 352800.0, 1.57800341f, -3.10290289f, 1.52577829f, -1.95763719f, 0.958516061f, -1.99864304f,
              0.998643458f },
            { 384000.0, 1.57856202f, -3.1083169f, 1.53049803f, -1.96107829f, 0.961821377f, -1.99875319f, 0.998753607f },
        };
        for (const auto& t : table)
            if (t.sampleRate == sampleRate)
                return { { t.b0, t.b1, t.b2, t.a1, t.a2 }, { 1.0f, -2.0f, 1.0f, t.highPassA1, t.highPassA2 } };

        if (!LUFSProcessor::measuresAtSampleRate(sampleRate))
            return {};

        const double pi = juce::MathConstants<double>::pi;
        double k = std::tan(pi * shelfFrequency / sampleRate);
        const double vh = std::pow(10.0, shelfGain_dB / 20.0);
        const double vb = std::pow(vh, 0.4996667741545416);
        double a0 = 1.0 + k / shelfQ + k * k;
        const Stage shelf { (float) ((vh + vb * k / shelfQ + k * k) / a0), (float) (2.0 * (k * k - vh) / a0),
                            (float) ((vh - vb * k / shelfQ + k * k) / a0), (float) (2.0 * (k * k - 1.0) / a0),
                            (float) ((1.0 - k / shelfQ + k * k) / a0) };

        k = std::tan(pi * highPassFrequency / sampleRate);
        a0 = 1.0 + k / highPassQ + k * k;
        const Stage highPass { 1.0f, -2.0f, 1.0f, (float) (2.0 * (k * k - 1.0) / a0),
                               (float) ((1.0 - k / highPassQ + k * k) / a0) };
        return { shelf, highPass };
    }

    // One channel's state: the shelf's two values, then the high-pass's.
    using State = std::array<float, 4>;

    Stage shelf, highPass;
    std::array<State, 2> states {};
    int numChannels = 0;

    void prepare(const Design& design, int channels)
    {
        shelf = design.shelf;
        highPass = design.highPass;
        numChannels = juce::jlimit(0, 2, channels);
        reset();
    }

    void prepare(const juce::dsp::IIR::Coefficients<float>& shelfCoefficients,
                 const juce::dsp::IIR::Coefficients<float>& highPassCoefficients, int channels)
    {
        prepare(Design { Stage(shelfCoefficients), Stage(highPassCoefficients) }, channels);
    }

    void reset() { states = {}; }

    // One sample through both stages of one channel.
    float process(State& state, float input) const
    {
        return tick(highPass, tick(shelf, input, state[0], state[1]), state[2], state[3]);
    }

    // As JUCE's filters do at the end of every block.
    void snapStatesToZero()
    {
        for (auto& state : states)
            for (auto& value : state)
                juce::dsp::util::snapToZero(value);
    }

    // Filters in place; channels beyond two are left as they are.
    void process(float* const* channels, int numChannelsToProcess, int numSamples)
    {
        const int n = std::min(numChannelsToProcess, numChannels);
        for (int c = 0; c < n; ++c)
        {
            auto state = states[(size_t) c];
            float* x = channels[c];
            for (int i = 0; i < numSamples; ++i)
                x[i] = process(state, x[i]);
            states[(size_t) c] = state;
        }
        snapStatesToZero();
    }

private:
    static float tick(const Stage& s, float input, float& lv1, float& lv2)
    {
        const float output = (input * s.b0) + lv1;
        lv1 = (input * s.b1) - (output * s.a1) + lv2;
        lv2 = (input * s.b2) - (output * s.a2);
        return output;
    }
};
} // namespace DSP
