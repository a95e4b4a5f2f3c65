#pragma once
// The renderer's exit status, one per kind of failure, so scripts can tell a typo from a bad file
// from a plug-in that refused to run.

namespace tovin::render {

enum class ExitCode : int {
    done = 0,
    usage = 1,
    audioFile = 2,
    plugin = 3,
    interrupted = 130, // what shells report for a program stopped by Ctrl-C
};

} // namespace tovin::render
