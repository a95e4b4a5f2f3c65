#pragma once
// IComponent with its two state calls handed to hooks of their own names.
//
// IEditController declares getState and setState with the same signatures as IComponent, so in an
// object that is both, a single override would answer the component's state and the controller's
// alike, and a host would store (and load) the component's record twice. The component side
// derives from this instead: its calls go to saveComponentState/loadComponentState, while the
// controller's keep whatever the controller base gives them. Both calls are final so a derived
// class cannot merge the two again by overriding the shared name.

#include "pluginterfaces/vst/ivstcomponent.h"

namespace tovin::vst {

class ComponentStateHooks : public Steinberg::Vst::IComponent {
public:
    Steinberg::tresult PLUGIN_API setState(Steinberg::IBStream* state) final { return loadComponentState(state); }
    Steinberg::tresult PLUGIN_API getState(Steinberg::IBStream* state) final { return saveComponentState(state); }

protected:
    virtual Steinberg::tresult loadComponentState(Steinberg::IBStream* state) = 0;
    virtual Steinberg::tresult saveComponentState(Steinberg::IBStream* state) = 0;
};

} // namespace tovin::vst
