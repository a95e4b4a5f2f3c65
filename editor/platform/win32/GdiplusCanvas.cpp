/*
 * Draws paths, gradients, pictures and text into bitmaps or a device context through GDI+, which
 * must be running before any of it is used. The factory makes bitmaps and canvases; a canvas turns
 * each path, pen or brush into a native object, draws with it and deletes it again. Failures do
 * not stop the caller: they are kept as a status code by `note`. A bitmap and the canvas drawing
 * on it share a change counter, which keeps the bitmap's cached shrunk copy from going stale, so a
 * canvas has to be destroyed before its bitmap. The font families are cached in the factory and
 * shared by its canvases.
 */
#include "editor/platform/win32/GdiplusCanvas.h"

#include "editor/platform/win32/FontFallback.h"
#include "text/platform/win32/WideText.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace tovin::win32 {

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

REAL real(double value) noexcept { return static_cast<REAL>(value); }

GpRectF rectOf(const RectF& r) noexcept { return GpRectF{real(r.x), real(r.y), real(r.width), real(r.height)}; }

} // namespace

//------------------------------------------------------------------------ bitmaps

GdiplusBitmap::GdiplusBitmap(GpBitmap* bitmap, IStream* source) noexcept : bitmap(bitmap), source(source) {}

// The order matters: a lock still held is ended while the image exists, and the stream goes last
// because GDI+ may read from it for as long as the decoded image lives.
GdiplusBitmap::~GdiplusBitmap() {
    if (locked) GdipBitmapUnlockBits(bitmap, &lockData);
    if (bitmap != nullptr) GdipDisposeImage(bitmap);
    if (source != nullptr) source->Release();
}

// Makes a transparent bitmap with premultiplied alpha, or returns null for a size of zero or less
// and for any GDI+ failure. Once `result` holds the native image, the early returns free it
// through the destructor.
std::unique_ptr<GdiplusBitmap> GdiplusBitmap::create(int width, int height) noexcept {
    if (width <= 0 || height <= 0) return nullptr;
    GpBitmap* created = nullptr;
    if (GdipCreateBitmapFromScan0(width, height, 0, PixelFormat32bppPARGB, nullptr, &created) != Ok) return nullptr;
    auto result = std::unique_ptr<GdiplusBitmap>(new (std::nothrow) GdiplusBitmap(created, nullptr));
    if (!result) {
        GdipDisposeImage(created);
        return nullptr;
    }
    // Made transparent explicitly: fresh GDI+ bitmaps promise no content.
    GpGraphics* graphics = nullptr;
    if (GdipGetImageGraphicsContext(created, &graphics) != Ok) return nullptr;
    GdipGraphicsClear(graphics, 0);
    GdipDeleteGraphics(graphics);
    return result;
}

// Decodes an encoded picture from memory. The bytes are copied, so the caller's span need not
// outlive the call. Returns null on empty input or when any step fails, including the widening at
// the end.
std::unique_ptr<GdiplusBitmap> GdiplusBitmap::decode(std::span<const std::uint8_t> encoded) noexcept {
    if (encoded.empty()) return nullptr;
    // `CreateStreamOnHGlobal` needs movable memory, which has to be locked to get an address for
    // the copy.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, encoded.size());
    if (memory == nullptr) return nullptr;
    void* target = GlobalLock(memory);
    if (target == nullptr) {
        GlobalFree(memory);
        return nullptr;
    }
    std::memcpy(target, encoded.data(), encoded.size());
    GlobalUnlock(memory);

    IStream* stream = nullptr;
    // TRUE makes the stream free the memory on its last release. Only while no stream exists may
    // the memory be freed by hand; doing it later would free it twice.
    if (FAILED(CreateStreamOnHGlobal(memory, TRUE, &stream)) || stream == nullptr) {
        GlobalFree(memory);
        return nullptr;
    }
    // From here the stream owns the memory.
    GpBitmap* decoded = nullptr;
    if (GdipCreateBitmapFromStream(stream, &decoded) != Ok || decoded == nullptr) {
        stream->Release();
        return nullptr;
    }
    auto result = std::unique_ptr<GdiplusBitmap>(new (std::nothrow) GdiplusBitmap(decoded, stream));
    if (!result) {
        GdipDisposeImage(decoded);
        stream->Release();
        return nullptr;
    }
    // Pictures without alpha (the panel) are widened to 32 bits once: drawing prefers that form,
    // and some GDI+ implementations fail when locking a 24-bit picture as 32-bit pixels.
    PixelFormat format = 0;
    if (GdipGetImagePixelFormat(decoded, &format) == Ok && (format & PixelFormatAlpha) == 0) {
        // The widened picture holds its own pixels and has no stream. Returning it destroys
        // `result`, and with it the decoded original and the stream behind that.
        auto wide = create(result->width(), result->height());
        if (!wide) return nullptr;
        GpGraphics* graphics = nullptr;
        if (GdipGetImageGraphicsContext(wide->bitmap, &graphics) != Ok) return nullptr;
        // Source copy writes the pixels as they are instead of blending them with the transparent
        // ground. The size is unchanged, so nearest neighbour has nothing to filter.
        GdipSetCompositingMode(graphics, CompositingModeSourceCopy);
        GdipSetInterpolationMode(graphics, InterpolationModeNearestNeighbor);
        const GpStatus drawn = GdipDrawImageRectI(graphics, decoded, 0, 0, wide->width(), wide->height());
        GdipDeleteGraphics(graphics);
        if (drawn != Ok) return nullptr;
        return wide;
    }
    return result;
}

