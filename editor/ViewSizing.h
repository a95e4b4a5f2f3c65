#pragma once
// The view's size and content scale as the host negotiates them: one size per scale, accepted only
// when it matches; a scale change asks the host's frame for the new size and keeps the old scale
// when the size does not arrive. User-interface thread only.

#include <cstdint>

#include "editor/Geometry.h"
#include "editor/ViewParts.h"

namespace tovin {

// Answer of the sizing calls, as the host's tresult: kResultOk, kInvalidArgument, kResultFalse.
enum class SizeResult : std::uint8_t { ok, invalidArgument, refused };

class ViewSizing {
public:
    ViewSizing(ViewContext& context, ValueEntry& entry) noexcept : view(context), entry(entry) {}

    SizeResult onSize(int width, int height) noexcept;
    // The only size the view accepts at the current scale.
    PixelRect checkSizeConstraint(const PixelRect& proposed) const noexcept;
    SizeResult setContentScaleFactor(double factor) noexcept;
    ViewSize size() const noexcept;
    double contentScale() const noexcept;

private:
    ViewContext& view;
    ValueEntry& entry;
    bool insideScale = false;
};

} // namespace tovin
