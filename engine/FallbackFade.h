#pragma once
// The threaded engine's blend between the processed signal and the delayed dry one, for a worker
// that is late. Going dry, it fades from the last processed sample heard (held) to the dry signal;
// coming back, from the dry signal, which is what was heard, to the processed one. Each fade
// follows a smoothstep curve over `lengthSamples`, so the output keeps its value and its slope at
// both ends, and a fade to dry always runs to its end before the way back starts: the processed
// signal never takes over from a held sample that has gone stale. Fully dry, the output is the dry
// signal exactly; fully processed, the processed signal exactly.
//
// Cost: a few operations per sample. Audio thread only; real-time safe.

namespace tovin {

class FallbackFade {
public:
    void prepare(int lengthSamples) noexcept {
        length = lengthSamples > 0 ? lengthSamples : 1;
        inverseLength = 1.0 / static_cast<double>(length);
        reset();
    }

    // Fully processed, as after a reset.
    void reset() noexcept {
        phase = length;
        fadingOut = false;
    }

    struct Step {
        double processedShare; // 0: the dry signal only, 1: the processed (or held) sample only
        bool takeProcessed;    // the processed sample, if it arrived, is the one to blend and hold
    };

    // Advances one sample; `arrived`: the processed sample for it is there.
    Step step(bool arrived) noexcept {
        if (!arrived) fadingOut = true;
        if (fadingOut) {
            if (phase > 0) --phase;
            if (phase == 0) fadingOut = false;
            return {share(), false};
        }
        if (phase < length) ++phase;
        return {share(), true};
    }

    bool processed() const noexcept { return phase == length; }

    // The output for one channel, exact at both ends.
    static double blend(double dry, double wet, double processedShare) noexcept {
        if (processedShare == 1.0) return wet;
        if (processedShare == 0.0) return dry;
        return dry + (wet - dry) * processedShare;
    }

private:
    double share() const noexcept {
        if (phase == length) return 1.0;
        if (phase == 0) return 0.0;
        const double t = static_cast<double>(phase) * inverseLength;
        return t * t * (3.0 - 2.0 * t);
    }

    int length = 1;
    double inverseLength = 1.0;
    int phase = 1;
    bool fadingOut = false;
};

} // namespace tovin