// Marks the start of writing, by a canvas or a write lock. The calls are counted because several
// writers may overlap; each needs one `endChange`. While the count is above zero `shrunk` returns
// null and callers use the full picture.
void GdiplusBitmap::beginChange() const noexcept {
    ++changing;
    shrunkCopy.reset();
}

void GdiplusBitmap::endChange() const noexcept {
    if (changing > 0) --changing;
    shrunkCopy.reset();
}

// Returns this picture scaled to the given pixel size, or null if it is being changed, the size is
// not positive or GDI+ fails. Only the last size is kept, so alternating between two sizes filters
// anew each time. The bitmap owns the copy: the pointer is good until the next change or a request
// for another size.
GdiplusBitmap* GdiplusBitmap::shrunk(int width, int height) const noexcept {
    if (changing > 0 || width <= 0 || height <= 0) return nullptr;
    if (shrunkCopy && shrunkCopy->width() == width && shrunkCopy->height() == height) return shrunkCopy.get();
    shrunkCopy.reset();
    auto copy = create(width, height);
    if (!copy) return nullptr;
    GpGraphics* graphics = nullptr;
    if (GdipGetImageGraphicsContext(copy->bitmap, &graphics) != Ok) return nullptr;
    GdipSetCompositingMode(graphics, CompositingModeSourceCopy);
    GdipSetInterpolationMode(graphics, InterpolationModeHighQualityBicubic);
    GdipSetPixelOffsetMode(graphics, PixelOffsetModeHighQuality);
    const GpStatus drawn =
        GdipDrawImageRect(graphics, bitmap, 0, 0, static_cast<REAL>(width), static_cast<REAL>(height));
    GdipDeleteGraphics(graphics);
    if (drawn != Ok) return nullptr;
    // Stored only after the drawing succeeded, so a half-made copy is not handed out later.
    shrunkCopy = std::move(copy);
    return shrunkCopy.get();
}

int GdiplusBitmap::width() const noexcept {
    UINT value = 0;
    // The result is not checked: on failure the value stays 0, a size that `create` and `shrunk`
    // refuse.
    GdipGetImageWidth(bitmap, &value);
    return static_cast<int>(value);
}

int GdiplusBitmap::height() const noexcept {
    UINT value = 0;
    GdipGetImageHeight(bitmap, &value);
    return static_cast<int>(value);
}

