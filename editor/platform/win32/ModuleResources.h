#pragma once

#include "editor/ImageResources.h"

#include <windows.h>

namespace tovin::win32 {

// The editor's images as RCDATA resources of the module that holds this code. The bytes stay in
// the loaded module; decoding copies them into a stream of their own.
class ModuleResources final : public ResourceSource {
public:
    explicit ModuleResources(HINSTANCE module) noexcept : module(module) {}
    std::span<const std::uint8_t> find(int id) noexcept override;

private:
    HINSTANCE module;
};

} // namespace tovin::win32
