// What eight trotting sprites cost the platform alone, without the stage: a translucent panel the
// size of the ledge at the bottom of the screen, eight cats of the starter sheet trotting to and fro
// across it at the ledge's walking pace (about 60 px a second, drawn on a 30-a-second grid, the
// sprite's frames at 8 a second), their bounce included.
//
//   RasterFloorBench <mode> <sheet.png> [seconds] [frames a second, default 30], the mode one of
//   raster    a QRasterWindow that repaints and flushes only the rectangles the sprites left and entered
//   quick     a QQuickWindow on the software renderer, one item with an image node per sprite
//   xrender   no toolkit drawing: the sheet lives in the X server (a picture of its own); each frame
//             clears what a sprite left and composites its frame where it stands, a few small
//             requests and no pixels sent
//   xledge    the whole ledge drawn by the X server from pictures it holds: the board under the
//             sprites, a soft shadow under each and the sheet; each frame puts back the board where
//             something changed and composites shadows and sprites over it, back to front; the
//             bounce steps 15 times a second, the sheet's frame changes on every step, and the
//             panel's input shape follows the sprites' boxes four times a second
//   xledge-8  the same with the sheet's frames at 8 a second
//   window    draws nothing: maps a plain opaque window over the desktop above the dock and prints
//             "window <id>", for `xpenguins --id`: under a compositor, penguins drawn on the root
//             window are never shown, in a window of their own they are composited as the ledge is
//
// The sprites are 40 px boxes; TARVEL_FLOOR_SPRITE=<px> draws them larger or smaller.
//
// bench/raster-floor runs them beside xpenguins on the desktop of the ledge benchmarks. The program
// prints the frames it drew; CPU is read from outside.

#include <QBackingStore>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRasterWindow>
#include <QSGImageNode>
#include <QScreen>
#include <QTimer>

#include <xcb/render.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int floorSprites = 8;
constexpr QSize floorPanel(1324, 241);
int floorSize = 40;               // the sprite's box on screen, TARVEL_FLOOR_SPRITE pixels if set
constexpr double floorSpeed = 60; // px a second
double floorGrid = 30;            // frames a second while anything moves (the glide's grid)
constexpr double floorFps = 8;    // the sheet's frames a second

struct FloorSprite {
    double x = 0;
    double dir = 1;
    QRect drawn;
};

// Where a sprite stands at t, and which sheet frame it shows.
QRect floorRect(const FloorSprite& s, double t)
{
    const double bob = std::abs(std::sin(t * M_PI * 2)) * 0.035 * floorSize;
    return QRect(int(std::round(s.x)), floorPanel.height() - 50 - floorSize - int(std::round(bob)), floorSize, floorSize);
}

int floorFrame(double t, int frames) { return int(std::floor(t * floorFps)) % frames; }

void floorPlace(QWindow& w)
{
    w.setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus | Qt::BypassWindowManagerHint |
               Qt::WindowStaysOnBottomHint);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    w.setGeometry(QRect(QPoint(screen.center().x() - floorPanel.width() / 2, screen.bottom() - floorPanel.height() - 40),
                        floorPanel));
}

void floorStep(std::array<FloorSprite, floorSprites>& sprites, double dt)
{
    for (FloorSprite& s : sprites) {
        s.x += s.dir * floorSpeed * dt;
        if (s.x < 10 || s.x > floorPanel.width() - floorSize - 10)
            s.dir = -s.dir;
    }
}

