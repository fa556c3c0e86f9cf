/*
 * Draws a small live picture of the stage: a wallpaper card with weather, a glass dock row, the
 * board, a stage view and an input layer over it, and status text on top. A new size, stage, stage
 * view or input layer, or a change of the stage's geometry, ends in relayout(), which scales the
 * live geometry down with previewGeometry(), stores it in m_preview and places the children from
 * it. The backdrop and chrome are painted by functions that read the settings, shelf and world as
 * they paint, so the signal handlers must ask those layers to repaint. The view and input layer
 * come from outside or from attachAppStage().
 */
#include "stage/StagePreviewItem.h"
#include "stage/StageLayerView.h"

#include "platform/Clock.h"
#include "platform/Settings.h"
#include "stage/StageBoard.h"
#include "stage/StageController.h"
#include "stage/StageInputItem.h"
#include "stage/StageMenu.h"
#include "world/Wallpaper.h"
#include "world/LedgeSurface.h"
#include "world/PowerGuard.h"
#include "world/Shelf.h"
#include "world/WeatherParticles.h"
#include "world/World.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// A layer painted by a function of its owner; repainted only when the owner asks.
class PaintedLayer final : public QQuickPaintedItem {
public:
    PaintedLayer(std::function<void(QPainter&, const QSizeF&)> draw, QQuickItem* parent)
        : QQuickPaintedItem(parent), m_draw(std::move(draw))
    {
        // The chrome lies above the input layer, so the layer must take no mouse buttons, or
        // presses would stop at it.
        setAntialiasing(true);
        setAcceptedMouseButtons(Qt::NoButton);
    }
    // The function runs anew on each repaint and gets the size of that moment, so what it reads
    // through its captures is current, not what held at construction.
    void paint(QPainter* painter) override { m_draw(*painter, size()); }

private:
    std::function<void(QPainter&, const QSizeF&)> m_draw;
};

// An application window on a rounded tile; our own drawing.
// Stand-ins for the dock's applications where the desktop has no icon theme: plain app tiles in
// muted colours, each with a simple white sign (a folder, a globe, a letter, a calendar, a note,
// a picture), so that the preview's dock reads as a row of applications and not one monitor.
const char* const fallbackSvgs[] = {
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 64 64"><rect x="4" y="4" width="56" height="56" rx="14" fill="#5b8fd6"/><path d="M16 22h12l4 4h16v18H16z" fill="#fff" fill-opacity="0.92"/></svg>)svg",
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 64 64"><rect x="4" y="4" width="56" height="56" rx="14" fill="#4fa59a"/><circle cx="32" cy="32" r="14" fill="none" stroke="#fff" stroke-width="3.5"/><path d="M18 32h28M32 18c-6 8-6 20 0 28M32 18c6 8 6 20 0 28" fill="none" stroke="#fff" stroke-width="2.5"/></svg>)svg",
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 64 64"><rect x="4" y="4" width="56" height="56" rx="14" fill="#6f7fd0"/><rect x="15" y="20" width="34" height="24" rx="3" fill="#fff" fill-opacity="0.92"/><path d="M16 22l16 12 16-12" fill="none" stroke="#6f7fd0" stroke-width="2.5"/></svg>)svg",
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 64 64"><rect x="4" y="4" width="56" height="56" rx="14" fill="#d9735f"/><rect x="16" y="18" width="32" height="28" rx="4" fill="#fff" fill-opacity="0.92"/><rect x="16" y="18" width="32" height="8" rx="3" fill="#fff"/><path d="M22 32h4M30 32h4M38 32h4M22 39h4M30 39h4" stroke="#d9735f" stroke-width="3"/></svg>)svg",
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 64 64"><rect x="4" y="4" width="56" height="56" rx="14" fill="#d7a84a"/><rect x="19" y="15" width="26" height="34" rx="3" fill="#fff" fill-opacity="0.92"/><path d="M24 25h16M24 32h16M24 39h10" stroke="#d7a84a" stroke-width="2.5"/></svg>)svg",
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 64 64"><rect x="4" y="4" width="56" height="56" rx="14" fill="#8c6cc4"/><rect x="15" y="19" width="34" height="26" rx="3" fill="#fff" fill-opacity="0.92"/><path d="M18 42l9-10 7 7 5-5 8 8z" fill="#8c6cc4"/><circle cx="40" cy="26" r="3" fill="#8c6cc4"/></svg>)svg",
};

