// What eight trotting sprites cost the platform alone, without the stage: a translucent panel the
// size of the ledge at the bottom of the screen, eight cats of the starter sheet trotting to and fro
// across it at the ledge's walking pace (about 60 px a second, drawn on a 30-a-second grid, the
// sprite's frames at 8 a second), their bounce included.
//
//   RasterFloorBench raster <sheet.png> [seconds] [frames a second, default 30]   a QRasterWindow that repaints and flushes only the
//                                                   rectangles the sprites left and entered
//   RasterFloorBench quick <sheet.png> [seconds]    a QQuickWindow on the software renderer, one item
//                                                   with an image node per sprite
//   RasterFloorBench xrender <sheet.png> [seconds]  no toolkit drawing: the sheet lives in the X server
//                                                   (a picture of its own); each frame clears what a
//                                                   sprite left and composites its frame where it
//                                                   stands, a few small requests and no pixels sent
//
// bench/raster-floor runs both beside xpenguins on the desktop of the ledge benchmarks. The program
// prints the frames it drew; CPU is read from outside.

#include <QBackingStore>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRasterWindow>
#include <QSGImageNode>
#include <QScreen>
#include <QTimer>

#include <xcb/render.h>
#include <xcb/xcb.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

constexpr int floorSprites = 8;
constexpr QSize floorPanel(1324, 241);
constexpr int floorSize = 40;     // the sprite's box on screen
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

// Eight sprites drawn by the X server from a copy of the sheet it holds.
class FloorXRender {
public:
    FloorXRender(const QImage& sheet, int frames) : m_frames(frames)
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
        m_window = xcb_generate_id(m_c);
        const uint32_t values[] = {0, 0, 1, colormap};
        const int x = screen->width_in_pixels / 2 - floorPanel.width() / 2;
        const int y = screen->height_in_pixels - floorPanel.height() - 40;
        xcb_create_window(m_c, 32, m_window, screen->root, int16_t(x), int16_t(y), uint16_t(floorPanel.width()),
                          uint16_t(floorPanel.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_COLORMAP, values);
        auto* formats = xcb_render_query_pict_formats_reply(m_c, xcb_render_query_pict_formats(m_c), nullptr);
        xcb_render_pictformat_t argb = 0, windowFormat = 0;
        for (auto f = xcb_render_query_pict_formats_formats_iterator(formats); f.rem; xcb_render_pictforminfo_next(&f))
            if (f.data->depth == 32 && f.data->type == XCB_RENDER_PICT_TYPE_DIRECT && f.data->direct.alpha_mask == 0xff &&
                f.data->direct.alpha_shift == 24 && f.data->direct.red_shift == 16)
                argb = f.data->id;
        for (auto s = xcb_render_query_pict_formats_screens_iterator(formats); s.rem; xcb_render_pictscreen_next(&s))
            for (auto d = xcb_render_pictscreen_depths_iterator(s.data); d.rem; xcb_render_pictdepth_next(&d))
                for (auto v = xcb_render_pictdepth_visuals_iterator(d.data); v.rem; xcb_render_pictvisual_next(&v))
                    if (v.data->visual == visual)
                        windowFormat = v.data->format;
        free(formats);
        // The sheet at the sprites' size, and turned, uploaded once.
        const QImage sized = sheet.scaled(floorSize * frames, floorSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        m_sheet = upload(sized, argb);
        m_turned = upload(sized.mirrored(true, false), argb);
        m_picture = xcb_generate_id(m_c);
        xcb_render_create_picture(m_c, m_picture, m_window, windowFormat, 0, nullptr);
        for (int i = 0; i < floorSprites; ++i)
            m_sprites[size_t(i)] = {40.0 + i * 150.0, i % 2 ? -1.0 : 1.0, {}};
        xcb_map_window(m_c, m_window);
        xcb_flush(m_c);
    }
    ~FloorXRender() { xcb_disconnect(m_c); }
    bool valid() const { return m_window != 0; }

    void advance(double t, double dt)
    {
        floorStep(m_sprites, dt);
        const int frame = floorFrame(t, m_frames);
        const xcb_render_color_t clear{0, 0, 0, 0};
        for (FloorSprite& s : m_sprites) {
            const QRect now = floorRect(s, t);
            if (s.drawn.isValid()) {
                const QRect old = s.drawn;
                const xcb_rectangle_t r{int16_t(old.x()), int16_t(old.y()), uint16_t(old.width()), uint16_t(old.height())};
                xcb_render_fill_rectangles(m_c, XCB_RENDER_PICT_OP_SRC, m_picture, clear, 1, &r);
            }
            // The turned sheet holds its frames in the opposite order.
            const int column = s.dir < 0 ? m_frames - 1 - frame : frame;
            xcb_render_composite(m_c, XCB_RENDER_PICT_OP_OVER, s.dir < 0 ? m_turned : m_sheet, XCB_NONE, m_picture,
                                 int16_t(column * floorSize), 0, 0, 0, int16_t(now.x()), int16_t(now.y()), floorSize, floorSize);
            s.drawn = now;
        }
        xcb_flush(m_c);
        ++frames;
    }
    qint64 frames = 0;

private:
    xcb_render_picture_t upload(const QImage& image, xcb_render_pictformat_t format)
    {
        const QImage argb = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const xcb_pixmap_t pixmap = xcb_generate_id(m_c);
        xcb_create_pixmap(m_c, 32, pixmap, m_window, uint16_t(argb.width()), uint16_t(argb.height()));
        const xcb_gcontext_t gc = xcb_generate_id(m_c);
        xcb_create_gc(m_c, gc, pixmap, 0, nullptr);
        xcb_put_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, uint16_t(argb.width()), uint16_t(argb.height()), 0, 0, 0,
                      32, uint32_t(argb.sizeInBytes()), argb.constBits());
        xcb_free_gc(m_c, gc);
        const xcb_render_picture_t picture = xcb_generate_id(m_c);
        xcb_render_create_picture(m_c, picture, pixmap, format, 0, nullptr);
        return picture;
    }

    xcb_connection_t* m_c = nullptr;
    xcb_window_t m_window = 0;
    xcb_render_picture_t m_picture = 0, m_sheet = 0, m_turned = 0;
    int m_frames;
    std::array<FloorSprite, floorSprites> m_sprites;
};

} // namespace

int main(int argc, char** argv)
{
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray("raster");
    if (mode == "quick")
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: RasterFloorBench raster|quick|xrender <sheet.png> [seconds] [frames a second]\n");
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

    QElapsedTimer clock;
    clock.start();
    QTimer grid;
    grid.setTimerType(Qt::PreciseTimer);
    double last = 0;
    std::function<qint64()> drawn;

    std::unique_ptr<FloorRaster> raster;
    std::unique_ptr<FloorXRender> xrender;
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
    grid.start(0);
    QTimer::singleShot(int(seconds * 1000), &app, [&] {
        std::printf("%s frames %lld in %.1f s\n", mode.constData(), static_cast<long long>(drawn()), seconds);
        std::fflush(stdout);
        app.quit();
    });
    return app.exec();
}
