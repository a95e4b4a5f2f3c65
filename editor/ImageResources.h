#pragma once

#include "editor/Canvas.h"

#include <cstdint>
#include <memory>
#include <span>

namespace tovin {

// The editor's eight images by resource ID. The 966 x 814 layers share one image space with the
// knob's pivot at (491.5, 478).
enum class ImageId : int {
    background = 49310,   // RGB: frame, product name, scale marks, knob well
    knobAlbedo = 49311,   // RGBA: the knob's colour, pointer painted at 44.7673 degrees
    knobNormal = 49312,   // RGBA: surface normal, (n + 1) x 127.5 per channel, x right, y down, z out
    ring = 49313,         // RGBA: the lit ring, shown inside the amount's sector
    lampOff = 49314,      // RGBA, any size
    lampOn = 49315,       // RGBA, any size
    knobMaterial = 49316, // RGBA: blue = occlusion, green = reflection strength
    environment = 49317,  // RGBA 128 x 128: colour = reflected light, alpha = diffuse level
};

inline constexpr int imageSpaceWidth = 966;
inline constexpr int imageSpaceHeight = 814;

// Where the encoded images come from: the module's resource section on Windows, arrays built into the
// binary elsewhere.
class ResourceSource {
public:
    virtual ~ResourceSource() = default;
    // The encoded bytes of a resource, valid while the source lives; empty when there is none.
    virtual std::span<const std::uint8_t> find(int id) noexcept = 0;
};

// The decoded images, each checked for the size its role needs.
struct ImageResources {
    std::unique_ptr<Bitmap> background;
    std::unique_ptr<Bitmap> knobAlbedo;
    std::unique_ptr<Bitmap> lampOff;
    std::unique_ptr<Bitmap> lampOn;
    std::unique_ptr<Bitmap> knobNormal;
    std::unique_ptr<Bitmap> ring;
    std::unique_ptr<Bitmap> knobMaterial;
    std::unique_ptr<Bitmap> environment;

    enum class Failure { none, missing, undecodable, wrongSize };
    struct Result {
        Failure failure = Failure::none;
        int id = 0; // the resource that failed
    };

    // Loads all eight in a fixed order and stops at the first that is missing, does not decode or has
    // the wrong size (the lamps may have any non-empty size).
    static Result load(CanvasFactory& factory, ResourceSource& source, ImageResources& out) noexcept;
};

} // namespace tovin