// A capsule of the translucent material with text, and optionally a dot before it.
QRectF drawCapsule(QPainter& p, QPointF at, bool alignRight, const QString& text, double pixelSize, double textOpacity,
                   double padX, double padY, std::optional<QColor> dot)
{
    // With alignRight, `at` is the capsule's top right corner, otherwise its top left. The
    // rectangle covered is returned.
    QFont font = QGuiApplication::font();
    font.setPixelSize(int(pixelSize));
    font.setWeight(QFont::Normal);
    const QFontMetricsF metrics(font);
    const double dotSize = 7, gap = 6;
    // A text 50 wide with a dot takes 50 + 7 + 6 = 63; with a padX of 9 on both sides the capsule
    // is 81 wide.
    const double contentWidth = metrics.horizontalAdvance(text) + (dot ? dotSize + gap : 0);
    const double height = std::ceil(metrics.height()) + 2 * padY;
    const double width = contentWidth + 2 * padX;
    const QRectF capsule(alignRight ? at.x() - width : at.x(), at.y(), width, height);
    QPainterPath shape;
    // A radius of half the height turns both ends into half circles.
    shape.addRoundedRect(capsule, height / 2, height / 2);
    p.fillPath(shape, QColor::fromRgbF(0.1f, 0.1f, 0.12f, 0.28f));
    double x = capsule.left() + padX;
    if (dot) {
        p.setPen(Qt::NoPen);
        p.setBrush(*dot);
        p.drawEllipse(QRectF(x, capsule.center().y() - dotSize / 2, dotSize, dotSize));
        x += dotSize + gap;
    }
    p.setFont(font);
    p.setPen(QColor::fromRgbF(1, 1, 1, float(textOpacity)));
    // After the dot has moved x on, what remains up to the right padding is just the measured
    // width of the text.
    p.drawText(QRectF(x, capsule.top(), capsule.right() - padX - x, capsule.height()), Qt::AlignVCenter | Qt::AlignLeft,
               text);
    return capsule;
}

} // namespace

// ---- the dock row

DockIconRow::DockIconRow(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setAcceptedMouseButtons(Qt::NoButton);
}

// The order counts: the row shows icons from the front of the list, so a narrow dock loses the
// last ones first.
const QStringList& DockIconRow::iconNames()
{
    // Desktop icon names standing for the applications a dock usually holds.
    static const QStringList names = {
        QStringLiteral("system-file-manager"),   QStringLiteral("internet-web-browser"),
        QStringLiteral("internet-mail"),         QStringLiteral("office-calendar"),
        QStringLiteral("x-office-address-book"), QStringLiteral("image-x-generic"),
        QStringLiteral("audio-x-generic"),       QStringLiteral("accessories-text-editor"),
        QStringLiteral("accessories-calculator"), QStringLiteral("utilities-terminal"),
        QStringLiteral("system-software-install"), QStringLiteral("preferences-system"),
    };
    return names;
}

const QList<QIcon>& DockIconRow::dockIcons()
{
    // The theme is asked once, on the first call, and the answer is kept while the program runs;
    // painting and counting therefore work on the same list.
    static const QList<QIcon> icons = iconsFromTheme(iconNames());
    return icons;
}

// A name the theme lacks is skipped, not replaced, so 12 names of which 5 are found give 5 icons.
// The drawn tiles step in only when none is found, and then as a whole set, so the two styles
// never mix and the result is not empty.
QList<QIcon> DockIconRow::iconsFromTheme(const QStringList& names)
{
    QList<QIcon> icons;
    for (const QString& name : names) {
        const QIcon icon = QIcon::fromTheme(name);
        // QIcon::fromTheme gives a null icon for a name it cannot find.
        if (!icon.isNull())
            icons.push_back(icon);
    }
    if (icons.isEmpty())
        icons = fallbackIcons();
    return icons;
}

QList<QIcon> DockIconRow::fallbackIcons()
{
    // Rendered once and then shared. Each tile is drawn at five sizes, so that QIcon can pick one
    // near the size asked for instead of stretching a single small image.
    static const QList<QIcon> icons = [] {
        QList<QIcon> made;
        for (const char* svg : fallbackSvgs) {
            // The inner braces matter: with parentheses throughout, C++ would read the line as the
            // declaration of a function.
            QSvgRenderer renderer{QByteArray(svg)};
            QIcon icon;
            for (int side : {16, 32, 64, 128, 256}) {
                QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
                // A new QImage holds undefined pixels; without the fill they would show around the
                // tile's rounded corners.
                image.fill(Qt::transparent);
                QPainter painter(&image);
                renderer.render(&painter);
                // The painter has to let go of the image before it is turned into a pixmap.
                painter.end();
                icon.addPixmap(QPixmap::fromImage(image));
            }
            made.push_back(icon);
        }
        return made;
    }();
    return icons;
}

