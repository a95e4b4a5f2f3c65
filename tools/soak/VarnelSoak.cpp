// varnel-soak: many instances in real time, as a busy session runs them. One host audio thread
// calls every instance for each 64-sample block, paced by the clock, with the amount automated in
// every block and the bypass switched every second; meanwhile a second thread changes parameters
// through the controller and the main thread loads saved states. With --jitter-ms J each block
// starts up to J ms late (uniformly, seeded), the blocks after it catching up, as a loaded host's
// are. At the end it prints, summed over the instances, how often a worker was late (samples that
// fell back to the dry signal, and how many times), how often one fell so far behind that its work
// was dropped, how often an engine took the host for one feeding blocks unpaced, the largest
// sample-to-sample step of any output against a bound that only a click exceeds, the audio
// thread's slowest block, and what the run cost: context switches per block and instance, and
// processor time per second of audio and instance. Exit status 1 when an output was not finite or
// stepped past the bound, or an engine took this paced host for an unpaced one.
//
//   taskset -c 0,1 build/varnel-soak [--instances 16] [--seconds 60] [--jitter-ms 0] [--rate 48000]

#include "effect/Effect.h"
#include "params/ParameterId.h"
#include "tools/host/ParameterChanges.h"
#include "tools/host/ProcessBuffers.h"
#include "tools/soak/platform/ProcessUsage.h"

#include "public.sdk/source/common/memorystream.h"

#include <algorithm>
#include <charconv>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numbers>
#include <random>
#include <string_view>
#include <thread>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

double sampleRate = 48000.0; // any rate the plug-in supports, set once before the instances start
constexpr int32 blockSize = 64;
constexpr double level = 0.25; // -12 dBFS: room for the reduction and the fades

struct Instance {
    tovin::Effect* effect = nullptr;
    std::unique_ptr<tovin::host::ProcessBuffers<float>> buffers;
    tovin::host::ParameterChanges changes{2, 4};
    std::int64_t offset = 0; // where in the chord's period this instance starts
    float last[2] = {0.0f, 0.0f};
    double largestStep = 0.0;
    std::int64_t clicks = 0; // steps past the bound
    bool finite = true;
};

tovin::Effect* startEffect() {
    auto* effect = static_cast<tovin::Effect*>(static_cast<IComponent*>(tovin::Effect::createInstance(nullptr)));
    if (effect == nullptr || effect->initialize(nullptr) != kResultOk) return nullptr;
    ProcessSetup setup{kRealtime, kSample32, blockSize, sampleRate};
    if (effect->setupProcessing(setup) != kResultOk || effect->setActive(true) != kResultOk) return nullptr;
    effect->setProcessing(true);
    return effect;
}

// A chord of three partials on 220 Hz with a resonance to find. Its period is one second exactly
// (220 and 13.5 x 220 Hz are whole numbers), so it is computed once: a host reads its input, it
// does not synthesise it, and three sines per sample and instance took a twentieth of the cores.
std::vector<float> chordPeriod() {
    std::vector<float> period(static_cast<std::size_t>(sampleRate));
    const double omega = 2.0 * std::numbers::pi * 220.0 / sampleRate;
    for (std::size_t n = 0; n < period.size(); ++n) {
        const double phase = omega * static_cast<double>(n);
        period[n] = static_cast<float>(level * (0.5 * std::sin(phase) + 0.3 * std::sin(2.0 * phase + 0.3) +
                                                0.2 * std::sin(13.5 * phase)));
    }
    return period;
}

// The chord from `offset` in its period, faded in over 50 ms so the start is no step.
float signalAt(const std::vector<float>& period, std::int64_t offset, std::int64_t sample) {
    const double fade = std::min(1.0, static_cast<double>(sample) / (0.05 * sampleRate));
    const auto at = static_cast<std::size_t>((offset + sample) % static_cast<std::int64_t>(period.size()));
    return static_cast<float>(fade * period[at]);
}

std::vector<char> stateRecord(double amount) {
    tovin::Effect* scratch = startEffect();
    scratch->setParamNormalized(tovin::amountParameterId, amount);
    // A record made by the effect itself: what a host saved from another instance.
    MemoryStream stream;
    scratch->beginAmountEdit();
    scratch->setAmount(amount);
    scratch->endAmountEdit();
    scratch->getState(&stream);
    std::vector<char> bytes(stream.getData(), stream.getData() + stream.getSize());
    scratch->setProcessing(false);
    scratch->setActive(false);
    scratch->terminate();
    scratch->release();
    return bytes;
}