class FloorRaster : public QRasterWindow {
public:
    FloorRaster(const QImage& sheet, int frames) : m_sheet(sheet), m_frames(frames)
    {
        QSurfaceFormat f = format();
        f.setAlphaBufferSize(8);
        setFormat(f);
        floorPlace(*this);
        for (int i = 0; i < floorSprites; ++i)
            m_sprites[size_t(i)] = {40.0 + i * 150.0, i % 2 ? -1.0 : 1.0, {}};
    }
    void advance(double t, double dt)
    {
        m_t = t;
        floorStep(m_sprites, dt);
        QRegion dirty;
        for (FloorSprite& s : m_sprites) {
            const QRect now = floorRect(s, t);
            dirty += s.drawn | now;
        }
        update(dirty);
    }
    qint64 frames = 0;

protected:
    void paintEvent(QPaintEvent* e) override
    {
        ++frames;
        QPainter p(this);
        p.setClipRegion(e->region());
        p.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect& r : e->region())
            p.fillRect(r, Qt::transparent);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const int frame = floorFrame(m_t, m_frames);
        for (FloorSprite& s : m_sprites) {
            s.drawn = floorRect(s, m_t);
            const QRect source(frame * 64, 0, 64, 64);
            if (s.dir < 0) {
                p.save();
                p.translate(s.drawn.center().x() + 1, 0);
                p.scale(-1, 1);
                p.drawImage(QRect(-floorSize / 2, s.drawn.y(), floorSize, floorSize), m_sheet, source);
                p.restore();
            } else {
                p.drawImage(s.drawn, m_sheet, source);
            }
        }
    }

private:
    QImage m_sheet;
    int m_frames;
    double m_t = 0;
    std::array<FloorSprite, floorSprites> m_sprites;
};

class FloorItem : public QQuickItem {
public:
    FloorItem(QQuickItem* parent, const QImage& sheet) : QQuickItem(parent), m_sheet(sheet)
    {
        setFlag(ItemHasContents);
        setSize(QSizeF(floorSize, floorSize));
    }
    void show(int frame, bool mirrored)
    {
        if (frame == m_frame && mirrored == m_mirrored)
            return;
        m_frame = frame;
        m_mirrored = mirrored;
        update();
    }

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override
    {
        auto* node = static_cast<QSGImageNode*>(old);
        if (!node) {
            node = window()->createImageNode();
            m_texture.reset(window()->createTextureFromImage(m_sheet));
            node->setTexture(m_texture.get());
            node->setFiltering(QSGTexture::Linear);
            node->setRect(QRectF(0, 0, floorSize, floorSize));
        }
        node->setSourceRect(QRectF(m_frame * 64, 0, 64, 64));
        node->setTextureCoordinatesTransform(m_mirrored ? QSGImageNode::MirrorHorizontally : QSGImageNode::NoTransform);
        return node;
    }

private:
    QImage m_sheet;
    int m_frame = -1;
    bool m_mirrored = false;
    std::unique_ptr<QSGTexture> m_texture;
};

// A connection to the X server and a translucent override-redirect panel of the ledge's size and
// place, with the picture formats and the upload the X Render modes share.
class FloorXPanel {
public:
    FloorXPanel()
    {
        m_c = xcb_connect(nullptr, nullptr);
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        // A 32-bit visual: the panel is translucent, as the ledge's.
        xcb_visualid_t visual = 0;
        for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem && !visual; xcb_depth_next(&d))
            if (d.data->depth == 32)
                for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
                    if (v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR) {
                        visual = v.data->visual_id;
                        break;
                    }
        if (!visual)
            return;
        const xcb_colormap_t colormap = xcb_generate_id(m_c);
        xcb_create_colormap(m_c, XCB_COLORMAP_ALLOC_NONE, colormap, screen->root, visual);
        window = xcb_generate_id(m_c);
        const uint32_t values[] = {0, 0, 1, colormap};
        const int x = screen->width_in_pixels / 2 - floorPanel.width() / 2;
        const int y = screen->height_in_pixels - floorPanel.height() - 40;
        xcb_create_window(m_c, 32, window, screen->root, int16_t(x), int16_t(y), uint16_t(floorPanel.width()),
                          uint16_t(floorPanel.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_COLORMAP, values);
        auto* formats = xcb_render_query_pict_formats_reply(m_c, xcb_render_query_pict_formats(m_c), nullptr);
        xcb_render_pictformat_t windowFormat = 0;
        for (auto f = xcb_render_query_pict_formats_formats_iterator(formats); f.rem; xcb_render_pictforminfo_next(&f))
            if (f.data->depth == 32 && f.data->type == XCB_RENDER_PICT_TYPE_DIRECT && f.data->direct.alpha_mask == 0xff &&
                f.data->direct.alpha_shift == 24 && f.data->direct.red_shift == 16)
                m_argb = f.data->id;
        for (auto s = xcb_render_query_pict_formats_screens_iterator(formats); s.rem; xcb_render_pictscreen_next(&s))
            for (auto d = xcb_render_pictscreen_depths_iterator(s.data); d.rem; xcb_render_pictdepth_next(&d))
                for (auto v = xcb_render_pictdepth_visuals_iterator(d.data); v.rem; xcb_render_pictvisual_next(&v))
                    if (v.data->visual == visual)
                        windowFormat = v.data->format;
        free(formats);
        picture = xcb_generate_id(m_c);
        xcb_render_create_picture(m_c, picture, window, windowFormat, 0, nullptr);
    }
    ~FloorXPanel() { xcb_disconnect(m_c); }
    FloorXPanel(const FloorXPanel&) = delete;
    FloorXPanel& operator=(const FloorXPanel&) = delete;
    bool valid() const { return window != 0; }
    xcb_connection_t* connection() const { return m_c; }

