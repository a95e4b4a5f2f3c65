#pragma once

#include "params/KnobClient.h"
#include "pluginterfaces/gui/iplugview.h"

namespace tovin {

// Creates the platform's editor view over the effect's knob client, or null when it cannot be made
// (resources missing, no window system). Called on the host's user-interface thread.
Steinberg::IPlugView* createEditorView(KnobClient& client) noexcept;

} // namespace tovin
