// The loudness figures of an album as a whole: integrated loudness and loudness range from the
// gating blocks of all its files pooled (not a mean of the files' values), and its highest true
// peak and sample peak.
#pragma once

#include "analysis/AnalysisResult.h"

#include <vector>

struct AlbumFigures
{
    float integratedLoudness = -128.0f; // LUFS; the loudness floor when no block passes the gates
    float loudnessRange = 0.0f;         // LU
    float truePeakLevel = -100.0f;      // dBTP
    float samplePeakLevel = -100.0f;    // dBFS

    // The figures of the given results, pooled in their order.
    static AlbumFigures measure(const std::vector<const AnalysisResult*>& results);
};
