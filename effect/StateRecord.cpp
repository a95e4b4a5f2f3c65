/*
 * Turns the bypass and amount into a fixed series of little-endian fields on a stream, and back
 * again. Writing stops at the first field that fails, while reading checks each field as it
 * arrives and keeps the results in locals until the end. The field order and widths in write() and
 * read() must stay in step.
 */
#include "effect/StateRecord.h"

#include <bit>
#include <cmath>

#include "engine/KnobAmount.h"

namespace tovin {

namespace {

using Steinberg::int32;
using Steinberg::kResultFalse;
using Steinberg::kResultOk;

// Field widths in the record: magic, version and bypass are 32-bit words, the amount a double.
constexpr int32 wordBytes = 4;
constexpr int32 amountBytes = 8;

// `size` must not exceed 8, the length of the buffer. The magic 0x31425654 goes out as the bytes
// 54 56 42 31.
bool writeBytes(Steinberg::IBStream& stream, std::uint64_t value, int32 size) noexcept {
    unsigned char bytes[sizeof(std::uint64_t)];
    // Lowest byte first, whatever the machine's own order.
    for (int32 i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
    int32 written = 0;
    return stream.write(bytes, size, &written) == kResultOk && written == size;
}

bool readBytes(Steinberg::IBStream& stream, std::uint64_t& value, int32 size) noexcept {
    unsigned char bytes[sizeof(std::uint64_t)] = {};
    int32 got = 0;
    // A stream may report success yet deliver fewer bytes, so the count is checked too.
    if (stream.read(bytes, size, &got) != kResultOk || got != size) return false;
    value = 0;
    for (int32 i = 0; i < size; ++i) value |= std::uint64_t{bytes[i]} << (8 * i);
    return true;
}

} // namespace

Steinberg::tresult StateRecord::write(Steinberg::IBStream& stream, ParameterBlock::Values values) noexcept {
    const bool ok = writeBytes(stream, magic, wordBytes) &&
                    writeBytes(stream, static_cast<std::uint32_t>(currentVersion), wordBytes) &&
                    writeBytes(stream, values.bypass ? 1u : 0u, wordBytes) &&
                    writeBytes(stream, std::bit_cast<std::uint64_t>(values.amount), amountBytes);
    return ok ? kResultOk : kResultFalse;
}

Steinberg::tresult StateRecord::read(Steinberg::IBStream& stream, ParameterBlock::Values& values) noexcept {
    std::uint64_t word = 0;
    if (!readBytes(stream, word, wordBytes) || word != magic) return kResultFalse;
    if (!readBytes(stream, word, wordBytes)) return kResultFalse;
    const auto version = static_cast<std::int32_t>(static_cast<std::uint32_t>(word));
    if (version != firstVersion && version != currentVersion) return kResultFalse;
    std::uint64_t bypass = 0;
    if (!readBytes(stream, bypass, wordBytes) || bypass > 1) return kResultFalse;

    double amount = autoAmount;
    // A version 1 record ends after the bypass, at byte 12, so its amount stays at autoAmount.
    if (version == currentVersion) {
        if (!readBytes(stream, word, amountBytes)) return kResultFalse;
        amount = std::bit_cast<double>(word);
        // NaN would pass both range comparisons, hence the separate finite test. Negative zero is
        // accepted, because -0.0 < 0.0 is false, and ParameterBlock::pack() has a pattern for it.
        if (!std::isfinite(amount) || amount < 0.0 || amount > 1.0) return kResultFalse;
    }

    // Trailing bytes mean a record this version does not understand; refuse rather than half-load it.
    unsigned char extra = 0;
    int32 got = 0;
    // Either result code is accepted at the end of the stream; the byte count decides whether
    // anything followed.
    const Steinberg::tresult tail = stream.read(&extra, 1, &got);
    if ((tail != kResultOk && tail != kResultFalse) || got != 0) return kResultFalse;

    values = {bypass == 1, amount};
    return kResultOk;
}

} // namespace tovin
