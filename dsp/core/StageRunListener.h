#pragma once
// Observer of the runs ProcessingCore hands to its stage: one call per run of constant automatic
// amount and intensity, on the processing thread, right after the stage has processed it. Meant for
// tests and diagnostics; the core works the same with or without one.

namespace tovin {

class StageRunListener {
public:
    // offset: first sample of the run within the current process() call.
    virtual void stageRun(int offset, int count, double autoAmount, double intensity) noexcept = 0;

protected:
    ~StageRunListener() = default;
};

} // namespace tovin