// n icons need n * iconSize + (n - 1) * spacing, which is n * step - spacing, and a corner radius
// stays free at each end; solved for n, that is the quotient below. Width 400, icons of 42,
// spacing 5 and radius 12 give (5 + 400 - 24) / 47 = 8.1, so 8 icons, 371 wide. The result is at
// least 1, even with nothing available or no room, so a caller must still check its list.
int DockIconRow::visibleIconCount(int available, double width, double iconSize, double spacing, double radius)
{
    const double step = iconSize + spacing;
    // Written as a negation so that a step that is not a number is caught along with zero and
    // negative ones.
    if (available <= 0 || !(step > 0))
        return std::max(std::min(available, 1), 1);
    const double fits = std::floor((spacing + width - 2 * radius) / step);
    return std::max(1, std::min(available, fits > 0 ? int(fits) : 0));
}

// The radius shapes the glass and also takes room from the icons, so a new one needs a repaint.
// relayout() passes it each time, and an unchanged one costs nothing.
void DockIconRow::setCornerRadius(double radius)
{
    if (radius == m_radius)
        return;
    m_radius = radius;
    update();
}

int DockIconRow::shownIconCount() const
{
    // The factors 0.7 and 0.09 and their rounding must match those in paint(), or the count would
    // not fit the row drawn. A height of 60 gives icons of 42 and a spacing of 5.
    const double h = height();
    return visibleIconCount(int(dockIcons().size()), width(), std::round(h * 0.7), std::round(h * 0.09), m_radius);
}

void DockIconRow::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    // A mere move leaves the painted picture valid; a new size changes the icon size and perhaps
    // their number.
    if (newGeometry.size() != oldGeometry.size())
        update();
}

void DockIconRow::paint(QPainter* painter)
{
    if (width() <= 0 || height() <= 0)
        return;
    LedgeSurface::paintGlassBackground(*painter, QRectF(0, 0, width(), height()), m_radius);
    const double side = std::round(height() * 0.7);
    const double spacing = std::round(height() * 0.09);
    const int n = shownIconCount();
    // The row is centred: 8 icons of 42 with gaps of 5 are 371 wide, so in a width of 400 the
    // first starts at 14.5 and is drawn at 15.
    const double rowWidth = n * side + (n - 1) * spacing;
    double x = (width() - rowWidth) / 2;
    const double y = (height() - side) / 2;
    const auto& icons = dockIcons();
    // The count is at least 1 whatever the list holds, hence the second bound on the index.
    for (int i = 0; i < n && i < icons.size(); ++i) {
        icons[i].paint(painter, QRect(qRound(x), qRound(y), int(side), int(side)));
        x += side + spacing;
    }
}

// ---- the preview

StagePreviewItem::StagePreviewItem(QQuickItem* parent)
    : StagePreviewItem(&Shelf::shared(), &World::shared(), Settings::shared(), PowerGuard::shared(), Clock::system(),
                       parent)
{
}

