#pragma once
// Reads typed values off the front of a fuzzer's input, so one byte string drives a whole scenario.
// Past the end every read gives zero, which keeps each input meaningful however short it is.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace tovin::fuzz {

class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) noexcept : bytes(data, size) {}

    template <typename T>
    T take() noexcept {
        T value{};
        const std::size_t n = std::min(sizeof(T), bytes.size());
        if (n > 0) std::memcpy(&value, bytes.data(), n);
        bytes = bytes.subspan(n);
        return value;
    }
    // A whole number in [low, high].
    int takeInRange(int low, int high) noexcept {
        const auto span = static_cast<std::uint32_t>(high - low) + 1u;
        return low + static_cast<int>(take<std::uint32_t>() % span);
    }
    bool takeBool() noexcept { return (take<std::uint8_t>() & 1u) != 0; }
    std::span<const std::uint8_t> rest() const noexcept { return bytes; }
    bool empty() const noexcept { return bytes.empty(); }

private:
    std::span<const std::uint8_t> bytes;
};

// Stops the run with a message when an invariant does not hold: libFuzzer saves the input.
[[noreturn]] void fail(const char* what) noexcept;
inline void check(bool holds, const char* what) noexcept {
    if (!holds) fail(what);
}

} // namespace tovin::fuzz
