// Interface IDs of the GUI interfaces the SDK's controller and view code refers to. The full SDK
// defines them in a source file the project's SDK copy does not ship; without these definitions
// the SDK's edit controller and plug-in view do not link. The Linux-only ones are in
// ../platform/linux/.

#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"

namespace Steinberg {

DEF_CLASS_IID(IPlugView)
DEF_CLASS_IID(IPlugFrame)
DEF_CLASS_IID(IPlugViewContentScaleSupport)

} // namespace Steinberg
