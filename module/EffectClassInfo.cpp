#include "module/EffectClassInfo.h"

#include "module/ClassId.h"

namespace tovin {

using namespace Steinberg;

namespace {

constexpr const char* vendorUrl = TOVIN_VENDOR_URL;
constexpr const char* effectVersion = TOVIN_VERSION_STRING;
// Empty: hosts then show the factory's vendor.
constexpr const char* classVendor = "";
// Not distributable: processor and controller are one object and cannot run apart.
constexpr int32 classFlags = 0;

PClassInfo2 makeEffectClassInfo() noexcept {
    return PClassInfo2(effectClassId, PClassInfo::kManyInstances, effectCategory, effectName, classFlags,
                       effectSubCategories, classVendor, effectVersion, effectSdkVersion);
}

} // namespace

PFactoryInfo makeFactoryInfo() noexcept { return PFactoryInfo(factoryVendor, vendorUrl, "", PFactoryInfo::kUnicode); }

const PClassInfo2& effectClassInfo() noexcept {
    static const PClassInfo2 info = makeEffectClassInfo();
    return info;
}

} // namespace tovin
