// The module's exported entry points: the plug-in factory and the platform's initialisation
// calls. This file is the platform boundary; it is the one place outside platform/ folders that
// switches on the operating system.

#include "effect/Effect.h"
#include "module/EffectClassInfo.h"
#include "module/EntryCounter.h"
#include "module/PluginFactory.h"

#include "pluginterfaces/base/fplatform.h"

#if SMTG_OS_WINDOWS
#include <windows.h>
#endif

namespace {

// The one factory of the process while a host holds it; cleared by the factory's destructor.
tovin::PluginFactory* factory = nullptr;
tovin::EntryCounter entryCounter;

// The module needs no process-wide set-up or tear-down of its own.
bool initModule() { return true; }
bool deinitModule() { return true; }

Steinberg::IPluginFactory* getFactory() noexcept {
    if (factory) {
        factory->addRef();
        return factory;
    }
    try {
        auto* created = new tovin::PluginFactory(tovin::makeFactoryInfo(), &factory);
        factory = created;
        // The creation reference is the caller's.
        if (!created->registerClass(tovin::effectClassInfo(), &tovin::Effect::createInstance, nullptr)) {
            created->release();
            return nullptr;
        }
        return created;
    } catch (...) {
        // Allocation failed; the host sees no factory rather than an exception.
        if (factory) factory->release();
        return nullptr;
    }
}

} // namespace

extern "C" {

SMTG_EXPORT_SYMBOL Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory() { return getFactory(); }

#if SMTG_OS_WINDOWS

SMTG_EXPORT_SYMBOL bool InitDll() { return entryCounter.enter(&initModule); }

SMTG_EXPORT_SYMBOL bool ExitDll() { return entryCounter.exit(&deinitModule); }

// The operating system's attach and detach notifications need nothing from the module.
BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }

#else

// The library handle is not needed: resources are not loaded through it.
SMTG_EXPORT_SYMBOL bool ModuleEntry(void*) { return entryCounter.enter(&initModule); }

SMTG_EXPORT_SYMBOL bool ModuleExit() { return entryCounter.exit(&deinitModule); }

#endif

} // extern "C"
