// varnel-bundle-art SNAPSHOTS_FOLDER ICON_FILE: the pictures a bundle carries for hosts and file
// browsers, drawn by the editor's own painter without a display. Into SNAPSHOTS_FOLDER go the
// editor at Auto, power on, at its design size and at twice that ({CID}_snapshot.png and
// {CID}_snapshot_2.0x.png, the names hosts look for); ICON_FILE becomes a Windows icon of the knob
// at 16 to 256 pixels (PNG-compressed entries, as Windows reads them since Vista). Exit status 0
// when everything was written, 1 otherwise.

#include "editor/Geometry.h"
#include "editor/ViewPainter.h"
#include "editor/platform/cairo/CairoBitmap.h"
#include "editor/platform/cairo/CairoCanvasFactory.h"
#include "module/ClassId.h"
#include "resources/EmbeddedResourceSource.h"
#include "tools/bundle/IconFile.h"
#include "tools/bundle/ModuleInfo.h"

#include <cairo.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace tovin;

ViewPaintState atAuto(int width, int height) {
    ViewPaintState state;
    state.widthPx = width;
    state.heightPx = height;
    state.amount = 0.5;
    state.lampOn = true;
    return state;
}

cairo_status_t appendPng(void* closure, const unsigned char* data, unsigned int length) {
    auto* bytes = static_cast<std::vector<std::uint8_t>*>(closure);
    bytes->insert(bytes->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

// The knob's square, from the largest picture, scaled down with cairo's best filter.
std::vector<std::uint8_t> knobPng(cairo_surface_t* view, int size) {
    const Point centre = panelToPixel(knobCentre, {maxViewWidth, maxViewHeight});
    const Point edge = panelToPixel({knobCentre.x + knobRadius * 1.1, knobCentre.y}, {maxViewWidth, maxViewHeight});
    const double half = edge.x - centre.x; // the knob and its ring, short of the readout below
    cairo_surface_t* icon = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(icon);
    // A round icon: the knob in its well, transparent outside.
    cairo_arc(cr, size / 2.0, size / 2.0, size / 2.0, 0.0, 6.283185307179586);
    cairo_clip(cr);
    cairo_scale(cr, size / (2.0 * half), size / (2.0 * half));
    cairo_set_source_surface(cr, view, half - centre.x, half - centre.y);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BEST);
    cairo_paint(cr);
    cairo_destroy(cr);
    std::vector<std::uint8_t> png;
    cairo_surface_write_to_png_stream(icon, appendPng, &png);
    cairo_surface_destroy(icon);
    return png;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: varnel-bundle-art SNAPSHOTS_FOLDER ICON_FILE\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    CairoCanvasFactory factory;
    EmbeddedResourceSource resources;
    auto created = KnobRenderer::create(factory, resources);
    if (created.renderer == nullptr) {
        std::fprintf(stderr, "varnel-bundle-art: the editor's images cannot be loaded\n");
        return 1;
    }
    std::error_code made;
    std::filesystem::create_directories(folder, made);

    std::array<char, 16> cid{};
    std::copy(std::begin(effectClassId), std::end(effectClassId), cid.begin());
    const std::string prefix = host::formatClassId(cid) + "_snapshot";
    struct Picture {
        int width, height;
        std::string name;
    };
    const Picture pictures[] = {{designWidth, designHeight, prefix + ".png"},
                                {2 * designWidth, 2 * designHeight, prefix + "_2.0x.png"},
                                {maxViewWidth, maxViewHeight, ""}};
    for (const Picture& picture : pictures) {
        ViewBackBuffer backBuffer;
        Bitmap* frame = backBuffer.paint(factory, atAuto(picture.width, picture.height), *created.renderer);
        if (frame == nullptr) {
            std::fprintf(stderr, "varnel-bundle-art: the editor could not be painted at %dx%d\n", picture.width,
                         picture.height);
            return 1;
        }
        cairo_surface_t* surface = static_cast<CairoBitmap*>(frame)->surface();
        if (!picture.name.empty()) {
            const std::string path = (folder / picture.name).string();
            if (cairo_surface_write_to_png(surface, path.c_str()) != CAIRO_STATUS_SUCCESS) {
                std::fprintf(stderr, "varnel-bundle-art: %s: cannot be written\n", path.c_str());
                return 1;
            }
            continue;
        }
        std::vector<bundle::IconImage> images;
        for (const int size : {256, 128, 64, 48, 32, 24, 16}) images.push_back({size, knobPng(surface, size)});
        std::ofstream icon(argv[2], std::ios::binary | std::ios::trunc);
        const std::vector<std::uint8_t> bytes = bundle::iconFile(images);
        icon.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!icon.flush()) {
            std::fprintf(stderr, "varnel-bundle-art: %s: cannot be written\n", argv[2]);
            return 1;
        }
    }
    return 0;
}