// Gives direct access to the pixels of the whole bitmap in the layout asked for; GDI+ converts if
// the bitmap is stored differently. One lock at a time: a second call returns false and leaves the
// first lock and `out` alone. A lock that can write also counts as a change until `unlock`.
bool GdiplusBitmap::lock(LockAccess access, PixelLayout layout, LockedPixels& out) noexcept {
    if (locked) return false;
    const GpRect whole{0, 0, width(), height()};
    UINT flags = 0;
    switch (access) {
    case LockAccess::read: flags = ImageLockModeRead; break;
    case LockAccess::write: flags = ImageLockModeWrite; break;
    case LockAccess::readWrite: flags = ImageLockModeRead | ImageLockModeWrite; break;
    }
    const PixelFormat format = layout == PixelLayout::premultiplied ? PixelFormat32bppPARGB : PixelFormat32bppARGB;
    if (GdipBitmapLockBits(bitmap, &whole, flags, format, &lockData) != Ok) return false;
    // Set only once GDI+ has granted the lock, as `unlock` and the destructor rely on it to decide
    // whether there is something to unlock.
    locked = true;
    lockAccess = access;
    if (access != LockAccess::read) beginChange();
    out.scan0 = static_cast<std::uint8_t*>(lockData.Scan0);
    out.width = static_cast<int>(lockData.Width);
    out.height = static_cast<int>(lockData.Height);
    out.strideBytes = lockData.Stride;
    return true;
}

void GdiplusBitmap::unlock(LockedPixels& pixels) noexcept {
    if (!locked) return;
    // For a write lock this is where GDI+ brings the changes into the bitmap if it had to convert,
    // so `endChange` comes after it. `pixels` is then emptied because its address is no longer
    // valid.
    GdipBitmapUnlockBits(bitmap, &lockData);
    locked = false;
    if (lockAccess != LockAccess::read) endChange();
    pixels = LockedPixels{};
}

//------------------------------------------------------------------------ fonts

FontFamilies::~FontFamilies() {
    for (auto& [name, family] : families)
        if (family != nullptr) GdipDeleteFontFamily(family);
}

// Returns the family for a name, creating it on first use. The cache owns it, so callers must not
// delete it. May throw, from the text conversion or the map.
GpFontFamily* FontFamilies::family(std::string_view name) {
    if (auto found = families.find(name); found != families.end()) return found->second;
    GpFontFamily* family = nullptr;
    const std::wstring face = installedFace(text::wideFromUtf8(name));
    // GDI can list a face that GDI+ cannot open, such as a bitmap font. The fallbacks are
    // therefore tried again here, then the generic sans serif family.
    if (GdipCreateFontFamilyFromName(face.c_str(), nullptr, &family) != Ok) {
        family = nullptr;
        for (const wchar_t* fallback : fallbackFaces)
            if (GdipCreateFontFamilyFromName(fallback, nullptr, &family) == Ok)
                break;
            else
                family = nullptr;
    }
    if (family == nullptr) GdipGetGenericFontFamilySansSerif(&family);
    // Stored even when null, so that a name which failed is not searched for again at each text
    // drawn.
    families.emplace(std::string(name), family);
    return family;
}

//------------------------------------------------------------------------ canvas

GdiplusCanvas::GdiplusCanvas(GpGraphics* graphics, FontFamilies& fonts, const GdiplusBitmap* target) noexcept
    : graphics(graphics), fonts(fonts), target(target) {
    // Drops the bitmap's shrunk copy and blocks a new one for the canvas's whole life; the
    // destructor ends this. A canvas on a device context has no target and skips both.
    if (target != nullptr) target->beginChange();
    note(GdipSetSmoothingMode(graphics, SmoothingModeAntiAlias));
    note(GdipSetCompositingMode(graphics, CompositingModeSourceOver));
    note(GdipSetCompositingQuality(graphics, CompositingQualityHighQuality));
    note(GdipSetInterpolationMode(graphics, InterpolationModeHighQualityBicubic));
    note(GdipSetPixelOffsetMode(graphics, PixelOffsetModeHighQuality));
    note(GdipSetTextRenderingHint(graphics, TextRenderingHintAntiAliasGridFit));
}

GdiplusCanvas::~GdiplusCanvas() {
    // The graphics object belongs to the canvas and goes first, so drawing is over before the
    // bitmap may be copied again.
    if (graphics != nullptr) GdipDeleteGraphics(graphics);
    if (target != nullptr) target->endChange();
}

