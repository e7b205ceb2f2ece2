/*
 * Measures an album by concatenating the momentary and short-term gating-block powers of all
 * results in their given order and running the loudness library's gated measurements on the pooled
 * blocks, then taking the highest true peak and sample peak across results. With no results, the
 * defaults of AlbumFigures remain.
 */
#include "analysis/AlbumFigures.h"

#include "AMX2Lib.h"

#include <algorithm>

AlbumFigures AlbumFigures::measure(const std::vector<const AnalysisResult*>& results)
{
    AlbumFigures figures;
    size_t numMomentary = 0, numShortTerm = 0;
    for (const auto* r : results)
    {
        numMomentary += r->series().momentaryPowers.size();
        numShortTerm += r->series().shortTermPowers.size();
    }

    std::vector<double> pooled;
    // One reservation of the larger total lets the same buffer hold both pools without growing.
    pooled.reserve(std::max(numMomentary, numShortTerm));
    for (const auto* r : results)
        pooled.insert(pooled.end(), r->series().momentaryPowers.begin(), r->series().momentaryPowers.end());
    figures.integratedLoudness = DSP::LUFSProcessor::integratedLoudnessOfBlocks(pooled);

    pooled.clear();
    for (const auto* r : results)
        pooled.insert(pooled.end(), r->series().shortTermPowers.begin(), r->series().shortTermPowers.end());
    figures.loudnessRange = DSP::LUFSProcessor::loudnessRangeOfBlocks(pooled).getLength();

    // The first result replaces the -100 defaults outright, so an album peak lower than -100, or
    // minus infinity for one silent file, is kept as measured.
    bool first = true;
    for (const auto* r : results)
    {
        const auto truePeak = r->combinedValues[MeasurementType::truePeakLevel];
        const auto samplePeak = r->combinedValues[MeasurementType::samplePeakLevel];
        // A silent file's sample peak is minus infinity: any other file's is higher.
        figures.truePeakLevel = first ? truePeak : std::max(figures.truePeakLevel, truePeak);
        figures.samplePeakLevel = first ? samplePeak : std::max(figures.samplePeakLevel, samplePeak);
        first = false;
    }
    return figures;
}
