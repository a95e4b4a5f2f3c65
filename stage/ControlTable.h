#pragma once
// The stage's 57 internal controls: descriptors, their default block, the logarithmic curves and
// the fourteen values preparation sets. All constant; preparation copies the defaults, maps the
// preparation entries over them and reads the plain values it needs by name (Control).

#include "stage/ControlDescriptor.h"
#include "stage/LogCurve.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tovin {

inline constexpr std::size_t controlCount = 57;

// The table's rows by name, in row order (the value is the row). Rows the stage never reads are
// named after their row.
enum class Control : std::size_t {
    notRead0,
    notRead1,
    notRead2,
    notRead3,
    detectorLevel,  // dB steps around the detector's base level
    smoothingShape, // shape of the detail smoothing, 0..10
    floorPosition,  // magnitude floor and envelope smoothing, 0..10
    attackTime,     // 0..10
    releaseTime,    // 0..10
    highPassEnabled,
    highPassQ,
    highPassFrequency,
    highPassBalance,
    highPassSlope, // 0..3: orders 1, 2, 4, 8
    band2Enabled,
    band2Frequency,
    band2Gain, // dB
    band2Q,
    band2Balance,
    band2Shape, // 0..5
    band3Enabled,
    band3Frequency,
    band3Gain,
    band3Q,
    band3Balance,
    band3Shape,
    band4Enabled,
    band4Frequency,
    band4Gain,
    band4Q,
    band4Balance,
    band4Shape,
    band5Enabled,
    band5Frequency,
    band5Gain,
    band5Q,
    band5Balance,
    band5Shape,
    lowPassEnabled,
    lowPassQ,
    lowPassFrequency,
    lowPassBalance,
    lowPassSlope,
    notRead43,
    stereoLink,   // percent
    depthBalance, // 0..1, 0.5 = both channels at full depth
    notRead46,
    notRead47,
    notRead48,
    notRead49,
    mix,     // percent; its mapping also serves at run time
    wetGain, // dB
    notRead52,
    notRead53,
    notRead54,
    detectorTrim, // dB
    bypass,       // carried in the block but never mapped
};
static_assert(static_cast<std::size_t>(Control::bypass) + 1 == controlCount);

constexpr std::size_t rowOf(Control control) noexcept { return static_cast<std::size_t>(control); }

// The plain values of every row, read and written by name.
struct ControlValues {
    std::array<float, controlCount> values{};

    constexpr float operator[](Control control) const noexcept { return values[rowOf(control)]; }
    constexpr float& operator[](Control control) noexcept { return values[rowOf(control)]; }
};

namespace controlrows {

constexpr ControlDescriptor linear(std::uint32_t id, float min, float max, float step) noexcept {
    return ControlDescriptor{id, 0, 1, min, max, step, 1.0f, 0, 0, 0, 0};
}

constexpr ControlDescriptor logarithmic(std::uint32_t id, float min, float max) noexcept {
    return ControlDescriptor{id, 0, 1, min, max, 0.0f, 1.0f, 0, 1, 2, 0};
}

// Natural logarithms of the three logarithmic ranges' ends, to double precision.
inline constexpr double ln20 = 2.995732273553991;
inline constexpr double ln1000 = 6.907755278982137; // 20..20000 Hz
inline constexpr double ln0_1 = -2.3025850929940455;
inline constexpr double ln100 = 4.605170185988092; // 0.1..10
inline constexpr double ln0_707 = -0.34672461308556435;
inline constexpr double ln14_144 = 2.64930970607961; // 0.707..10
inline constexpr double e = 2.718281828459045;

constexpr LogCurve curve(std::uint32_t id, double lnMin, double lnRatio) noexcept {
    return LogCurve{id,
                    1.0f,
                    static_cast<float>(lnRatio),
                    static_cast<float>(lnMin),
                    static_cast<float>(e),
                    static_cast<float>(lnMin),
                    static_cast<float>(1.0 / lnRatio),
                    1.0f};
}

} // namespace controlrows

