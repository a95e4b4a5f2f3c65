#pragma once

#include "editor/ImageResources.h"
#include "resources/EmbeddedResources.h"

namespace tovin {

// The editor's images from the arrays built into the binary.
class EmbeddedResourceSource final : public ResourceSource {
public:
    std::span<const std::uint8_t> find(int id) noexcept override { return embeddedResource(id); }
};

} // namespace tovin