bool readNumber(std::string_view text, int& value, int smallest, int largest) {
    int parsed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (error != std::errc{} || end != text.data() + text.size() || parsed < smallest || parsed > largest) return false;
    value = parsed;
    return true;
}

} // namespace

// A click is a jump of the order of the signal itself; the signal's own steps are far smaller
// (the 13.5th partial at 2970 Hz moves at most 0.2 * level * 2 pi * 2970 / 48000 per sample).
constexpr double stepBound = 0.25 * level;

int main(int argc, char** argv) {
    int instanceCount = 16, seconds = 60, jitterMs = 0, rate = 48000;
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        struct Option {
            std::string_view name;
            int* value;
            int smallest, largest;
        };
        const Option options[] = {{"--instances", &instanceCount, 1, 100000},
                                  {"--seconds", &seconds, 1, 100000},
                                  {"--jitter-ms", &jitterMs, 0, 100000},
                                  {"--rate", &rate, 1, 1000000}};
        const Option* const known = std::find_if(std::begin(options), std::end(options),
                                                 [&](const Option& o) { return o.name == option; });
        if (known != std::end(options) && i + 1 < argc &&
            readNumber(argv[i + 1], *known->value, known->smallest, known->largest)) {
            ++i;
            continue;
        }
        std::fprintf(stderr, "usage: varnel-soak [--instances N] [--seconds S] [--jitter-ms J] [--rate HZ]\n");
        return 2;
    }
    sampleRate = rate;

    std::vector<Instance> instances(static_cast<std::size_t>(instanceCount));
    for (std::size_t i = 0; i < instances.size(); ++i) {
        Instance& instance = instances[i];
        instance.effect = startEffect();
        if (instance.effect == nullptr) {
            std::fprintf(stderr, "varnel-soak: instance %zu did not start\n", i);
            return 1;
        }
        instance.buffers = std::make_unique<tovin::host::ProcessBuffers<float>>(2, 2, blockSize);
        instance.offset = 13 * static_cast<std::int64_t>(i); // a third of a radian of 220 Hz at 48 kHz
    }
    const std::vector<char> records[2] = {stateRecord(0.5), stateRecord(0.75)};
    const std::int64_t latency = instances[0].effect->getLatencySamples();

    std::atomic<bool> running{true};
    // The controller thread: a knob turned somewhere every few milliseconds.
    std::thread controller([&] {
        std::uint32_t random = 12345;
        while (running.load()) {
            random = random * 1664525u + 1013904223u;
            Instance& instance = instances[random % instances.size()];
            instance.effect->setParamNormalized(tovin::amountParameterId, 0.3 + 0.6 * ((random >> 8) % 1000) / 1000.0);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });

    // The audio thread.
    const std::vector<float> period = chordPeriod();
    const std::int64_t totalBlocks = static_cast<std::int64_t>(seconds * sampleRate / blockSize);
    const auto blockTime = std::chrono::duration<double>(blockSize / sampleRate);
    double slowestBlockMs = 0.0;
    std::int64_t lateBlocks = 0; // host blocks that the instances together took longer than real time for
    tovin::soak::ProcessUsage usedBefore, usedAfter;
    std::thread audio([&] {
        using Clock = std::chrono::steady_clock;
        std::mt19937 random(2027);
        std::uniform_real_distribution<double> jitter(0.0, 1e-3 * jitterMs);
        usedBefore = tovin::soak::processUsage();
        const auto start = Clock::now();
        for (std::int64_t block = 0; block < totalBlocks; ++block) {
            const auto began = Clock::now();
            const std::int64_t first = block * blockSize;
            const bool bypass = (first / static_cast<std::int64_t>(sampleRate)) % 2 == 1;
            const double amount = 0.5 + 0.4 * std::sin(2.0 * std::numbers::pi * static_cast<double>(first) / (3.0 * sampleRate));
            for (Instance& instance : instances) {
                auto& buffers = *instance.buffers;
                for (int32 i = 0; i < blockSize; ++i) {
                    const float x = signalAt(period, instance.offset, first + i);
                    buffers.input(0)[static_cast<std::size_t>(i)] = x;
                    buffers.input(1)[static_cast<std::size_t>(i)] = -x;
                }
                instance.changes.clear();
                int32 index = 0;
                instance.changes.addParameterData(tovin::amountParameterId, index)->addPoint(blockSize / 2, amount, index);
                instance.changes.addParameterData(tovin::bypassParameterId, index)->addPoint(0, bypass ? 1.0 : 0.0, index);
                ProcessData& data = buffers.prepare(blockSize, kRealtime, &instance.changes);
                if (instance.effect->process(data) != kResultOk) instance.finite = false;
                for (int c = 0; c < 2; ++c) {
                    for (const float y : buffers.output(c).first(blockSize)) {
                        if (!std::isfinite(y)) instance.finite = false;
                        const double step = std::abs(double(y) - double(instance.last[c]));
                        if (first > latency) {
                            instance.largestStep = std::max(instance.largestStep, step);
                            if (step > stepBound) ++instance.clicks;
                        }
                        instance.last[c] = y;
                    }
                }
            }
            const double tookMs = std::chrono::duration<double, std::milli>(Clock::now() - began).count();
            slowestBlockMs = std::max(slowestBlockMs, tookMs);
            if (tookMs > 1000.0 * blockTime.count()) ++lateBlocks;
            const auto due = blockTime * (block + 1) + std::chrono::duration<double>(jitter(random));
            std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(due));
        }
        usedAfter = tovin::soak::processUsage();
    });

    // The main thread: a saved state loaded into some instance four times a second.
    for (int load = 0; audio.joinable() && load < seconds * 4; ++load) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        const std::vector<char>& record = records[load % 2];
        MemoryStream stream(const_cast<char*>(record.data()), static_cast<TSize>(record.size()));
        instances[static_cast<std::size_t>(load) % instances.size()].effect->setState(&stream);
    }
    audio.join();
    running.store(false);
    controller.join();

    tovin::AudioEngine::Counters total;
    double largestStep = 0.0;
    std::int64_t clicks = 0;
    bool allFinite = true;
    for (Instance& instance : instances) {
        const tovin::AudioEngine::Counters counted = instance.effect->engineCounters();
        total.lateSamples += counted.lateSamples;
        total.fallbacks += counted.fallbacks;
        total.overruns += counted.overruns;
        total.unpacedEntries += counted.unpacedEntries;
        largestStep = std::max(largestStep, instance.largestStep);
        clicks += instance.clicks;
        allFinite = allFinite && instance.finite;
        instance.effect->setProcessing(false);
        instance.effect->setActive(false);
        instance.effect->terminate();
        instance.effect->release();
    }
    std::printf("soak: %d instances, %d s at %d-sample blocks, %g kHz, realtime, jitter up to %d ms\n", instanceCount,
                seconds, blockSize, sampleRate / 1000.0, jitterMs);
    std::printf("  worker underruns (late samples): %llu in %llu fall-backs\n",
                static_cast<unsigned long long>(total.lateSamples), static_cast<unsigned long long>(total.fallbacks));
    std::printf("  dropped work (overruns):         %llu\n", static_cast<unsigned long long>(total.overruns));
    std::printf("  taken for an unpaced host:       %llu\n", static_cast<unsigned long long>(total.unpacedEntries));
    std::printf("  largest sample step:             %.5f; %lld steps past the bound %.5f\n", largestStep,
                static_cast<long long>(clicks), stepBound);
    std::printf("  audio thread: slowest block %.3f ms of %.3f ms, %lld blocks over time\n", slowestBlockMs,
                1000.0 * blockTime.count(), static_cast<long long>(lateBlocks));
    // Per block and instance, so runs of different sizes compare.
    const double instanceBlocks = static_cast<double>(totalBlocks) * instanceCount;
    const auto perInstanceBlock = [&](std::int64_t switches) { return static_cast<double>(switches) / instanceBlocks; };
    std::printf("  context switches per block and instance: %.3f voluntary, %.3f involuntary\n",
                perInstanceBlock(usedAfter.voluntarySwitches - usedBefore.voluntarySwitches),
                perInstanceBlock(usedAfter.involuntarySwitches - usedBefore.involuntarySwitches));
    std::printf("  processor time per second of audio and instance: %.2f ms\n",
                1000.0 * (usedAfter.cpuSeconds - usedBefore.cpuSeconds) / seconds / instanceCount);
    std::printf("  outputs finite: %s\n", allFinite ? "yes" : "NO");
    return allFinite && clicks == 0 && total.unpacedEntries == 0 ? 0 : 1;
}
