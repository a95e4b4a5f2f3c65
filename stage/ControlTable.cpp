/*
 * Finds control rows and curves by id and produces the plain values preparation works from. The
 * defaults are copied, then each preparation entry is looked up, mapped and written over its row;
 * any failure throws, so no caller receives a half-mapped block.
 */
#include "stage/ControlTable.h"

#include "dsp/spectral/SetupError.h"
#include "stage/ControlMapping.h"
#include "stage/mapControl.h"

namespace tovin {

const ControlDescriptor* findControl(std::uint32_t id, std::span<const ControlDescriptor> table) noexcept {
    for (const ControlDescriptor& row : table) {
        // The first match wins, so a duplicate id would hide the later row.
        if (row.id == id) return &row;
    }
    return nullptr;
}

const LogCurve* findLogCurve(std::uint32_t id, std::span<const LogCurve> curves) noexcept {
    for (const LogCurve& entry : curves) {
        if (entry.id == id) return &entry;
    }
    return nullptr;
}

ControlValues preparedControlValues() {
    ControlValues values{controlDefaults};
    for (const PreparationEntry& entry : preparationEntries) {
        const std::optional<ControlMapping> mapping = lookupControlMapping(idOf(entry.control));
        if (!mapping) throw SetupError("Resonance control mapping failed");
        const MappedValue mapped = mapControl(*mapping, entry.normalized);
        if (mapped.code != MappingStatus::ok) throw SetupError("Resonance control mapping failed");
        values[entry.control] = mapped.plain;
    }
    // The row is not mappable, so it is written directly.
    values[Control::bypass] = 0.0f;
    return values;
}

} // namespace tovin