// Success does not clear the status: a failure stays visible after later calls that work, until
// another failure replaces it.
void GdiplusCanvas::note(GpStatus result) const noexcept {
    if (result != Ok) status = static_cast<std::int32_t>(result);
}

void GdiplusCanvas::save() noexcept {
    GraphicsState state = 0;
    const GpStatus result = GdipSaveGraphics(graphics, &state);
    note(result);
    if (result != Ok) return;
    try {
        saved.push_back(state);
    } catch (...) {
        // The state could not be remembered, so the native save is undone at once; `saved` then
        // still matches what GDI+ holds.
        GdipRestoreGraphics(graphics, state);
        status = static_cast<std::int32_t>(OutOfMemory);
    }
}

void GdiplusCanvas::restore() noexcept {
    // A restore without a matching save does nothing and is not recorded as a failure.
    if (saved.empty()) return;
    note(GdipRestoreGraphics(graphics, saved.back()));
    saved.pop_back();
}

void GdiplusCanvas::translate(double dx, double dy) noexcept {
    // Prepend means the newest change acts on the coordinates first, as in nested drawing. After
    // translate(10, 0) and scale(2, 2), the point (1, 0) is scaled to (2, 0) and then moved to
    // (12, 0).
    note(GdipTranslateWorldTransform(graphics, real(dx), real(dy), MatrixOrderPrepend));
}

void GdiplusCanvas::scale(double sx, double sy) noexcept {
    note(GdipScaleWorldTransform(graphics, real(sx), real(sy), MatrixOrderPrepend));
}

void GdiplusCanvas::rotate(double degrees) noexcept {
    note(GdipRotateWorldTransform(graphics, real(degrees), MatrixOrderPrepend));
}

void GdiplusCanvas::transform(const Matrix& m) noexcept {
    GpMatrix* matrix = nullptr;
    GpStatus result =
        GdipCreateMatrix2(real(m.m11), real(m.m12), real(m.m21), real(m.m22), real(m.dx), real(m.dy), &matrix);
    if (result == Ok) {
        result = GdipMultiplyWorldTransform(graphics, matrix, MatrixOrderPrepend);
        GdipDeleteMatrix(matrix);
    }
    note(result);
}

// Replaces the whole transform, where `transform` combines with it. Whatever the surrounding code
// had set up is lost until it is restored.
void GdiplusCanvas::setTransform(const Matrix& m) noexcept {
    GpMatrix* matrix = nullptr;
    GpStatus result =
        GdipCreateMatrix2(real(m.m11), real(m.m12), real(m.m21), real(m.m22), real(m.dx), real(m.dy), &matrix);
    if (result == Ok) {
        result = GdipSetWorldTransform(graphics, matrix);
        GdipDeleteMatrix(matrix);
    }
    note(result);
}

// Reads the transform back from GDI+, so it reflects saves and restores too. If a step fails the
// result is a default `Matrix` and the failure is noted.
Matrix GdiplusCanvas::currentTransform() const noexcept {
    Matrix out;
    GpMatrix* matrix = nullptr;
    GpStatus result = GdipCreateMatrix(&matrix);
    if (result == Ok) {
        REAL e[6] = {1, 0, 0, 1, 0, 0};
        result = GdipGetWorldTransform(graphics, matrix);
        if (result == Ok) result = GdipGetMatrixElements(matrix, e);
        GdipDeleteMatrix(matrix);
        if (result == Ok) out = Matrix{e[0], e[1], e[2], e[3], e[4], e[5]};
    }
    note(result);
    return out;
}

void GdiplusCanvas::setAntialias(bool on) noexcept {
    note(GdipSetSmoothingMode(graphics, on ? SmoothingModeAntiAlias : SmoothingModeNone));
}

void GdiplusCanvas::setCompositing(Compositing mode) noexcept {
    note(GdipSetCompositingMode(graphics, mode == Compositing::sourceCopy ? CompositingModeSourceCopy
                                                                          : CompositingModeSourceOver));
}

void GdiplusCanvas::setInterpolation(Interpolation mode) noexcept {
    InterpolationMode native = InterpolationModeHighQualityBicubic;
    if (mode == Interpolation::nearest)
        native = InterpolationModeNearestNeighbor;
    else if (mode == Interpolation::bilinear)
        native = InterpolationModeBilinear;
    note(GdipSetInterpolationMode(graphics, native));
}