    // A server-side picture holding `image`, sent once, in strips that fit a plain request.
    xcb_render_picture_t upload(const QImage& image)
    {
        const QImage argb = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const xcb_pixmap_t pixmap = xcb_generate_id(m_c);
        xcb_create_pixmap(m_c, 32, pixmap, window, uint16_t(argb.width()), uint16_t(argb.height()));
        const xcb_gcontext_t gc = xcb_generate_id(m_c);
        xcb_create_gc(m_c, gc, pixmap, 0, nullptr);
        const int rows = std::max(1, 200'000 / int(argb.bytesPerLine()));
        for (int y = 0; y < argb.height(); y += rows) {
            const int n = std::min(rows, argb.height() - y);
            xcb_put_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, uint16_t(argb.width()), uint16_t(n), 0, int16_t(y), 0,
                          32, uint32_t(argb.bytesPerLine() * n), argb.constScanLine(y));
        }
        xcb_free_gc(m_c, gc);
        const xcb_render_picture_t result = xcb_generate_id(m_c);
        xcb_render_create_picture(m_c, result, pixmap, m_argb, 0, nullptr);
        xcb_free_pixmap(m_c, pixmap); // the picture keeps it
        return result;
    }

    xcb_window_t window = 0;
    xcb_render_picture_t picture = 0;

private:
    xcb_connection_t* m_c = nullptr;
    xcb_render_pictformat_t m_argb = 0;
};

xcb_rectangle_t floorXRect(const QRect& r)
{
    return {int16_t(r.x()), int16_t(r.y()), uint16_t(r.width()), uint16_t(r.height())};
}

