// The module's exported entry points: the plug-in factory and the platform's initialisation
// calls. This file is the platform boundary; it is the one place outside platform/ folders that
// switches on the operating system.

#include "effect/Effect.h"
#if TOVIN_HAS_EDITOR_VIEW
#include "editor/EditorFactory.h"
#endif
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

// The module composes the plug-in: the effect gets this build's editor view, where it has a window
// shell for its platform; without one hosts show their generic editor.
Steinberg::FUnknown* createEffect(void*) noexcept {
#if TOVIN_HAS_EDITOR_VIEW
    return tovin::Effect::createInstance(&tovin::createEditorView);
#else
    return tovin::Effect::createInstance(nullptr);
#endif
}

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
        if (!created->registerClass(tovin::effectClassInfo(), &createEffect, nullptr)) {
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