void GdiplusCanvas::clear(Argb color) noexcept { note(GdipGraphicsClear(graphics, color)); }

// Translates a path into a native one that the caller must delete. Returns null on failure, which
// is already noted here. Points are consumed in verb order: one for a move or a line, three for a
// curve, none for a close. Move, line, line, close with (0, 0), (10, 0), (10, 10) gives two lines
// and a closing edge from (10, 10) back to (0, 0).
GpPath* GdiplusCanvas::build(const Path& path) const noexcept {
    GpPath* native = nullptr;
    GpStatus result =
        GdipCreatePath(path.fillRule() == FillRule::nonZero ? FillModeWinding : FillModeAlternate, &native);
    if (result != Ok) {
        note(result);
        return nullptr;
    }
    const auto points = path.points();
    std::size_t next = 0;
    PointF current;
    // If the verbs ask for more points than there are, the current point is repeated instead of
    // reading past the end.
    auto take = [&]() noexcept -> PointF { return next < points.size() ? points[next++] : current; };
    for (const Path::Verb verb : path.verbs()) {
        switch (verb) {
        case Path::Verb::moveTo:
            // Starting a figure adds no point to the native path. The position is kept in
            // `current`, since GDI+ wants both ends of each segment.
            result = GdipStartPathFigure(native);
            current = take();
            break;
        case Path::Verb::lineTo: {
            const PointF to = take();
            result = GdipAddPathLine(native, real(current.x), real(current.y), real(to.x), real(to.y));
            current = to;
            break;
        }
        case Path::Verb::cubicTo: {
            const PointF c1 = take();
            const PointF c2 = take();
            const PointF to = take();
            result = GdipAddPathBezier(native, real(current.x), real(current.y), real(c1.x), real(c1.y), real(c2.x),
                                       real(c2.y), real(to.x), real(to.y));
            current = to;
            break;
        }
        case Path::Verb::close: result = GdipClosePathFigure(native); break;
        }
        if (result != Ok) {
            note(result);
            GdipDeletePath(native);
            return nullptr;
        }
    }
    return native;
}

void GdiplusCanvas::fillWith(const Path& path, GpBrush* brush) noexcept {
    GpPath* native = build(path);
    if (native == nullptr) return;
    note(GdipFillPath(graphics, brush, native));
    GdipDeletePath(native);
}

void GdiplusCanvas::fill(const Path& path, Argb color) noexcept {
    GpSolidFill* brush = nullptr;
    const GpStatus result = GdipCreateSolidFill(color, &brush);
    note(result);
    if (result != Ok) return;
    fillWith(path, brush);
    GdipDeleteBrush(brush);
}