// Shelf and world may be null: without a shelf the count is 0, without a world the card shows day
// and clear weather. The settings must outlive the item, which keeps a reference to them.
StagePreviewItem::StagePreviewItem(Shelf* shelf, World* world, Settings& settings, PowerGuard& guard,
                                   const Clock& clock, QQuickItem* parent)
    : QQuickItem(parent), m_shelf(shelf), m_world(world), m_settings(settings)
{
    // The item itself draws nothing; what is seen comes from its children, stacked by z: backdrop
    // 0, content 1, chrome 3.
    setFlag(ItemHasContents, false);
    m_backdrop = new PaintedLayer(
        [this](QPainter& p, const QSizeF& size) {
            // The shadow around the card, then the card: the wallpaper clipped to its rounded outline.
            const QRectF card(12, 12, size.width() - 24, size.height() - 24);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            // Nine faint outlines lie over each other, the widest first, so the shadow deepens
            // towards the card: the alphas run from about 0.0016 outside to 0.014 inside and add
            // up to about 0.07. The widest reaches 9 pixels out and is shifted 3 down, which just
            // fills the 12 pixels left around the card; a larger shadow needs a larger margin here
            // and in relayout().
            for (int i = 9; i >= 1; --i) {
                QPainterPath ring;
                ring.addRoundedRect(card.translated(0, 3).adjusted(-i, -i, i, i), cornerRadius + i, cornerRadius + i);
                p.fillPath(ring, QColor::fromRgbF(0, 0, 0, float(0.14 / 9 * (1 - i / 10.0))));
            }
            const auto time = m_world ? m_world->timeOfDay() : SystemHooks::TimeOfDay::day;
            // Remembered for the timeOfDayChanged handler, which compares it with the world's time
            // to see whether the card is out of date.
            m_shownTime = time;
            QPainterPath outline;
            outline.addRoundedRect(card, cornerRadius, cornerRadius);
            p.save();
            p.setClipPath(outline);
            SkyWallpaper::paint(p, card, SkyWallpaper::stops(time));
            p.restore();
        },
        this);
    m_backdrop->setObjectName(QStringLiteral("previewBackdrop"));
    m_backdrop->setZ(0);

    // Whatever the weather and the pieces draw stays on the card: a piece far wider or taller than
    // the miniature (a thin bar at a great height) is cut at the card's edges.
    m_content = new QQuickItem(this);
    m_content->setObjectName(QStringLiteral("previewContent"));
    // The backdrop is kept out of this item because the clip would cut off its shadow, which lies
    // outside the card.
    m_content->setClip(true);
    m_content->setZ(1);

    m_weatherBand = new WeatherParticles(guard, clock, m_content);
    m_weatherBand->setObjectName(QStringLiteral("previewWeather"));
    m_weatherBand->setZ(1);

    m_stageSlot = new QQuickItem(m_content);
    m_stageSlot->setObjectName(QStringLiteral("previewStage"));
    m_stageSlot->setZ(2);
    // The row keeps z 0, so the board and the stage view, both at 1, are drawn over it.
    m_dockRow = new DockIconRow(m_stageSlot);
    m_dockRow->setObjectName(QStringLiteral("previewDock"));
    m_board = new StageBoard(guard, clock, world, m_stageSlot);
    m_board->setObjectName(QStringLiteral("previewBoard"));
    m_board->setZ(1);

    m_chrome = new PaintedLayer(
        [this](QPainter& p, const QSizeF& size) {
            p.setRenderHint(QPainter::Antialiasing);
            const bool on = stageEnabled();
            drawCapsule(p, QPointF(11, 11), false, statusText(), 12, 0.95, 9, 4,
                        on ? QColor(0x34, 0xc7, 0x59) : QColor(0x8e, 0x8e, 0x93));
            if (hintShown())
                drawCapsule(p, QPointF(size.width() - 11, 11), true, hintText(), 11, 0.8, 8, 3, std::nullopt);
            // A fine light edge just inside the rounded outline.
            QPainterPath edge;
            // A pen one pixel wide covers half a pixel on both sides of its path; inset by 0.5 the
            // line falls wholly inside the item, and the radius shrinks by the same amount to stay
            // parallel to the card's outline.
            edge.addRoundedRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1), cornerRadius - 0.5,
                                cornerRadius - 0.5);
            p.strokePath(edge, QPen(QColor::fromRgbF(1, 1, 1, 0.16f), 1));
        },
        this);
    m_chrome->setObjectName(QStringLiteral("previewChrome"));
    m_chrome->setZ(3);

    // The status text and its dot depend on this one key; other settings leave the picture alone.
    // The signals serve outside listeners, while the painted capsule needs its own update().
    connect(&m_settings, &Settings::changed, this, [this](const QString& key) {
        if (key == StageController::enabledKey) {
            emit stageEnabledChanged();
            emit statusChanged();
            m_chrome->update();
        }
    });
    if (shelf)
        connect(shelf, &Shelf::instancesChanged, this, [this] {
            emit placedCountChanged();
            emit statusChanged();
            m_chrome->update();
        });
    if (world) {
        connect(world, &World::weatherChanged, this, &StagePreviewItem::updateWeather);
        // The world announces the time of day every 30 s: repaint only when it is another.
        connect(world, &World::timeOfDayChanged, m_backdrop, [this] {
            if (m_world && m_shownTime != m_world->timeOfDay())
                m_backdrop->update();
        });
    }
    // Both calls touch the children made above, so they come last in the constructor.
    updateWeather();
    relayout();
}