// Eight sprites drawn by the X server from a copy of the sheet it holds.
class FloorXRender {
public:
    FloorXRender(const QImage& sheet, int frames) : m_frames(frames)
    {
        if (!m_panel.valid())
            return;
        m_c = m_panel.connection();
        // The sheet at the sprites' size, and turned, uploaded once.
        const QImage sized = sheet.scaled(floorSize * frames, floorSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        m_sheet = m_panel.upload(sized);
        m_turned = m_panel.upload(sized.mirrored(true, false));
        for (int i = 0; i < floorSprites; ++i)
            m_sprites[size_t(i)] = {40.0 + i * 150.0, i % 2 ? -1.0 : 1.0, {}};
        xcb_map_window(m_c, m_panel.window);
        xcb_flush(m_c);
    }
    bool valid() const { return m_panel.valid(); }

    void advance(double t, double dt)
    {
        floorStep(m_sprites, dt);
        const int frame = floorFrame(t, m_frames);
        const xcb_render_color_t clear{0, 0, 0, 0};
        for (FloorSprite& s : m_sprites) {
            const QRect now = floorRect(s, t);
            if (s.drawn.isValid()) {
                const xcb_rectangle_t r = floorXRect(s.drawn);
                xcb_render_fill_rectangles(m_c, XCB_RENDER_PICT_OP_SRC, m_panel.picture, clear, 1, &r);
            }
            // The turned sheet holds its frames in the opposite order.
            const int column = s.dir < 0 ? m_frames - 1 - frame : frame;
            xcb_render_composite(m_c, XCB_RENDER_PICT_OP_OVER, s.dir < 0 ? m_turned : m_sheet, XCB_NONE,
                                 m_panel.picture, int16_t(column * floorSize), 0, 0, 0, int16_t(now.x()), int16_t(now.y()),
                                 uint16_t(floorSize), uint16_t(floorSize));
            s.drawn = now;
        }
        xcb_flush(m_c);
        ++frames;
    }
    qint64 frames = 0;

private:
    FloorXPanel m_panel;
    xcb_connection_t* m_c = nullptr;
    xcb_render_picture_t m_sheet = 0, m_turned = 0;
    int m_frames;
    std::array<FloorSprite, floorSprites> m_sprites;
};

// The ledge as the X server would draw it from pictures it holds: the board (the ledge's translucent
// surface under the pieces), a soft shadow under each sprite and the sheet, each uploaded once. A
// frame sets the panel's clip to the rectangles that changed, puts the board back there and
// composites the shadows and sprites over it, back to front; the panel's input shape follows the
// sprites' boxes a few times a second, as the stage's input region does while the pointer is away.
// Positions step on the glide's grid, the bounce on its own coarser grid, and the sheet's frames
// change either on every step or at the sheet's own rate.
class FloorXLedge {
public:
    static constexpr double bounceRate = 15;    // the bounce's lowest frame rate
    static constexpr double shapeInterval = 0.25; // seconds between input shapes