inline constexpr auto controlTable = std::to_array<ControlDescriptor>({
    controlrows::linear(0x42140DD5, 0.0f, 1.0f, 1.0f),
    controlrows::linear(0x53516C9A, -1.0f, 5.0f, 1.0f),
    controlrows::linear(0x297F5A6A, 0.0f, 1.0f, 1.0f),
    controlrows::linear(0x003339A3, 0.0f, 1.0f, 1.0f),
    controlrows::linear(0x05B0CAC3, -18.0f, 18.0f, 0.0f), // detector level
    controlrows::linear(0x225AD541, 0.0f, 10.0f, 0.0f),   // smoothing shape
    controlrows::linear(0x0D6568E5, 0.0f, 10.0f, 0.0f),   // floor position
    controlrows::linear(0x2C1EEE48, 0.0f, 10.0f, 0.0f),   // attack time
    controlrows::linear(0x41012807, 0.0f, 10.0f, 0.0f),   // release time
    // Band 1: high-pass.
    controlrows::linear(0x10BC3B84, 0.0f, 1.0f, 1.0f),
    controlrows::logarithmic(0x6BE50A2C, 0.707f, 10.0f),
    controlrows::logarithmic(0x52976EDD, 20.0f, 20000.0f),
    controlrows::linear(0x54300057, 0.0f, 1.0f, 0.0f),
    controlrows::linear(0x529A9208, 0.0f, 3.0f, 1.0f),
    // Bands 2 to 5: shaped bands with gain.
    controlrows::linear(0x10BCAFE3, 0.0f, 1.0f, 1.0f),
    controlrows::logarithmic(0x544C477C, 20.0f, 20000.0f),
    controlrows::linear(0x5452009B, -12.0f, 12.0f, 0.0f),
    controlrows::logarithmic(0x6BE50DED, 0.1f, 10.0f),
    controlrows::linear(0x68746F58, 0.0f, 1.0f, 0.0f),
    controlrows::linear(0x544F6AA7, 0.0f, 5.0f, 1.0f),
    controlrows::linear(0x10BD2442, 0.0f, 1.0f, 1.0f),
    controlrows::logarithmic(0x5601201B, 20.0f, 20000.0f),
    controlrows::linear(0x5606D93A, -12.0f, 12.0f, 0.0f),
    controlrows::logarithmic(0x6BE511AE, 0.1f, 10.0f),
    controlrows::linear(0x7CB8DE59, 0.0f, 1.0f, 0.0f),
    controlrows::linear(0x56044346, 0.0f, 5.0f, 1.0f),
    controlrows::linear(0x10BD98A1, 0.0f, 1.0f, 1.0f),
    controlrows::logarithmic(0x57B5F8BA, 20.0f, 20000.0f),
    controlrows::linear(0x57BBB1D9, -12.0f, 12.0f, 0.0f),
    controlrows::logarithmic(0x6BE5156F, 0.1f, 10.0f),
    controlrows::linear(0x10FD4D5A, 0.0f, 1.0f, 0.0f),
    controlrows::linear(0x57B91BE5, 0.0f, 5.0f, 1.0f),
    controlrows::linear(0x10BE0D00, 0.0f, 1.0f, 1.0f),
    controlrows::logarithmic(0x596AD159, 20.0f, 20000.0f),
    controlrows::linear(0x59708A78, -12.0f, 12.0f, 0.0f),
    controlrows::logarithmic(0x6BE51930, 0.1f, 10.0f),
    controlrows::linear(0x2541BC5B, 0.0f, 1.0f, 0.0f),
    controlrows::linear(0x596DF484, 0.0f, 5.0f, 1.0f),
    // Band 6: low-pass.
    controlrows::linear(0x10BE815F, 0.0f, 1.0f, 1.0f),
    controlrows::logarithmic(0x6BE51CF1, 0.707f, 10.0f),
    controlrows::logarithmic(0x5B1FA9F8, 20.0f, 20000.0f),
    controlrows::linear(0x39862B5C, 0.0f, 1.0f, 0.0f),
    controlrows::linear(0x5B22CD23, 0.0f, 3.0f, 1.0f),
    controlrows::linear(0x737ECCCB, 0.0f, 1.0f, 1.0f),
    controlrows::linear(0x737E4322, 0.0f, 100.0f, 0.0f), // stereo link
    controlrows::linear(0x73822AB4, 0.0f, 1.0f, 0.0f),   // channel depth balance
    controlrows::linear(0x051791DB, 0.0f, 3.0f, 1.0f),
    controlrows::linear(0x0E314709, 0.0f, 4.0f, 1.0f),
    controlrows::linear(0x1787C37E, 0.0f, 2.0f, 1.0f),
    controlrows::linear(0x20A178AC, 0.0f, 3.0f, 1.0f),
    controlrows::linear(0x0001A65C, 0.0f, 100.0f, 0.0f), // mix, also mapped at run time
    controlrows::linear(0x00367422, 0.0f, 18.0f, 0.0f),  // wet gain
    controlrows::linear(0x05B0BBB8, 0.0f, 1.0f, 1.0f),
    controlrows::linear(0x2E186CE8, 0.0f, 1.0f, 1.0f),
    controlrows::linear(0x1205B7CA, 0.0f, 1.0f, 1.0f),
    controlrows::linear(0x4F2F5AB8, -24.0f, 24.0f, 0.0f), // detector trim
    // 'byps': carried in the block but never mapped.
    ControlDescriptor{0x62797073, 0, 0, 0.0f, 0.0f, 0.0f, 1.0f, 0, 0, 0, 0},
});
static_assert(controlTable.size() == controlCount);

