#pragma once
// A batch's renders on several threads at once, each on its own thread with its own plug-in
// instance, handed back to the calling thread in input order as they finish: the summary lines
// read as they would from one render after the other, however the work interleaves. The calling
// thread also draws the progress, from what each render reports it has done.
//
// Renders are started in input order, so after an interruption the ones started are the first
// ones; those are waited for (they stop at their next block) and returned, the rest never begin.

#include "tools/render/InterruptFlag.h"
#include "tools/render/RenderSummary.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <vector>

namespace tovin::render {

struct RenderJobs {
    // Renders file `index`, storing the seconds of audio it has done as it goes. Runs on a worker.
    using Work = std::function<FileResult(std::size_t index, std::atomic<double>& secondsDone)>;
    // Called on the calling thread for each finished file, in input order.
    using Finished = std::function<void(std::size_t index, const FileResult& result)>;
    // Called on the calling thread about every 50 ms with the seconds done over all files.
    using Progress = std::function<void(double secondsDone)>;

    // The results of the files that were started, in input order.
    static std::vector<FileResult> run(std::size_t count, int jobs, const Work& work, const Finished& finished,
                                       const Progress& progress, const InterruptFlag* interrupted);

    // The cores this process may run on (what taskset allows), at least 1.
    static int availableCores() noexcept;
};

} // namespace tovin::render