// The scale is the smallest of what the width allows, what the height allows, and 1, so the
// miniature never outgrows the live stage. The height must hold 2.75 dock heights. For a live dock
// of 1000 × 80 with 600 × 110 left after the insets, the width allows 0.6 and the height 110 / 220
// = 0.5, giving a dock of 500 × 40.
StageGeometry StagePreviewItem::previewGeometry(const QSizeF& area, const StageGeometry& live)
{
    // The lower bound of 1 keeps a live dock without width from dividing by zero.
    const double s = (area.width() - sideInset) / std::max(live.dock.width(), 1.0);
    double t = area.height() - weatherBandHeight - bottomPadding;
    // A dock with almost no height sets no limit of its own: t then stays a plain pixel height.
    const double stack = 2.75 * live.dock.height();
    if (stack >= 1)
        t /= stack;
    // An area too small for any ledge (under 48 × 60) gets an empty one rather than a negative one.
    const double scale = std::max(std::min({s, t, 1.0}), 0.0);
    StageGeometry preview;
    // The dock is rounded to whole pixels, while the vanishing point keeps its fractions.
    preview.dock = QSizeF(std::round(live.dock.width() * scale), std::round(live.dock.height() * scale));
    preview.vanishingOffsetX = live.vanishingOffsetX * scale;
    preview.vanishingHeight = live.vanishingHeight * scale;
    preview.margin = 0;
    preview.headroomUnits = StageGeometry::minimumHeadroomUnits;
    preview.flat = live.flat;
    return preview;
}

// The canvas is centred across and stands bottomPadding above the lower edge: a canvas 500 wide in
// a preview of 600 starts at x 50. It reads m_preview, which must be up to date first.
QRectF StagePreviewItem::stageArea() const
{
    const QSizeF canvas = m_preview.canvasSize();
    return {(width() - canvas.width()) / 2, height() - bottomPadding - canvas.height(), canvas.width(),
            canvas.height()};
}

void StagePreviewItem::setStage(StageModel* stage)
{
    if (stage == m_stage)
        return;
    // Without this the former stage would go on triggering layouts after it was replaced.
    disconnect(m_stageLink);
    m_stage = stage;
    if (stage)
        m_stageLink = connect(stage, &StageModel::geometryChanged, this, &StagePreviewItem::relayout);
    // Laid out before the signal, so that listeners already read the geometry of the new stage.
    // With no stage, a default StageGeometry is used.
    relayout();
    emit stageChanged();
}

void StagePreviewItem::setStageView(QQuickItem* view)
{
    if (view == m_stageView)
        return;
    // The old view is let go but not deleted, and only when it still sits in the slot: one that
    // has been moved elsewhere keeps its new place.
    if (m_stageView && m_stageView->parentItem() == m_stageSlot)
        m_stageView->setParentItem(nullptr);
    m_stageView = view;
    if (view) {
        view->setParentItem(m_stageSlot);
        view->setZ(1);
    }
    // A stage layer view takes the board under its pieces; any other view draws its own.
    auto* layer = qobject_cast<StageLayerView*>(view);
    // Only the visual parent changes here, not the owner. Each change of view decides again, so
    // the board returns to the slot when a layer view is replaced by another kind or by none.
    m_board->setParentItem(layer ? layer->boardLayer() : m_stageSlot);
    // Shown with no view or with a layer view; hidden under any other view, which would otherwise
    // be drawn over a second board.
    m_board->setVisible(!view || layer);
    relayout();
    emit stageViewChanged();
}

void StagePreviewItem::setInputLayer(QQuickItem* layer)
{
    if (layer == m_inputLayer)
        return;
    if (m_inputLayer && m_inputLayer->parentItem() == m_stageSlot)
        m_inputLayer->setParentItem(nullptr);
    m_inputLayer = layer;
    if (layer) {
        layer->setParentItem(m_stageSlot);
        // Above the view and the board, both at 1, so that pointer events reach this layer first.
        layer->setZ(3);
    }
    relayout();
}

// Both functions are asked when the input needs them, so hit testing follows the pieces and the
// miniature's current scale. The guarded pointers become null when the view or the preview is
// destroyed, and the input then gets an empty scene or a default geometry.
void StagePreviewItem::connectInput(StageInputItem& input, const StageLayerView& mirror)
{
    QPointer<const StageLayerView> view(&mirror);
    input.setScene([view] { return view ? view->hitScene(std::nullopt) : StageHitScene{}; });
    QPointer<StagePreviewItem> self(this);
    input.setGeometry([self] { return self ? self->previewGeometry() : StageGeometry(); });
}

