#pragma once
// The picture of a render a user looks at instead of numbers: the input's and the output's
// spectrograms, the difference between them in dB (what the effect removed, or added), each over
// time and log frequency with a dB colour scale, and the long-term spectra before and after.
// Drawn with cairo into a PNG file; one pixel column and row per grid cell, so the comparison is
// measured at the panels' size.

#include "tools/render/RenderComparison.h"

#include <string>

namespace tovin::render {

struct ReportCaption {
    std::string inputName;
    std::string pluginName;
    std::string settingsText; // e.g. "Varnel Auto"
    double latencyMs = 0.0;
};

struct ReportLayout {
    struct Rect {
        int x, y, width, height;
    };

    static constexpr int width = 1280;
    static constexpr int height = 1240;
    static constexpr int panelWidth = 1060;
    static constexpr int panelHeight = 240;
    static constexpr int panelLeft = 90;
    static constexpr Rect input{panelLeft, 96, panelWidth, panelHeight};
    static constexpr Rect output{panelLeft, 96 + 280, panelWidth, panelHeight};
    static constexpr Rect difference{panelLeft, 96 + 560, panelWidth, panelHeight};
    static constexpr Rect spectra{panelLeft, 96 + 850, panelWidth, 230};

    // The span of the colour scales: the spectrograms show this many dB below their loudest cell;
    // the difference runs from this much added to this much removed.
    static constexpr double spectrogramRangeDb = 90.0;
    static constexpr double mostAddedDb = 6.0;
    static constexpr double mostRemovedDb = 12.0;
};

// Writes the picture; false with a message when the file cannot be written. The comparison's grids
// must be ReportLayout::panelWidth x panelHeight.
bool writeRenderReport(const std::string& path, const RenderComparison& comparison, const ReportCaption& caption,
                       std::string& error);

} // namespace tovin::render
