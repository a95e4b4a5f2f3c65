/*
 * Fills the editor's image set from encoded resource bytes. A table ties each resource ID to the
 * member that receives the bitmap and to the size it must have, and one loop finds, decodes and
 * checks the entries in table order. The first failure ends the loop and is returned with its ID.
 */
#include "editor/ImageResources.h"

#include "editor/KnobLighting.h"

namespace tovin {

namespace {

// With width 0 the height entry is ignored, and the image need only be non-empty.
struct Slot {
    ImageId id;
    std::unique_ptr<Bitmap> ImageResources::*member;
    int width; // 0: any size
    int height;
};

} // namespace

ImageResources::Result ImageResources::load(CanvasFactory& factory, ResourceSource& source,
                                            ImageResources& out) noexcept {
    constexpr int env = KnobLighting::environmentSize;
    const Slot slots[] = {
        {ImageId::background, &ImageResources::background, imageSpaceWidth, imageSpaceHeight},
        {ImageId::knobAlbedo, &ImageResources::knobAlbedo, imageSpaceWidth, imageSpaceHeight},
        {ImageId::lampOff, &ImageResources::lampOff, 0, 0},
        {ImageId::lampOn, &ImageResources::lampOn, 0, 0},
        {ImageId::knobNormal, &ImageResources::knobNormal, imageSpaceWidth, imageSpaceHeight},
        {ImageId::ring, &ImageResources::ring, imageSpaceWidth, imageSpaceHeight},
        {ImageId::knobMaterial, &ImageResources::knobMaterial, imageSpaceWidth, imageSpaceHeight},
        {ImageId::environment, &ImageResources::environment, env, env},
    };
    for (const Slot& slot : slots) {
        const int id = static_cast<int>(slot.id);
        const std::span<const std::uint8_t> bytes = source.find(id);
        if (bytes.empty()) return {Failure::missing, id};
        std::unique_ptr<Bitmap> image = factory.decodeImage(bytes);
        if (!image) return {Failure::undecodable, id};
        const bool sizeOk = slot.width == 0 ? image->width() > 0 && image->height() > 0
                                            : image->width() == slot.width && image->height() == slot.height;
        if (!sizeOk) return {Failure::wrongSize, id};
        // Stored only after its checks, but images from earlier slots stay in `out` when a later
        // one fails, so a caller must go by the result.
        out.*slot.member = std::move(image);
    }
    return {};
}

} // namespace tovin
