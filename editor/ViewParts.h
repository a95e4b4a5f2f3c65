#pragma once
// The parts the editor's behaviour is made of (KnobViewLogic puts them together), declared for the
// parts that hold references to one another.

namespace tovin {

struct ViewContext;
class AccessibleTree;
class AmountGesture;
class HelpMenu;
class KeyInput;
class PointerInput;
class PowerSwitch;
class UndoRedo;
class ValueEntry;
class ViewSizing;
class ViewTimers;

} // namespace tovin
