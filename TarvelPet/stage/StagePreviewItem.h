#pragma once

#include "stage/StageGeometry.h"
#include "world/SystemHooks.h"

#include <QIcon>
#include <QList>
#include <QPointer>
#include <QQuickItem>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>
#include <optional>

class Clock;
class PowerGuard;
class Settings;
class Shelf;
class StageBoard;
class StageInputItem;
class StageLayerView;
class StageModel;
class WeatherParticles;
class World;

// The row of application icons that stands in for the dock in the ledge preview, on the glass
// look in a rounded rectangle. Shows as many of the icons as fit, at least one.
class DockIconRow : public QQuickPaintedItem {
    Q_OBJECT
public:
    explicit DockIconRow(QQuickItem* parent = nullptr);

    // The icons: for each of the theme names below, in order, the desktop's icon when its theme has
    // one; the bundled tiles when none of them is found. Made once per process.
    static const QList<QIcon>& dockIcons();
    static const QStringList& iconNames();
    // The icons found for `names`, in order; the bundled tiles when none is found.
    static QList<QIcon> iconsFromTheme(const QStringList& names);
    // The bundled stand-ins: six application tiles in muted colours, each with a plain white sign
    // (drawn from SVGs of our own).
    static QList<QIcon> fallbackIcons();
    // How many icons a row `width` wide shows, with icons `iconSize` square, `spacing` between them
    // and the rounded ends of radius `radius` kept clear: at least 1, at most `available`.
    static int visibleIconCount(int available, double width, double iconSize, double spacing, double radius);

    // The dock's height decides the icon size (0.7 of it) and the spacing (0.09 of it).
    void setCornerRadius(double radius);
    int shownIconCount() const;

    void paint(QPainter* painter) override;

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    double m_radius = 0;
};

// A live miniature of the ledge for the My Tarvel page: the time-of-day backdrop, the weather band,
// a row of application icons standing in for the dock and, on it, the ledge with the placed pieces,
// drawn by the stage view and taking the same input as the real ledge. A status label tells
// whether the ledge is on and how many pieces are placed; a hint tells how to move them.
//
// The miniature's geometry follows the stage model's live geometry, scaled so that it fits the
// preview (never larger than the real ledge). The stage area holds `stageView`: the stage layer view
// in its non-driving mode, given the preview geometry (read `previewGeometry`) and a sky height of
// 52, with `inputLayer` over it, which takes presses, drags and context clicks on the pieces as
// the ledge does. Until a stage view is given, the preview shows the stage board alone (the ledge
// without pieces). attachAppStage() gives it the app's own: a mirror of the ledge over the app's
// stores and an input layer whose drags move the real pieces and whose context clicks open the
// ledge's menus.
//
// The backdrop is the wallpaper of the world's time of day (SkyWallpaper, as the swatches draw it).
//
// QML uses it as `StagePreview` (StagePreview.qml), which attaches the app's stage and adds the
// accessibility label.
class StagePreviewItem : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(StageModel* stage READ stage WRITE setStage NOTIFY stageChanged)
    Q_PROPERTY(QQuickItem* stageView READ stageView WRITE setStageView NOTIFY stageViewChanged)
    // The setting "enabled": the ledge is on.
    Q_PROPERTY(bool stageEnabled READ stageEnabled NOTIFY stageEnabledChanged)
    Q_PROPERTY(int placedCount READ placedCount NOTIFY placedCountChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusChanged)
    Q_PROPERTY(QString hintText READ hintText CONSTANT)
    // The hint is shown only while a piece is placed (it keeps its place while hidden).
    Q_PROPERTY(bool hintShown READ hintShown NOTIFY placedCountChanged)
    Q_PROPERTY(QRectF stageArea READ stageArea NOTIFY previewGeometryChanged)

public:
    static constexpr double weatherBandHeight = 52;
    static constexpr double bottomPadding = 8;
    static constexpr double sideInset = 48;
    static constexpr double cornerRadius = 13;

    // The shared world store, world, settings, power guard and system clock.
    explicit StagePreviewItem(QQuickItem* parent = nullptr);
    // `shelf`, `world` and `stage` may be null (nothing placed, clear weather, the default geometry).
    StagePreviewItem(Shelf* shelf, World* world, Settings& settings, PowerGuard& guard, const Clock& clock,
                     QQuickItem* parent = nullptr);

    // The miniature's geometry for a preview area and the live geometry.
    static StageGeometry previewGeometry(const QSizeF& area, const StageGeometry& live);
    const StageGeometry& previewGeometry() const { return m_preview; }
    // The stage area (the ledge panel's canvas in miniature) in this item's coordinates.
    QRectF stageArea() const;

    StageModel* stage() const { return m_stage; }
    void setStage(StageModel* stage);
    QQuickItem* stageView() const { return m_stageView; }
    void setStageView(QQuickItem* view);
    // The item over the stage view that takes the pointer (laid over the stage area, above it).
    QQuickItem* inputLayer() const { return m_inputLayer; }
    void setInputLayer(QQuickItem* layer);
    // Called by QML: a mirror of the ledge over the app's stores and an input layer over it whose
    // context clicks open the ledge's menus; both owned by this item. Once only.
    Q_INVOKABLE void attachAppStage();
    // Lays `input` over `mirror` for this preview: its scene is the mirror's, its geometry the
    // preview's. Neither is reparented here.
    void connectInput(StageInputItem& input, const StageLayerView& mirror);

    bool stageEnabled() const;
    int placedCount() const;
    QString statusText() const;
    static QString hintText();
    bool hintShown() const { return placedCount() > 0; }

    // The parts, for tests.
    DockIconRow* dockRow() const { return m_dockRow; }
    WeatherParticles* weatherBand() const { return m_weatherBand; }
    StageBoard* board() const { return m_board; }
    QQuickItem* content() const { return m_content; }

signals:
    void stageChanged();
    void stageViewChanged();
    void stageEnabledChanged();
    void placedCountChanged();
    void statusChanged();
    void previewGeometryChanged();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    void relayout();
    void updateWeather();

    QPointer<Shelf> m_shelf;
    QPointer<World> m_world;
    Settings& m_settings;
    QPointer<StageModel> m_stage;
    QMetaObject::Connection m_stageLink;
    StageGeometry m_preview;
    QQuickPaintedItem* m_backdrop = nullptr;
    // Holds the weather band and the stage area, clipped to the card.
    QQuickItem* m_content = nullptr;
    std::optional<SystemHooks::TimeOfDay> m_shownTime;
    WeatherParticles* m_weatherBand = nullptr;
    QQuickItem* m_stageSlot = nullptr;
    DockIconRow* m_dockRow = nullptr;
    StageBoard* m_board = nullptr;
    QPointer<QQuickItem> m_stageView;
    QPointer<QQuickItem> m_inputLayer;
    QQuickPaintedItem* m_chrome = nullptr;
};