void GdiplusCanvas::fill(const Path& path, const LinearGradient& gradient) noexcept {
    if (gradient.blend.size() < 2) return;
    // GDI+ repeats a line gradient outside its band, where the end colours must continue: widen the
    // band (about its middle) until it covers the path and squeeze the stops into the original part.
    const double radians = gradient.angleDegrees * std::numbers::pi / 180.0;
    // The gradient runs along the unit vector (ax, ay). `project` gives a point's position on that
    // axis, and the smallest and largest corner of the rectangle are the ends of the colour band.
    const double ax = std::cos(radians);
    const double ay = std::sin(radians);
    auto project = [&](double x, double y) noexcept { return x * ax + y * ay; };
    const RectF& r = gradient.rect;
    const double cornerA = project(r.x, r.y), cornerB = project(r.x + r.width, r.y);
    const double cornerC = project(r.x, r.y + r.height), cornerD = project(r.x + r.width, r.y + r.height);
    const double bandLow = std::min({cornerA, cornerB, cornerC, cornerD});
    const double bandHigh = std::max({cornerA, cornerB, cornerC, cornerD});
    const double middle = (bandLow + bandHigh) / 2;
    const double half = (bandHigh - bandLow) / 2;
    const RectF b = path.bounds();
    double reach = 0.0;
    for (const double p : {project(b.x, b.y), project(b.x + b.width, b.y), project(b.x, b.y + b.height),
                           project(b.x + b.width, b.y + b.height)})
        reach = std::max(reach, std::abs(p - middle));
    // Example at angle 0: a rectangle from x = 0 to 100 and a path from 0 to 200 give middle 50,
    // half 50 and reach 150, so the scale is 3 * 1.01 = 3.03. The extra percent keeps the path's
    // edge off the band's end, where the repeat begins. A band of no length keeps 1 and avoids the
    // division by zero.
    const double bandScale = half > 0 ? std::max(1.0, reach / half * 1.01) : 1.0;

    constexpr std::size_t maxStops = 34;
    ARGB colors[maxStops];
    REAL positions[maxStops];
    std::size_t count = 0;
    // Two of the 34 places are reserved for the end colours added when the band is widened. Stops
    // after the 32nd are dropped.
    const std::size_t given = std::min(gradient.blend.size(), maxStops - 2);
    // Moves a stop so that it stays where it was in the drawing. With a scale of 3.03, position 0
    // becomes about 0.335 and 1 becomes about 0.665.
    auto squeeze = [&](double position) noexcept { return 0.5 + (position - 0.5) / bandScale; };
    // GDI+ wants the first stop at 0 and the last at 1. The squeezed stops no longer reach them,
    // so the end colours are repeated there and fill the added parts. Without widening, the
    // caller's own stops have to start at 0 and end at 1.
    if (bandScale > 1.0) {
        colors[count] = gradient.blend[0].color;
        positions[count++] = 0;
    }
    for (std::size_t i = 0; i < given; ++i) {
        colors[count] = gradient.blend[i].color;
        positions[count++] = real(bandScale > 1.0 ? squeeze(gradient.blend[i].position) : gradient.blend[i].position);
    }
    if (bandScale > 1.0) {
        colors[count] = gradient.blend[given - 1].color;
        positions[count++] = 1;
    }
    const double cx = r.x + r.width / 2, cy = r.y + r.height / 2;
    // Width and height grow by the same factor about the centre, which keeps the direction of the
    // gradient. In the example the band runs from -101.5 to 201.5, and 0.335 of its 303 units
    // lands on 0 again.
    const GpRectF band = rectOf(
        {cx - r.width * bandScale / 2, cy - r.height * bandScale / 2, r.width * bandScale, r.height * bandScale});

    GpLineGradient* brush = nullptr;
    GpStatus result = GdipCreateLineBrushFromRectWithAngle(&band, colors[0], colors[count - 1],
                                                           real(gradient.angleDegrees), FALSE, WrapModeTile, &brush);
    if (result == Ok) result = GdipSetLinePresetBlend(brush, colors, positions, static_cast<INT>(count));
    note(result);
    if (brush == nullptr) return;
    if (result == Ok) fillWith(path, brush);
    GdipDeleteBrush(brush);
}

// The brush is built from the same native path that is then filled. After the first failure the
// remaining steps are skipped, and `result` is noted once at the end.
void GdiplusCanvas::fill(const Path& path, const PathGradient& gradient) noexcept {
    GpPath* native = build(path);
    if (native == nullptr) return;
    GpPathGradient* brush = nullptr;
    GpStatus result = GdipCreatePathGradientFromPath(native, &brush);
    if (result == Ok) {
        const GpPointF center{real(gradient.center.x), real(gradient.center.y)};
        result = GdipSetPathGradientCenterPoint(brush, &center);
        if (result == Ok) result = GdipSetPathGradientCenterColor(brush, gradient.centerColor);
        // A single surrounding colour serves the whole outline. The count is passed by address
        // because GDI+ writes back how many it used.
        ARGB surround = gradient.surroundColor;
        INT one = 1;
        if (result == Ok) result = GdipSetPathGradientSurroundColorsWithCount(brush, &surround, &one);
        // Two or more stops replace the centre and surrounding colours set above. Position 0 lies
        // on the outline and 1 at the centre point. Stops after the 32nd are dropped.
        if (result == Ok && gradient.blend.size() >= 2) {
            constexpr std::size_t maxStops = 32;
            ARGB colors[maxStops];
            REAL positions[maxStops];
            const std::size_t count = std::min(gradient.blend.size(), maxStops);
            for (std::size_t i = 0; i < count; ++i) {
                colors[i] = gradient.blend[i].color;
                positions[i] = real(gradient.blend[i].position);
            }
            result = GdipSetPathGradientPresetBlend(brush, colors, positions, static_cast<INT>(count));
        }
        if (result == Ok) result = GdipFillPath(graphics, brush, native);
        GdipDeleteBrush(brush);
    }
    note(result);
    GdipDeletePath(native);
}

