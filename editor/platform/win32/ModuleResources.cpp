/*
 * Finds a raw-data resource by number in one module and returns its bytes in place, without
 * copying; a null module, a failed lookup or a zero size gives an empty span.
 */
#include "editor/platform/win32/ModuleResources.h"

namespace tovin::win32 {

std::span<const std::uint8_t> ModuleResources::find(int id) noexcept {
    if (module == nullptr) return {};
    HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(10) /* RT_RCDATA */);
    if (resource == nullptr) return {};
    const DWORD size = SizeofResource(module, resource);
    HGLOBAL loaded = LoadResource(module, resource);
    const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (bytes == nullptr || size == 0) return {};
    return {static_cast<const std::uint8_t*>(bytes), size};
}

} // namespace tovin::win32
