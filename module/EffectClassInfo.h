#pragma once
// What the module's factory says about itself and about the one effect class it offers.

#include "pluginterfaces/base/ipluginbase.h"

namespace tovin {

inline constexpr const char* factoryVendor = "Tovin";
inline constexpr const char* effectCategory = "Audio Module Class";
inline constexpr const char* effectName = "Tovin Varnel";
inline constexpr const char* effectSubCategories = "Fx|Dynamics";
// The VST 3 SDK release the plug-in's behaviour follows; hosts may use it to pick work-arounds.
inline constexpr const char* effectSdkVersion = "VST 3.8.1";

// Vendor, the maker's web address (a build setting), no e-mail, Unicode strings.
Steinberg::PFactoryInfo makeFactoryInfo() noexcept;

// The effect's version-2 class information, built on the first call (thread-safe) and kept for
// the life of the library.
const Steinberg::PClassInfo2& effectClassInfo() noexcept;

} // namespace tovin