void GdiplusCanvas::stroke(const Path& path, const Pen& pen) noexcept {
    auto cap = [](LineCap c) noexcept {
        return c == LineCap::round ? LineCapRound : c == LineCap::square ? LineCapSquare : LineCapFlat;
    };
    GpPen* native = nullptr;
    // The width is in world units and grows with the transform: a pen of 2 under a scale of 1.5
    // draws 3 pixels wide.
    GpStatus result = GdipCreatePen1(pen.color, real(pen.width), UnitWorld, &native);
    if (result == Ok) result = GdipSetPenStartCap(native, cap(pen.startCap));
    if (result == Ok) result = GdipSetPenEndCap(native, cap(pen.endCap));
    if (result == Ok)
        result = GdipSetPenLineJoin(native, pen.join == LineJoin::round   ? LineJoinRound
                                            : pen.join == LineJoin::bevel ? LineJoinBevel
                                                                          : LineJoinMiter);
    if (result == Ok) {
        Gdiplus::DashStyle style = DashStyleSolid;
        if (pen.dash == tovin::DashStyle::dash)
            style = DashStyleDash;
        else if (pen.dash == tovin::DashStyle::dot)
            style = DashStyleDot;
        else if (pen.dash == tovin::DashStyle::dashDot)
            style = DashStyleDashDot;
        result = GdipSetPenDashStyle(native, style);
    }
    note(result);
    if (native == nullptr) return;
    if (result == Ok) {
        // `build` notes its own failure, so a null outline is only skipped here. The pen is
        // deleted either way.
        if (GpPath* outline = build(path); outline != nullptr) {
            note(GdipDrawPath(graphics, native, outline));
            GdipDeletePath(outline);
        }
    }
    GdipDeletePen(native);
}

void GdiplusCanvas::clip(const Path& path) noexcept {
    GpPath* native = build(path);
    if (native == nullptr) return;
    // Intersecting can only make the clip smaller. To widen it again, save before clipping and
    // restore afterwards.
    note(GdipSetClipPath(graphics, native, CombineModeIntersect));
    GdipDeletePath(native);
}

void GdiplusCanvas::drawImage(const Bitmap& image, const RectF& dest) noexcept {
    const auto* bitmap = dynamic_cast<const GdiplusBitmap*>(&image);
    if (bitmap == nullptr) {
        status = static_cast<std::int32_t>(InvalidParameter);
        return;
    }
    // Shrinking without turning: draw a copy filtered once to the device size, nearly 1:1, instead of
    // filtering the whole picture down again every frame.
    const GdiplusBitmap* source = bitmap;
    InterpolationMode mode = InterpolationModeHighQualityBicubic;
    GdipGetInterpolationMode(graphics, &mode);
    // Only the default high-quality filter uses the shrunk copy; a caller who chose another filter
    // gets it applied to the full picture.
    if (mode == InterpolationModeHighQualityBicubic) {
        const Matrix m = currentTransform();
        const double deviceWidth = dest.width * m.m11, deviceHeight = dest.height * m.m22;
        // The copy is used only without rotation, skew or mirroring and when both sides shrink
        // below 90 percent. A picture 200 wide drawn 100 wide at scale 1.5 covers 150 pixels,
        // under the limit of 180, so a copy 150 wide is made. At scale 1.85 it covers 185 and the
        // full picture is drawn.
        if (m.m12 == 0.0 && m.m21 == 0.0 && deviceWidth > 0 && deviceHeight > 0 &&
            deviceWidth < bitmap->width() * 0.9 && deviceHeight < bitmap->height() * 0.9)
            if (const GdiplusBitmap* small =
                    bitmap->shrunk(static_cast<int>(std::ceil(deviceWidth)), static_cast<int>(std::ceil(deviceHeight))))
                source = small;
    }
    note(
        GdipDrawImageRect(graphics, source->native(), real(dest.x), real(dest.y), real(dest.width), real(dest.height)));
}

