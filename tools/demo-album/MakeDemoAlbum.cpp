// Writes a small synthetic album to try the program on (tools/run.sh analyses it when given no
// path), and with --bench-hour the hour of audio that bench/cli-speed.sh times. This is demo
// material, not test fixtures: the tracks only need dynamics as different as real masters
// (limited, dynamic, quiet, transient, spoken) in every format and layout the program reads.
// Tests build their own signals with known values. Every run writes the same samples.
//   make-demo-album OUTPUT_FOLDER
//   make-demo-album --bench-hour OUTPUT_FOLDER
#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <iostream>
#include <memory>
#include <vector>

namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;
// The level below which a voice stops computing and yields 0; 1e-5 is −100 dB.
constexpr float silence = 1.0e-5f;

double midiToHz(int note)
{
    // Equal temperament from note 69 at 440 Hz; for example, note 33 gives 440 × 2^−3, which is 55
    // Hz.
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

// Per-sample factor of an exponential decay by 60 dB over the given time.
float decayOver(double seconds, double sampleRate)
{
    // The level reaches 0.001 after seconds × sampleRate samples; for example, 0.35 s at 44100 Hz
    // is 15435 samples, giving exp(−6.9078 / 15435), about 0.99955 per sample.
    return (float) std::exp(std::log(0.001) / (seconds * sampleRate));
}

// A sine from a rotating unit phasor: no trigonometry per sample, and a frequency change keeps
// the waveform continuous.
struct Phasor
{
    // re and im hold the current cosine and sine; cosStep and sinStep are the rotation per sample,
    // and with their defaults the phasor stands still until setFrequency.
    double re = 1.0, im = 0.0, cosStep = 1.0, sinStep = 0.0;

    // Changes only the step, not re and im, so the phase carries on from where it was.
    void setFrequency(double hz, double sampleRate)
    {
        cosStep = std::cos(twoPi * hz / sampleRate);
        sinStep = std::sin(twoPi * hz / sampleRate);
    }
    void restart()
    {
        re = 1.0;
        im = 0.0;
    }
    void advance()
    {
        // Multiplies by cosStep + i·sinStep; next is held back so the new im is computed from the
        // old re.
        const double next = re * cosStep - im * sinStep;
        im = re * sinStep + im * cosStep;
        re = next;
    }
};

// A struck string: four harmonics, derived from one sine and cosine, under an exponential decay.
struct Note
{
    Phasor phasor;
    float level = 0.0f, decay = 0.0f, pan = 0.5f;

    void strike(double hz, float velocity, double decaySeconds, float panPosition, double sampleRate)
    {
        phasor.setFrequency(hz, sampleRate);
        phasor.restart();
        level = velocity;
        decay = decayOver(decaySeconds, sampleRate);
        pan = panPosition;
    }

    float next()
    {
        // Once decayed, the phasor stops advancing too; a later strike restarts it, so the frozen
        // phase never matters.
        if (level < silence)
            return 0.0f;
        const auto s = (float) phasor.im, c = (float) phasor.re;
        // From sine and cosine alone: s2 and c2 are sin 2θ and cos 2θ, s3 is sin 3θ as 3s − 4s³,
        // and s4 is sin 4θ as 2·s2·c2.
        const float s2 = 2.0f * s * c, c2 = 1.0f - 2.0f * s * s;
        const float s3 = s * (3.0f - 4.0f * s * s), s4 = 2.0f * s2 * c2;
        // The harmonic weights 1, 0.5, 0.3 and 0.15 add up to 1.95, so times 0.4 the output stays
        // within 0.78 × level.
        const float out = level * 0.4f * (s + 0.5f * s2 + 0.3f * s3 + 0.15f * s4);
        phasor.advance();
        level *= decay;
        return out;
    }
};

// Kick, snare and hi-hat with sharp attacks: the transients that set a mix's peaks.
class Kit
{
public:
    Kit(double sampleRate, juce::int64 seed)
        : fs(sampleRate), random(seed), kickDecay(decayOver(0.35, fs)), sweepDecay(decayOver(0.12, fs)),
          snareDecay(decayOver(0.25, fs)), hatDecay(decayOver(0.06, fs))
    {
    }

    // kickSweep starting at 1 sets the pitch at 45 + 110, or 155 Hz, falling toward 45 Hz as
    // sweepDecay shrinks the sweep.
    void kick(float velocity)
    {
        kickLevel = velocity;
        kickSweep = 1.0f;
        kickPhase = 0.0;
    }
    void snare(float velocity)
    {
        snareLevel = velocity;
        snarePhase = 0.0;
    }
    void hat(float velocity) { hatLevel = velocity; }

    void next(float& left, float& right)
    {
        float k = 0.0f, s = 0.0f, h = 0.0f;
        if (kickLevel > silence)
        {
            k = kickLevel * (float) std::sin(kickPhase);
            kickPhase += twoPi * (45.0 + 110.0 * kickSweep) / fs;
            kickLevel *= kickDecay;
            kickSweep *= sweepDecay;
        }
        if (snareLevel > silence)
        {
            s = snareLevel * (0.7f * noise() + 0.3f * (float) std::sin(snarePhase));
            snarePhase += twoPi * 185.0 / fs;
            snareLevel *= snareDecay;
        }
        if (hatLevel > silence)
        {
            const float n = noise();
            // The difference of successive noise values removes the low frequencies and leaves a
            // hiss.
            h = hatLevel * 0.5f * (n - lastHatNoise);
            lastHatNoise = n;
            hatLevel *= hatDecay;
        }
        // Snare leans left and hi-hat right; 0.85 scales the whole kit.
        left = 0.85f * (k + 0.8f * s + 0.5f * h);
        right = 0.85f * (k + 0.6f * s + 0.9f * h);
    }

private:
    float noise() { return 2.0f * random.nextFloat() - 1.0f; }

    double fs;
    juce::Random random;
    float kickDecay, sweepDecay, snareDecay, hatDecay;
    float kickLevel = 0.0f, kickSweep = 0.0f, snareLevel = 0.0f, hatLevel = 0.0f, lastHatNoise = 0.0f;
    double kickPhase = 0.0, snarePhase = 0.0;
};

// Synthesises a track block by block; the state carries over, so blocks join seamlessly.
class Signal
{
public:
    virtual ~Signal() = default;
    virtual void render(juce::AudioBuffer<float>& block, int numSamples) = 0;
};

struct BandStyle
{
    juce::int64 seed;
    double bpm;
    float tonal; // level of bass and chords against the drums (0: drums alone)
    float drive; // 0: untouched; larger values push the mix into a clipper, as loud masters do
};

// Drums, bass and chords on a sixteenth-note grid, four chords round and round.
class Band final : public Signal
{
public:
    // Members are initialised in declaration order, and this list relies on style coming before
    // random and on random coming before key. A sixteenth lasts 15 / bpm seconds: at 128 bpm and
    // 44100 Hz that is about 5167.97 samples. key is a note from 33 to 44, drawn from the seed.
    Band(double sampleRate, BandStyle bandStyle)
        : fs(sampleRate), style(bandStyle), random(style.seed), kit(fs, style.seed + 1),
          samplesPerStep(fs * 15.0 / style.bpm), key(33 + random.nextInt(12))
    {
    }

    void render(juce::AudioBuffer<float>& block, int numSamples) override
    {
        auto* left = block.getWritePointer(0);
        auto* right = block.getWritePointer(1);
        for (int i = 0; i < numSamples; ++i, ++position)
        {
            // The fractional step length accumulates in a double, so the tempo does not drift from
            // rounding each step.
            if ((double) position >= nextStepAt)
            {
                playStep(step++);
                nextStepAt += samplesPerStep;
            }
            float l, r;
            kit.next(l, r);
            const float b = bass.next();
            l += style.tonal * b;
            r += style.tonal * b;
            for (auto& note : chord)
            {
                const float c = style.tonal * note.next();
                l += c * (1.0f - note.pan);
                r += c * note.pan;
            }
            if (style.drive > 0.0f)
            {
                // tanh soft-clips the mix to within ±0.98; for example, with drive 4 a sum of 0.5
                // becomes 0.98 × tanh 2, about 0.945.
                l = ceiling * std::tanh(style.drive * l);
                r = ceiling * std::tanh(style.drive * r);
            }
            left[i] = l;
            right[i] = r;
        }
    }

private:
    void playStep(int index)
    {
        // index counts sixteenths: 16 to a bar, and the chord changes each bar, cycling through
        // four.
        const int sixteenth = index % 16;
        const bool fill = index % 64 >= 60; // the last beat of every fourth bar
        // A kick on every beat, and sometimes an extra one on the eleventh sixteenth.
        if (sixteenth % 4 == 0 || (sixteenth == 10 && random.nextBool()))
            kit.kick(0.55f + 0.1f * random.nextFloat());
        // Snare on beats two and four, sixteenths 4 and 12, plus random hits during a fill.
        if (sixteenth % 8 == 4 || (fill && random.nextBool()))
            kit.snare(0.3f + 0.1f * random.nextFloat());
        kit.hat(sixteenth % 2 == 0 ? 0.14f : 0.07f);

        // Semitone offsets from key: the bass plays the first degree on each beat, and the three
        // chord voices sound two octaves above the key.
        static constexpr int progression[4][3] = { { 0, 3, 7 }, { 8, 12, 15 }, { 3, 7, 10 }, { 10, 14, 17 } };
        const auto& degrees = progression[(index / 16) % 4];
        if (sixteenth % 4 == 0)
            bass.strike(midiToHz(key + degrees[0]), 0.5f, 0.5, 0.5f, fs);
        if (sixteenth == 0 || sixteenth == 6 || sixteenth == 10)
            for (size_t v = 0; v < chord.size(); ++v)
                chord[v].strike(midiToHz(key + 24 + degrees[v]), 0.2f, 1.5, 0.25f + 0.25f * (float) v, fs);
    }

    static constexpr float ceiling = 0.98f;
    double fs;
    BandStyle style;
    juce::Random random;
    Kit kit;
    double samplesPerStep, nextStepAt = 0.0;
    int key, step = 0;
    juce::int64 position = 0;
    Note bass;
    std::array<Note, 3> chord;
};

// Notes struck at uneven times, swelling from pianissimo to forte and back: wide dynamics.
class Piano final : public Signal
{
public:
    // Fixed seed 2, so every run writes the same notes.
    explicit Piano(double sampleRate) : fs(sampleRate), random(2) {}

    void render(juce::AudioBuffer<float>& block, int numSamples) override
    {
        auto* left = block.getWritePointer(0);
        auto* right = block.getWritePointer(1);
        for (int i = 0; i < numSamples; ++i, ++position)
        {
            // nextOnset starts at 0, so the first note is struck on the first sample.
            if (position == nextOnset)
                strikeNext();
            float l = 0.0f, r = 0.0f;
            for (auto& note : notes)
            {
                const float s = note.next();
                l += s * (1.0f - note.pan);
                r += s * note.pan;
            }
            left[i] = l;
            right[i] = r;
        }
    }

private:
    void strikeNext()
    {
        static constexpr int pentatonic[5] = { 0, 2, 4, 7, 9 };
        // A raised cosine with a 16-second period: 0 at 0 s, 1 at 8 s, 0 again at 16 s.
        const auto swell = (float) (0.5 - 0.5 * std::cos(twoPi * (double) position / (16.0 * fs)));
        // One onset in four is a three-note chord; each added voice steps two degrees further up.
        const int voices = random.nextInt(4) == 0 ? 3 : 1;
        for (int v = 0; v < voices; ++v)
        {
            // degree wanders within 0 through 14 over a pentatonic scale from note 48; for
            // example, degree 7 is 48 + 12 + 4, note 64.
            degree = juce::jlimit(0, 14, degree + random.nextInt(5) - 2 + (v > 0 ? 2 : 0));
            // Velocity runs from 0.02 at the quietest to 0.92 at the peak of the swell, then is
            // scaled by a random 0.7 to 1.0.
            const float velocity = (0.02f + 0.9f * swell * swell) * (0.7f + 0.3f * random.nextFloat());
            // The quietest of the eight voices is reused, so a new note cuts off the one that is
            // nearly faded.
            auto& quietest = *std::min_element(notes.begin(), notes.end(),
                                               [](const Note& a, const Note& b) { return a.level < b.level; });
            quietest.strike(midiToHz(48 + 12 * (degree / 5) + pentatonic[degree % 5]), velocity,
                            1.0 + 2.0 * random.nextFloat(), 0.2f + 0.04f * (float) degree, fs);
        }
        // Gaps of 0.18 to 0.78 s, three times longer while the swell is below 0.1.
        const double gap = (0.18 + 0.6 * random.nextDouble()) * (swell < 0.1f ? 3.0 : 1.0);
        nextOnset = position + (juce::int64)(gap * fs);
    }

    double fs;
    juce::Random random;
    std::array<Note, 8> notes;
    int degree = 7;
    juce::int64 position = 0, nextOnset = 0;
};

// Slowly beating, detuned sine chords far below full scale, with a little air: quiet and
// nearly without dynamics.
class Pad final : public Signal
{
public:
    // Fades last 4 s and chords 10 s; airSmoothing is a one-pole low-pass coefficient for a cutoff
    // near 1500 Hz.
    Pad(double sampleRate, juce::int64 totalSamples)
        : fs(sampleRate), total(totalSamples), random(3), fadeLength((juce::int64)(4.0 * fs)),
          chordLength((juce::int64)(10.0 * fs)), airSmoothing((float) (1.0 - std::exp(-twoPi * 1500.0 / fs)))
    {
        tremolo.setFrequency(0.07, fs);
    }

    void render(juce::AudioBuffer<float>& block, int numSamples) override
    {
        auto* left = block.getWritePointer(0);
        auto* right = block.getWritePointer(1);
        for (int i = 0; i < numSamples; ++i, ++position)
        {
            // True at sample 0, so the tones get their frequencies before they are first read.
            if (position % chordLength == 0)
                changeChord();
            float l = 0.0f, r = 0.0f;
            // Left takes the three chord tones, right the same notes raised by 0.3 %, so the
            // channels beat; note 50 is about 146.8 Hz, which gives a beat near 0.44 Hz.
            for (size_t t = 0; t < 3; ++t)
            {
                l += (float) tones[t].im;
                r += (float) tones[t + 3].im;
            }
            for (auto& tone : tones)
                tone.advance();
            tremolo.advance();
            air += airSmoothing * (2.0f * random.nextFloat() - 1.0f - air);

            // Fades in and out using the distance to the nearer end, which is why the total length
            // is needed; for example, 2 s into a 60-second track gives 0.5.
            const auto fade = juce::jmin(1.0f, (float) juce::jmin(position, total - position) / (float) fadeLength);
            // Tremolo moves the gain between 0.75 and 1 of 0.025, keeping the level low and nearly
            // steady.
            const auto gain = 0.025f * fade * (0.75f + 0.25f * (float) tremolo.im);
            left[i] = gain * l + 0.01f * fade * air;
            right[i] = gain * r + 0.01f * fade * air;
        }
    }

private:
    void changeChord()
    {
        static constexpr int chords[4][3] = { { 50, 57, 64 }, { 46, 53, 62 }, { 48, 55, 64 }, { 45, 52, 60 } };
        const auto& notes = chords[(position / chordLength) % 4];
        for (size_t t = 0; t < 3; ++t)
        {
            tones[t].setFrequency(midiToHz(notes[t]), fs);
            tones[t + 3].setFrequency(midiToHz(notes[t]) * 1.003, fs);
        }
    }

    double fs;
    juce::int64 total;
    juce::Random random;
    juce::int64 fadeLength, chordLength, position = 0;
    float airSmoothing, air = 0.0f;
    std::array<Phasor, 6> tones;
    Phasor tremolo;
};

// A voice-like buzz through two vowel formants, in syllables, words and pauses: the level keeps
// falling to silence, as speech does.
class Speech final : public Signal
{
public:
    // The envelope follows with a time constant of about 15 ms; pitchFall lowers the pitch by a
    // factor of 0.75 every 3 s, with a floor of 90 Hz.
    explicit Speech(double sampleRate)
        : fs(sampleRate), random(4), envelopeSmoothing((float) (1.0 - std::exp(-1.0 / (0.015 * fs)))),
          burstDecay(decayOver(0.05, fs)), pitchFall((float) std::pow(0.75, 1.0 / (3.0 * fs)))
    {
    }

    void render(juce::AudioBuffer<float>& block, int numSamples) override
    {
        auto* out = block.getWritePointer(0);
        for (int i = 0; i < numSamples; ++i)
        {
            // samplesLeft starts at 0, so the first sample opens a segment.
            if (samplesLeft == 0)
                nextSegment();
            --samplesLeft;

            // A sawtooth from buzzPhase: 1 − 2·phase runs from 1 down to −1 in each cycle.
            buzzPhase += pitch / (float) fs;
            if (buzzPhase >= 1.0f)
                buzzPhase -= 1.0f;
            pitch = juce::jmax(90.0f, pitch * pitchFall);
            // The envelope glides toward 1 in syllables and toward 0 in pauses, so edges do not
            // click.
            envelope += envelopeSmoothing * ((voiced ? 1.0f : 0.0f) - envelope);
            const float buzz = envelope * (1.0f - 2.0f * buzzPhase);

            const float n = 2.0f * random.nextFloat() - 1.0f;
            // Differenced noise, raised to full at some syllable starts and dying away within
            // about 50 ms, as a consonant would.
            const float hiss = burst * 0.5f * (n - lastNoise);
            lastNoise = n;
            burst *= burstDecay;

            out[i] = 0.075f * (firstFormant.process(buzz) + 0.5f * secondFormant.process(buzz)) + 0.06f * hiss;
        }
    }

private:
    // Two-pole resonance: one formant of the voice.
    struct Resonator
    {
        float a1 = 0.0f, a2 = 0.0f, gain = 0.0f, y1 = 0.0f, y2 = 0.0f;

        void tune(double hz, double bandwidth, double sampleRate)
        {
            // The pole radius r follows from the bandwidth, and a gain of 1 − r keeps narrow
            // resonances from growing louder.
            const double r = std::exp(-juce::MathConstants<double>::pi * bandwidth / sampleRate);
            a1 = (float) (2.0 * r * std::cos(twoPi * hz / sampleRate));
            a2 = (float) (-r * r);
            gain = (float) (1.0 - r);
        }
        float process(float x)
        {
            const float y = gain * x + a1 * y1 + a2 * y2;
            y2 = y1;
            y1 = y;
            return y;
        }
    };

    // Voiced syllables alternate with pauses: 30 to 80 ms inside a word, 0.2 to 0.9 s after its
    // last syllable. Each word has 1 to 4 syllables, and words 1, 6, 11 and so on reset the pitch
    // to between 140 and 170 Hz.
    void nextSegment()
    {
        if (voiced)
        {
            voiced = false;
            const double pause =
                syllablesLeft > 0 ? 0.03 + 0.05 * random.nextDouble() : 0.2 + 0.7 * random.nextDouble();
            samplesLeft = (juce::int64)(pause * fs);
            return;
        }
        if (syllablesLeft == 0)
        {
            syllablesLeft = 1 + random.nextInt(4);
            if (++words % 5 == 1)
                pitch = 140.0f + 30.0f * random.nextFloat();
        }
        --syllablesLeft;
        voiced = true;
        // A syllable lasts 0.1 to 0.28 s, with one of five formant pairs.
        samplesLeft = (juce::int64)((0.1 + 0.18 * random.nextDouble()) * fs);

        static constexpr double vowels[5][2] = {
            { 730, 1090 }, { 530, 1840 }, { 270, 2290 }, { 570, 840 }, { 300, 870 }
        };
        const auto& formants = vowels[random.nextInt(5)];
        firstFormant.tune(formants[0], 80.0, fs);
        secondFormant.tune(formants[1], 120.0, fs);
        if (random.nextFloat() < 0.6f)
            burst = 1.0f;
    }

    double fs;
    juce::Random random;
    float envelopeSmoothing, burstDecay, pitchFall;
    Resonator firstFormant, secondFormant;
    bool voiced = false;
    int syllablesLeft = 0, words = 0;
    juce::int64 samplesLeft = 0;
    float pitch = 150.0f, buzzPhase = 0.0f, envelope = 0.0f, burst = 0.0f, lastNoise = 0.0f;
};

struct Track
{
    juce::String fileName; // the extension picks the format
    double sampleRate;
    int bitsPerSample;
    int numChannels;
    double seconds;
    // Receives the sample rate and the total sample count; only Pad uses the count.
    std::function<std::unique_ptr<Signal>(double sampleRate, juce::int64 numSamples)> makeSignal;
};

// Covers WAV, AIFF and FLAC, 44.1, 48 and 96 kHz, 16 and 24 bits, stereo and mono.
std::vector<Track> demoAlbum()
{
    return {
        { "01 Loud Master.wav", 44100.0, 16, 2, 40.0,
          [](double fs, juce::int64) {
              // Chords twice as loud as in the bench tracks, driven hard into the clipper.
              return std::make_unique<Band>(fs, BandStyle { 1, 128.0, 2.0f, 4.0f });
          } },
        { "02 Dynamic Piano.aiff", 44100.0, 24, 2, 50.0,
          [](double fs, juce::int64) { return std::make_unique<Piano>(fs); } },
        { "03 Ambient Pad.flac", 48000.0, 24, 2, 60.0,
          [](double fs, juce::int64 n) { return std::make_unique<Pad>(fs, n); } },
        { "04 Drum Transients.wav", 96000.0, 24, 2, 30.0,
          [](double fs, juce::int64) {
              // tonal 0 and drive 0: drums alone, unclipped, so the transients keep their peaks.
              return std::make_unique<Band>(fs, BandStyle { 3, 96.0, 0.0f, 0.0f });
          } },
        { "05 Spoken Word (mono).flac", 44100.0, 16, 1, 35.0,
          [](double fs, juce::int64) { return std::make_unique<Speech>(fs); } },
    };
}

// Twelve five-minute songs, each in its own key and tempo, mildly compressed.
std::vector<Track> benchHour()
{
    std::vector<Track> tracks;
    for (int i = 1; i <= 12; ++i)
        tracks.push_back(
            { juce::String::formatted("Bench %02d.wav", i), 44100.0, 16, 2, 300.0, [i](double fs, juce::int64) {
                 // Seeds 101 to 112 and tempos from 90 to 156 bpm, so each song differs.
                 return std::make_unique<Band>(fs, BandStyle { 100 + i, 84.0 + 6.0 * i, 1.0f, 1.5f });
             } });
    return tracks;
}

// Returns -1 when the file cannot be opened or read; the reader is given ownership of the stream,
// hence the release.
juce::int64 lengthOnDisk(const juce::File& file, juce::AudioFormat& format)
{
    auto input = file.createInputStream();
    const std::unique_ptr<juce::AudioFormatReader> reader(
        input != nullptr ? format.createReaderFor(input.release(), true) : nullptr);
    return reader != nullptr ? reader->lengthInSamples : -1;
}

// Writes under a hidden name that no audio reader takes for a track, then renames: an
// interrupted run leaves nothing that looks like a finished file.
juce::Result writeTrack(const Track& track, const juce::File& target, const juce::AudioFormatManager& formats)
{
    auto* format = formats.findFormatForFileExtension(target.getFileExtension());
    const auto partial = target.getSiblingFile("." + target.getFileName() + ".partial");
    // deleteFile also succeeds when no file is there, so only a partial file that cannot be
    // removed stops the write.
    if (format == nullptr || !partial.deleteFile())
        return juce::Result::fail("cannot prepare " + partial.getFullPathName());

    auto stream = std::make_unique<juce::FileOutputStream>(partial);
    if (stream->failedToOpen())
        return juce::Result::fail("cannot create " + partial.getFullPathName() + ": "
                                  + stream->getStatus().getErrorMessage());
    // 5 is FLAC's default compression level; the other formats ignore it.
    std::unique_ptr<juce::AudioFormatWriter> writer(format->createWriterFor(
        stream.get(), track.sampleRate, (unsigned int) track.numChannels, track.bitsPerSample, {}, 5));
    if (writer == nullptr)
        return juce::Result::fail("no " + format->getFormatName() + " writer for " + track.fileName);
    stream.release();

    // For example, 40 s at 44100 Hz is 1,764,000 samples.
    const auto total = (juce::int64) std::llround(track.seconds * track.sampleRate);
    const auto signal = track.makeSignal(track.sampleRate, total);
    // Blocks of 8192 frames; the last one is shorter.
    juce::AudioBuffer<float> block(track.numChannels, 8192);
    for (juce::int64 done = 0; done < total;)
    {
        const auto n = (int) juce::jmin((juce::int64) block.getNumSamples(), total - done);
        signal->render(block, n);
        if (!writer->writeFromAudioSampleBuffer(block, 0, n))
        {
            // Closes the file before deleting it.
            writer.reset();
            partial.deleteFile();
            return juce::Result::fail("cannot write " + partial.getFullPathName());
        }
        done += n;
    }
    // Destroying the writer finishes and closes the file, so the length can then be read back.
    writer.reset();

    // The header is completed on closing, unchecked; reading it back catches a failure there.
    if (lengthOnDisk(partial, *format) != total || !partial.moveFileTo(target))
    {
        partial.deleteFile();
        return juce::Result::fail("cannot complete " + target.getFullPathName());
    }
    return juce::Result::ok();
}
} // namespace

