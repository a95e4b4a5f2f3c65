#pragma once
// The picture of a render a user looks at instead of numbers: the input's and the output's
// spectrograms, the difference between them in dB (what the effect removed, or added), each over
// time and log frequency with a dB colour scale, a lane with the level removed over time, and the
// long-term spectra before and after with their difference.
// Drawn with cairo into a PNG file; one pixel column and row per grid cell, so the comparison is
// measured at the panels' size.

#include "tools/render/RenderComparison.h"

#include <string>
#include <vector>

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
    static constexpr int height = 1420;
    static constexpr int panelWidth = 1060;
    static constexpr int panelHeight = 240;
    static constexpr int panelLeft = 90;
    static constexpr Rect input{panelLeft, 96, panelWidth, panelHeight};
    static constexpr Rect output{panelLeft, 96 + 280, panelWidth, panelHeight};
    static constexpr Rect difference{panelLeft, 96 + 560, panelWidth, panelHeight};
    static constexpr Rect removedLevel{panelLeft, 96 + 840, panelWidth, 130};
    static constexpr Rect spectra{panelLeft, 96 + 1030, panelWidth, 230};

    // The spectrograms show this many dB below their loudest cell.
    static constexpr double spectrogramRangeDb = 90.0;
};

// The span of the difference panel's colour scale, from the most added to the most removed, in
// steps of 3 dB. Read from the cells loud enough in the input to say what changed, leaving out the
// few most extreme (a cell where the short-time spectrum has a notch swings widely), so the scale
// follows the render instead of clipping a deep cut or stretching a small one.
struct DifferenceScale {
    double mostAddedDb = 3.0;
    double mostRemovedDb = 6.0;

    static DifferenceScale of(const RenderComparison& comparison, double quietDb);
};

// The level removed in each time column of the grids: the whole band's level in the input minus
// that in the output (columns too quiet in the input are NaN), and the deepest cut of any cell.
struct RemovedLevels {
    std::vector<double> wholeBandDb;
    std::vector<double> deepestCellDb;
    double largestChangeDb = 0.0; // of any cell loud enough, either way

    // No cell moved by as much as 0.01 dB either way: what an output equal to its input within
    // about -60 dB reads as.
    bool nothingRemoved() const noexcept { return largestChangeDb < 0.01; }

    static RemovedLevels of(const RenderComparison& comparison, double quietDb);
};

// Writes the picture; false with a message when the file cannot be written. The comparison's grids
// must be ReportLayout::panelWidth x panelHeight.
bool writeRenderReport(const std::string& path, const RenderComparison& comparison, const ReportCaption& caption,
                       std::string& error);

} // namespace tovin::render