void StagePreviewItem::attachAppStage()
{
    // One of the two already set is enough to leave everything as it is, so a repeated call adds
    // no second mirror.
    if (m_stageView || m_inputLayer)
        return;
    auto* mirror = new StageLayerView(false, m_stageSlot);
    auto* input = new StageInputItem(m_stageSlot);
    input->setObjectName(QStringLiteral("previewInput"));
    mirror->setObjectName(QStringLiteral("previewMirror"));
    connectInput(*input, *mirror);
    // A right-click that hits no piece opens no menu. The position is in screen coordinates, as
    // popup() expects, and is rounded to whole pixels.
    input->input().onMenu = [](std::optional<QUuid> id, QPointF screenPos) {
        if (id)
            StageMenu::popup(*id, screenPos.toPoint());
    };
    setStageView(mirror);
    setInputLayer(input);
}

bool StagePreviewItem::stageEnabled() const
{
    // A setting that was never stored counts as on.
    return m_settings.boolean(StageController::enabledKey, true);
}

int StagePreviewItem::placedCount() const
{
    return m_shelf ? int(m_shelf->instances().size()) : 0;
}

QString StagePreviewItem::statusText() const
{
    // Qt puts the count in place of %n and picks the plural form of the translation: three pieces
    // read "3 on the Tarvel". While the stage is off, the count is left out.
    return stageEnabled() ? tr("%n on the Tarvel", nullptr, placedCount()) : tr("Tarvel is off");
}

QString StagePreviewItem::hintText()
{
    return tr("Drag a piece to move it");
}

void StagePreviewItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        relayout();
}

// Safe to call at any time after construction and repeatedly: it derives all places from the
// item's size and the live geometry. The comparison has to come before m_preview is overwritten,
// and stageArea() after it.
void StagePreviewItem::relayout()
{
    const StageGeometry live = m_stage ? m_stage->geometry() : StageGeometry();
    const StageGeometry preview = previewGeometry(size(), live);
    const bool changed = preview != m_preview;
    m_preview = preview;

    // Reaches 12 pixels past the preview on each side, matching the inset of the card in the
    // backdrop's painter, so the card itself covers the preview exactly.
    m_backdrop->setPosition(QPointF(-12, -12));
    m_backdrop->setSize(size() + QSizeF(24, 24));
    m_chrome->setPosition(QPointF(0, 0));
    m_chrome->setSize(size());
    m_content->setPosition(QPointF(0, 0));
    m_content->setSize(size());

    const QRectF area = stageArea();
    const double lip = m_preview.lip(), headroom = m_preview.headroom();
    // The band sits directly on top of the stage area. Its item is only weatherBandHeight tall,
    // while the field height passed on also counts the headroom below it.
    m_weatherBand->setPosition(QPointF(area.x(), area.y() - weatherBandHeight));
    m_weatherBand->setSize(QSizeF(area.width(), weatherBandHeight));
    m_weatherBand->setFieldHeight(headroom + weatherBandHeight);
    m_weatherBand->setYOffset(0);

    m_stageSlot->setPosition(area.topLeft());
    m_stageSlot->setSize(area.size());
    // Lip and headroom lie above the dock within the canvas, so the row starts below both.
    m_dockRow->setPosition(QPointF(0, lip + headroom));
    m_dockRow->setSize(m_preview.dock);
    m_dockRow->setCornerRadius(m_preview.cornerRadius());
    m_board->apply(m_preview, weatherBandHeight);
    if (m_stageView)
        m_stageView->setSize(area.size());
    if (m_inputLayer)
        m_inputLayer->setSize(area.size());
    // A layer view needs the scaled geometry as well as a size; other views get the size alone.
    if (auto* layer = qobject_cast<StageLayerView*>(m_stageView.data()))
        layer->apply(m_preview, weatherBandHeight);
    // Sent last, when the children are in place. A new size can leave the geometry equal, as when
    // the scale is held at 1 and the stage just moves to the new centre; the children are still
    // placed, but nothing is announced.
    if (changed)
        emit previewGeometryChanged();
}

void StagePreviewItem::updateWeather()
{
    m_weatherBand->setWeather(m_world ? m_world->weather() : Weather::clear);
}

#include "moc_StagePreviewItem.cpp"
