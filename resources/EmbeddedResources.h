#pragma once

#include <cstdint>
#include <span>

namespace tovin {

// The bytes of a resource built into the binary (the editor's images, by their resource IDs), or an
// empty span for an unknown ID. Builds with a resource section of their own (Windows) do not use this.
std::span<const std::uint8_t> embeddedResource(int id) noexcept;

} // namespace tovin
