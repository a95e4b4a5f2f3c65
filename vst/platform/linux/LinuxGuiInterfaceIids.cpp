// Interface IDs of the Linux run-loop interfaces of the SDK's view headers (declared only on Linux).

#include "pluginterfaces/gui/iplugview.h"

namespace Steinberg::Linux {

DEF_CLASS_IID(IRunLoop)
DEF_CLASS_IID(IEventHandler)
DEF_CLASS_IID(ITimerHandler)

} // namespace Steinberg::Linux