// Draws one line of text, at the left of the box and centred vertically. Empty text is skipped
// without touching the status.
void GdiplusCanvas::drawText(std::string_view utf8, const RectF& box, const TextStyle& style) noexcept {
    try {
        const std::wstring text = text::wideFromUtf8(utf8);
        if (text.empty()) return;
        GpFontFamily* family = fonts.family(style.family);
        if (family == nullptr) {
            status = static_cast<std::int32_t>(FontFamilyNotFound);
            return;
        }
        // All three start as null so that the clean-up below works whichever step failed. The
        // calls that can throw come before this point, so an exception leaves none of them behind.
        // The family is not deleted, as the cache owns it.
        GpFont* font = nullptr;
        GpStringFormat* format = nullptr;
        GpSolidFill* brush = nullptr;
        GpStatus result =
            GdipCreateFont(family, real(style.sizePx), style.bold ? FontStyleBold : FontStyleRegular, UnitWorld, &font);
        if (result == Ok) result = GdipCreateStringFormat(StringFormatFlagsNoWrap, LANG_NEUTRAL, &format);
        if (result == Ok) result = GdipSetStringFormatAlign(format, StringAlignmentNear);
        if (result == Ok) result = GdipSetStringFormatLineAlign(format, StringAlignmentCenter);
        if (result == Ok)
            result = GdipSetStringFormatTrimming(format,
                                                 style.ellipsis ? StringTrimmingEllipsisCharacter : StringTrimmingNone);
        if (result == Ok) result = GdipCreateSolidFill(style.color, &brush);
        if (result == Ok) {
            const GpRectF layout = rectOf(box);
            result =
                GdipDrawString(graphics, text.c_str(), static_cast<INT>(text.size()), font, &layout, format, brush);
        }
        note(result);
        if (brush != nullptr) GdipDeleteBrush(brush);
        if (format != nullptr) GdipDeleteStringFormat(format);
        if (font != nullptr) GdipDeleteFont(font);
    } catch (...) {
        status = static_cast<std::int32_t>(OutOfMemory);
    }
}

//------------------------------------------------------------------------ factory

std::unique_ptr<Bitmap> GdiplusCanvasFactory::createBitmap(int width, int height) noexcept {
    return GdiplusBitmap::create(width, height);
}

std::unique_ptr<Bitmap> GdiplusCanvasFactory::decodeImage(std::span<const std::uint8_t> encoded) noexcept {
    return GdiplusBitmap::decode(encoded);
}

// Returns null if the bitmap is not a GDI+ one or a step fails. The canvas refers to both the
// bitmap and this factory's fonts, so it must be gone before either of them.
std::unique_ptr<Canvas> GdiplusCanvasFactory::createCanvas(Bitmap& target) noexcept {
    auto* bitmap = dynamic_cast<GdiplusBitmap*>(&target);
    if (bitmap == nullptr) return nullptr;
    GpGraphics* graphics = nullptr;
    if (GdipGetImageGraphicsContext(bitmap->native(), &graphics) != Ok) return nullptr;
    auto canvas = std::unique_ptr<Canvas>(new (std::nothrow) GdiplusCanvas(graphics, fonts, bitmap));
    // No canvas was made to take over the graphics object, so it is deleted here.
    if (!canvas) GdipDeleteGraphics(graphics);
    return canvas;
}

std::unique_ptr<GdiplusCanvas> GdiplusCanvasFactory::createCanvas(HDC dc) noexcept {
    GpGraphics* graphics = nullptr;
    // The context is only borrowed: it has to stay valid while the canvas exists, and releasing it
    // remains the caller's task.
    if (dc == nullptr || GdipCreateFromHDC(dc, &graphics) != Ok) return nullptr;
    auto canvas = std::unique_ptr<GdiplusCanvas>(new (std::nothrow) GdiplusCanvas(graphics, fonts));
    if (!canvas) GdipDeleteGraphics(graphics);
    return canvas;
}

} // namespace tovin::win32