int main(int argc, char* argv[])
{
    // Arguments after the program name.
    const juce::StringArray args(argv + 1, argc - 1);
    const bool bench = args.size() == 2 && args[0] == "--bench-hour";
    // Accepted forms: one folder not starting with a dash, or --bench-hour followed by a folder;
    // anything else prints usage and returns 2.
    if (!bench && (args.size() != 1 || args[0].startsWith("-")))
    {
        std::cerr << "Usage: make-demo-album [--bench-hour] OUTPUT_FOLDER\n"
                     "Writes the demo album (or, with --bench-hour, twelve five-minute WAV files) into\n"
                     "OUTPUT_FOLDER; files already there are kept.\n";
        return 2;
    }

    // A relative path is taken from the working directory; an absolute one is used as it stands.
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile(args[args.size() - 1]);
    // createDirectory also succeeds when the folder already exists.
    if (const auto created = folder.createDirectory(); created.failed())
    {
        std::cerr << "make-demo-album: cannot create " << folder.getFullPathName() << ": " << created.getErrorMessage()
                  << "\n";
        return 1;
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    for (const auto& track : bench ? benchHour() : demoAlbum())
    {
        const auto target = folder.getChildFile(track.fileName);
        // Existing files are kept, so a rerun only fills in missing tracks; the first failure
        // stops the run with 1.
        if (target.existsAsFile())
            continue;
        std::cerr << "Writing " << target.getFullPathName() << "\n";
        if (const auto written = writeTrack(track, target, formats); written.failed())
        {
            std::cerr << "make-demo-album: " << written.getErrorMessage() << "\n";
            return 1;
        }
    }
    return 0;
}
