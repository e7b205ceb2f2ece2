/*
 * Tracks, per channel, which bit positions any integer sample has set, and derives from that how
 * many bits of the word are in use. resetAndPrepare sizes the masks and must come before process,
 * which ORs every sample of each channel into its mask.
 */
#include "AMX2Lib.h"

#include <algorithm>

namespace DSP
{

BitsUsed::BitsUsed() = default;
BitsUsed::BitsUsed(const BitsUsed&) = default;
BitsUsed::~BitsUsed() = default;
BitsUsed& BitsUsed::operator=(const BitsUsed&) = default;

int BitsUsed::getNumBitsUsed() const
{
    int most = 0;
    for (int c = 0; c < (int) channelMasks.size(); ++c)
        most = std::max(most, getNumBitsUsed(c));
    return most;
}

// Scans upward from bit 0, so the lowest set bit decides: with a wordLength of 24 and bit 8 the
// lowest set, the result is 16. An all-zero mask gives 0.
int BitsUsed::getNumBitsUsed(int channel) const
{
    const auto mask = (unsigned int) channelMasks[(size_t) channel];
    for (int bit = 0; bit < wordLength; ++bit)
        if ((mask >> bit) & 1u)
            return wordLength - bit;
    return 0;
}

void BitsUsed::process(int** data, int numSamples)
{
    for (size_t c = 0; c < channelMasks.size(); ++c)
    {
        int mask = channelMasks[c];
        for (int j = 0; j < numSamples; ++j)
            mask |= data[c][j];
        channelMasks[c] = mask;
    }
}

void BitsUsed::resetAndPrepare(int numChannels)
{
    channelMasks.assign((size_t) std::max(numChannels, 0), 0);
    channelMasks.shrink_to_fit();
}

// Emit the static constant in the library too, so that the class is exported whole.
[[maybe_unused]] __attribute__((used)) static const int* const keepWordLength = &BitsUsed::wordLength;

} // namespace DSP