inline constexpr auto controlDefaults = std::to_array<float>({
    0.0f,   -1.0f,   0.0f,     0.0f, 3.0f, 4.6f, 3.6f, 1.0f, 0.0f, // 0..8
    1.0f,   0.707f,  450.0f,   0.5f, 1.0f,                         // 9..13 band 1
    1.0f,   1000.0f, 0.0f,     1.0f, 0.5f, 1.0f,                   // 14..19 band 2
    1.0f,   2500.0f, 0.0f,     1.0f, 0.5f, 1.0f,                   // 20..25 band 3
    1.0f,   5000.0f, 6.0f,     1.0f, 0.5f, 1.0f,                   // 26..31 band 4
    1.0f,   8000.0f, 0.0f,     1.0f, 0.5f, 1.0f,                   // 32..37 band 5
    1.0f,   0.707f,  16000.0f, 0.5f, 1.0f,                         // 38..42 band 6
    0.0f,   100.0f,  0.5f,     3.0f, 4.0f, 0.0f, 1.0f,             // 43..49
    100.0f, 0.0f,    0.0f,     0.0f, 0.0f, 0.0f, 0.0f,             // 50..56
});
static_assert(controlDefaults.size() == controlCount);

inline constexpr auto logCurves = std::to_array<LogCurve>({
    controlrows::curve(0x6BE50A2C, controlrows::ln0_707, controlrows::ln14_144),
    controlrows::curve(0x52976EDD, controlrows::ln20, controlrows::ln1000),
    controlrows::curve(0x544C477C, controlrows::ln20, controlrows::ln1000),
    controlrows::curve(0x6BE50DED, controlrows::ln0_1, controlrows::ln100),
    controlrows::curve(0x5601201B, controlrows::ln20, controlrows::ln1000),
    controlrows::curve(0x6BE511AE, controlrows::ln0_1, controlrows::ln100),
    controlrows::curve(0x57B5F8BA, controlrows::ln20, controlrows::ln1000),
    controlrows::curve(0x6BE5156F, controlrows::ln0_1, controlrows::ln100),
    controlrows::curve(0x596AD159, controlrows::ln20, controlrows::ln1000),
    controlrows::curve(0x6BE51930, controlrows::ln0_1, controlrows::ln100),
    controlrows::curve(0x6BE51CF1, controlrows::ln0_707, controlrows::ln14_144),
    controlrows::curve(0x5B1FA9F8, controlrows::ln20, controlrows::ln1000),
});
static_assert(logCurves.size() == 12);

// A value preparation maps through a control's own mapping before the assets are built.
struct PreparationEntry {
    Control control = Control::notRead0;
    float normalized = 0.0f;
};

// Applied in this order; the mix comes last.
inline constexpr auto preparationEntries = std::to_array<PreparationEntry>({
    {Control::notRead0, 0.0f},
    {Control::notRead2, 0.0f},
    {Control::notRead3, 0.0f},
    {Control::detectorLevel, 0.75f},
    {Control::smoothingShape, 0.6f},
    {Control::floorPosition, 0.65f},
    {Control::attackTime, 0.1f},
    {Control::releaseTime, 0.3f},
    {Control::wetGain, 0.0f},
    {Control::notRead52, 0.0f},
    {Control::notRead53, 0.0f},
    {Control::notRead54, 0.0f},
    {Control::detectorTrim, 0.5f},
    {Control::mix, 0.0f},
});
static_assert(preparationEntries.size() == 14);

// The ID of a named row.
constexpr std::uint32_t idOf(Control control) noexcept { return controlTable[rowOf(control)].id; }

// Linear searches, as the table is small and only read during preparation.
const ControlDescriptor* findControl(std::uint32_t id,
                                     std::span<const ControlDescriptor> table = controlTable) noexcept;
const LogCurve* findLogCurve(std::uint32_t id, std::span<const LogCurve> curves = logCurves) noexcept;

// The plain values after preparation's mapping: the defaults with the fourteen entries applied and
// the last control cleared. Throws SetupError("Resonance control mapping failed").
ControlValues preparedControlValues();

} // namespace tovin