    FloorXLedge(const QImage& sheet, int frames, bool framePerStep)
        : m_frames(frames), m_framePerStep(framePerStep)
    {
        if (!m_panel.valid())
            return;
        m_c = m_panel.connection();
        const QImage sized = sheet.scaled(floorSize * frames, floorSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        m_sheet = m_panel.upload(sized);
        m_turned = m_panel.upload(sized.mirrored(true, false));
        m_board = m_panel.upload(board());
        for (int i = 0; i < floorSprites; ++i) {
            m_sprites[size_t(i)] = {40.0 + i * 150.0, i % 2 ? -1.0 : 1.0, {}};
            // Sprites of slightly different widths cast shadows of their own.
            const QImage shadow = shadowPicture(int(std::round(floorSize * (0.8 + 0.03 * i))));
            m_shadowSize[size_t(i)] = shadow.size();
            m_shadows[size_t(i)] = m_panel.upload(shadow);
        }
        xcb_map_window(m_c, m_panel.window);
        xcb_flush(m_c);
    }
    bool valid() const { return m_panel.valid(); }

    void advance(double t, double dt)
    {
        floorStep(m_sprites, dt);
        ++m_step;
        const double bounceT = std::floor(t * bounceRate) / bounceRate;
        const int frame = m_framePerStep ? int(m_step % m_frames) : floorFrame(t, m_frames);
        std::array<Drawn, floorSprites> now;
        std::vector<QRect> damage;
        if (!m_shown)
            damage.push_back(QRect(QPoint(), floorPanel));
        for (size_t i = 0; i < floorSprites; ++i) {
            const FloorSprite& s = m_sprites[i];
            Drawn& n = now[i];
            n.sprite = floorRect(s, bounceT);
            const int feet = floorPanel.height() - 50;
            const QSize shadow = m_shadowSize[i];
            n.shadow = QRect(int(std::round(s.x)) + floorSize / 2 - shadow.width() / 2, feet - shadow.height() / 2,
                             shadow.width(), shadow.height());
            n.turned = s.dir < 0;
            // The turned sheet holds its frames in the opposite order.
            n.column = n.turned ? m_frames - 1 - frame : frame;
            const Drawn& was = m_drawn[i];
            if (m_shown && n.sprite == was.sprite && n.shadow == was.shadow && n.column == was.column &&
                n.turned == was.turned)
                continue;
            damage.push_back(n.sprite | n.shadow | was.sprite | was.shadow);
        }
        m_drawn = now;
        m_shown = true;
        if (damage.empty())
            return;
        std::vector<xcb_rectangle_t> clip;
        for (const QRect& r : damage)
            clip.push_back(floorXRect(r));
        const auto hits = [&damage](const QRect& r) {
            return std::any_of(damage.begin(), damage.end(), [&r](const QRect& d) { return d.intersects(r); });
        };
        const xcb_render_picture_t out = m_panel.picture;
        xcb_render_set_picture_clip_rectangles(m_c, out, 0, 0, uint32_t(clip.size()), clip.data());
        // The board goes back one rectangle at a time: the server reports a composite's damage as its
        // box within the clip's bounds, and the compositor repaints what is reported.
        for (const xcb_rectangle_t& r : clip)
            xcb_render_composite(m_c, XCB_RENDER_PICT_OP_SRC, m_board, XCB_NONE, out, r.x, r.y, 0, 0, r.x, r.y, r.width,
                                 r.height);
        for (size_t i = 0; i < floorSprites; ++i) {
            const Drawn& n = now[i];
            if (hits(n.shadow))
                xcb_render_composite(m_c, XCB_RENDER_PICT_OP_OVER, m_shadows[i], XCB_NONE, out, 0, 0, 0, 0,
                                     int16_t(n.shadow.x()), int16_t(n.shadow.y()), uint16_t(n.shadow.width()),
                                     uint16_t(n.shadow.height()));
            if (hits(n.sprite))
                xcb_render_composite(m_c, XCB_RENDER_PICT_OP_OVER, n.turned ? m_turned : m_sheet, XCB_NONE, out,
                                     int16_t(n.column * floorSize), 0, 0, 0, int16_t(n.sprite.x()), int16_t(n.sprite.y()),
                                     uint16_t(floorSize), uint16_t(floorSize));
        }
        if (t >= m_shapedAt + shapeInterval) {
            m_shapedAt = t;
            std::array<xcb_rectangle_t, floorSprites> boxes;
            for (size_t i = 0; i < floorSprites; ++i)
                boxes[i] = floorXRect(now[i].sprite);
            xcb_shape_rectangles(m_c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, m_panel.window,
                                 0, 0, uint32_t(boxes.size()), boxes.data());
            ++shapes;
        }
        xcb_flush(m_c);
        ++frames;
    }
    qint64 frames = 0;
    qint64 shapes = 0;

private:
    struct Drawn {
        QRect sprite;
        QRect shadow;
        int column = -1;
        bool turned = false;
    };

    // The ledge's surface: a translucent face in a wood tone under a lighter rim, a seam along its
    // front and a warm daylight wash, over the Dock's top; the headroom above it is clear.
    static QImage board()
    {
        QImage image(floorPanel, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        const double w = floorPanel.width(), h = floorPanel.height();
        QPainterPath face;
        face.moveTo(24, h - 72);
        face.lineTo(w - 24, h - 72);
        face.quadTo(w - 2, h - 72, w, h - 44);
        face.lineTo(w, h - 30);
        face.lineTo(0, h - 30);
        face.lineTo(0, h - 44);
        face.quadTo(2, h - 72, 24, h - 72);
        QLinearGradient wood(0, h - 72, 0, h - 30);
        wood.setColorAt(0, QColor(176, 128, 84, 225));
        wood.setColorAt(1, QColor(122, 84, 52, 235));
        p.fillPath(face, wood);
        p.setPen(QPen(QColor(236, 204, 160, 230), 3));
        p.drawLine(QPointF(20, h - 71), QPointF(w - 20, h - 71));
        p.setPen(QPen(QColor(70, 46, 28, 200), 1.5));
        p.drawLine(QPointF(2, h - 40), QPointF(w - 2, h - 40));
        QLinearGradient wash(0, 0, w, 0);
        wash.setColorAt(0, QColor(255, 200, 120, 40));
        wash.setColorAt(1, QColor(255, 230, 190, 12));
        p.fillPath(face, wash);
        return image;
    }

    // A soft contact shadow: a wide faint penumbra with a darker core, black over what lies beneath.
    static QImage shadowPicture(int width)
    {
        const int height = 14;
        QImage image(width + 12, height, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF centre(image.width() / 2.0, height / 2.0);
        p.translate(centre);
        p.scale(image.width() / 2.0, height / 2.0);
        QRadialGradient penumbra(QPointF(0, 0), 1);
        penumbra.setColorAt(0, QColor(0, 0, 0, 70));
        penumbra.setColorAt(1, QColor(0, 0, 0, 0));
        p.fillRect(QRectF(-1, -1, 2, 2), penumbra);
        p.scale(0.45, 0.6);
        QRadialGradient core(QPointF(0, 0), 1);
        core.setColorAt(0, QColor(0, 0, 0, 110));
        core.setColorAt(1, QColor(0, 0, 0, 0));
        p.fillRect(QRectF(-1, -1, 2, 2), core);
        return image;
    }

    FloorXPanel m_panel;
    xcb_connection_t* m_c = nullptr;
    xcb_render_picture_t m_sheet = 0, m_turned = 0, m_board = 0;
    std::array<xcb_render_picture_t, floorSprites> m_shadows{};
    std::array<QSize, floorSprites> m_shadowSize;
    int m_frames;
    bool m_framePerStep;
    bool m_shown = false;
    qint64 m_step = 0;
    double m_shapedAt = -1;
    std::array<FloorSprite, floorSprites> m_sprites;
    std::array<Drawn, floorSprites> m_drawn;
};

// A plain window of the root's depth over the desktop above the dock, for another program to draw in.
class FloorHolder {
public:
    FloorHolder()
    {
        m_c = xcb_connect(nullptr, nullptr);
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        window = xcb_generate_id(m_c);
        const uint32_t values[] = {0x3a6ea5, 1}; // the desktop's blue, override-redirect
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, screen->width_in_pixels,
                          uint16_t(screen->height_in_pixels - 40), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(m_c, window);
        xcb_aux_sync(m_c);
    }
    ~FloorHolder() { xcb_disconnect(m_c); }
    FloorHolder(const FloorHolder&) = delete;
    FloorHolder& operator=(const FloorHolder&) = delete;
    xcb_window_t window = 0;

private:
    static void xcb_aux_sync(xcb_connection_t* c) { free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }
    xcb_connection_t* m_c = nullptr;
};

} // namespace

int main(int argc, char** argv)
{
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray("raster");
    if (mode == "quick")
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: RasterFloorBench raster|quick|xrender|xledge|xledge-8|window <sheet.png> [seconds] [frames a second]\n");
        return 2;
    }
    const QImage sheet = QImage(QString::fromLocal8Bit(argv[2])).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (sheet.isNull()) {
        std::fprintf(stderr, "RasterFloorBench: cannot read %s\n", argv[2]);
        return 1;
    }
    const int frames = std::max(1, sheet.width() / 64);
    const double seconds = argc > 3 ? std::atof(argv[3]) : 30;
    if (argc > 4 && std::atof(argv[4]) > 0)
        floorGrid = std::atof(argv[4]);
    if (const int side = qEnvironmentVariableIntValue("TARVEL_FLOOR_SPRITE"); side > 0)
        floorSize = side;

    QElapsedTimer clock;
    clock.start();
    QTimer grid;
    grid.setTimerType(Qt::PreciseTimer);
    double last = 0;
    std::function<qint64()> drawn;

    std::unique_ptr<FloorRaster> raster;
    std::unique_ptr<FloorXRender> xrender;
    std::unique_ptr<FloorXLedge> xledge;
    std::unique_ptr<FloorHolder> holder;
    std::unique_ptr<QQuickWindow> quick;
    std::array<FloorSprite, floorSprites> sprites;
    std::vector<FloorItem*> items;
    if (mode == "quick") {
        quick = std::make_unique<QQuickWindow>();
        QSurfaceFormat f = quick->format();
        f.setAlphaBufferSize(8);
        quick->setFormat(f);
        quick->setColor(Qt::transparent);
        floorPlace(*quick);
        for (int i = 0; i < floorSprites; ++i) {
            sprites[size_t(i)] = {40.0 + i * 150.0, i % 2 ? -1.0 : 1.0, {}};
            items.push_back(new FloorItem(quick->contentItem(), sheet));
        }
        auto count = std::make_shared<qint64>(0);
        QObject::connect(quick.get(), &QQuickWindow::frameSwapped, quick.get(), [count] { ++*count; });
        drawn = [count] { return *count; };
        QObject::connect(&grid, &QTimer::timeout, [&] {
            const double t = clock.nsecsElapsed() / 1e9;
            floorStep(sprites, t - last);
            last = t;
            for (int i = 0; i < floorSprites; ++i) {
                const QRect r = floorRect(sprites[size_t(i)], t);
                items[size_t(i)]->setPosition(r.topLeft());
                items[size_t(i)]->show(floorFrame(t, frames), sprites[size_t(i)].dir < 0);
            }
        });
        quick->show();
    } else if (mode == "xrender") {
        xrender = std::make_unique<FloorXRender>(sheet, frames);
        if (!xrender->valid()) {
            std::fprintf(stderr, "RasterFloorBench: no 32-bit visual\n");
            return 1;
        }
        drawn = [&] { return xrender->frames; };
        QObject::connect(&grid, &QTimer::timeout, [&] {
            const double t = clock.nsecsElapsed() / 1e9;
            xrender->advance(t, t - last);
            last = t;
        });
    } else if (mode == "window") {
        holder = std::make_unique<FloorHolder>();
        std::printf("window 0x%x\n", holder->window);
        std::fflush(stdout);
        drawn = [] { return qint64(0); };
    } else if (mode == "xledge" || mode == "xledge-8") {
        xledge = std::make_unique<FloorXLedge>(sheet, frames, mode == "xledge");
        if (!xledge->valid()) {
            std::fprintf(stderr, "RasterFloorBench: no 32-bit visual\n");
            return 1;
        }
        drawn = [&] { return xledge->frames; };
        QObject::connect(&grid, &QTimer::timeout, [&] {
            const double t = clock.nsecsElapsed() / 1e9;
            xledge->advance(t, t - last);
            last = t;
        });
    } else {
        raster = std::make_unique<FloorRaster>(sheet, frames);
        drawn = [&] { return raster->frames; };
        QObject::connect(&grid, &QTimer::timeout, [&] {
            const double t = clock.nsecsElapsed() / 1e9;
            raster->advance(t, t - last);
            last = t;
        });
        raster->show();
    }
    // Ticks on the grid's lines, as the figures' shared ticker wakes them.
    QObject::connect(&grid, &QTimer::timeout, [&] {
        const double t = clock.nsecsElapsed() / 1e9;
        grid.start(int(std::ceil((std::floor(t * floorGrid + 1e-9) + 1) / floorGrid * 1000 - t * 1000)));
    });
    grid.setSingleShot(true);
    if (!holder)
        grid.start(0);
    QTimer::singleShot(int(seconds * 1000), &app, [&] {
        std::printf("%s frames %lld in %.1f s", mode.constData(), static_cast<long long>(drawn()), seconds);
        if (xledge)
            std::printf(", input shapes %lld", static_cast<long long>(xledge->shapes));
        std::printf("\n");
        std::fflush(stdout);
        app.quit();
    });
    return app.exec();
}
