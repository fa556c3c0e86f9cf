#pragma once

// The content of the ledge panel: the board (the ledge itself), the place of the tool islands,
// every placed piece of the ledge layer as a figure driven by its life, the shared effects layer
// and the speech bubbles of the pieces, back to front. One piece per placed instance whose
// package is known, kept in step with the world store and the registry of lives.
//
// Coordinates: `pieceFrame` answers top-down rectangles of the canvas (origin at its top-left);
// figures are placed bottom-up (their bottom-left corner, y up from the canvas's bottom).
//
// The driving view (the ledge panel's own) sets lives running, hands them their surroundings and
// clears the bubbles of pieces that leave; a mirror (the ledge preview) only draws. Main thread only.

#include "stage/StageGeometry.h"
#include "stage/StageHitTest.h"

#include "WorldDocument.h"
#include "ObjectPackage.h"

#include <QPointer>
#include <QQuickItem>
#include <QTimer>
#include <QUuid>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class BubbleItem;
class QQmlEngine;
class Bubbles;
class Figure;
class FigureEffects;
class Life;
class Lives;
class Shelf;
class StageInteraction;
class ToolIsland;

class StageLayerView : public QQuickItem {
    Q_OBJECT
public:
    struct Piece {
        TarvelKit::Instance instance;
        TarvelKit::ObjectPackage package;
        QPointer<Life> life;
        Figure* figure = nullptr; // none for a local tool
        QPointer<ToolIsland> tool; // a local tool's live view, in the board's tool island layer
        QPointer<QQuickItem> element; // what assistive technologies see of it
        // What its figure was last laid out for.
        struct Layout {
            QSizeF size;
            bool flipped = false;
            StageGeometry geometry;
            bool operator==(const Layout&) const = default;
        };
        std::optional<Layout> laidOut;
    };

    struct Environment {
        Shelf* shelf = nullptr;       // the shared ones when null
        Lives* lives = nullptr;
        Bubbles* bubbles = nullptr;
        StageInteraction* interaction = nullptr;
        std::function<double()> mediaTime; // figures' clock; the lives' media clock when empty
        bool sharedFigureEnvironment = true;  // figures follow the power guard and Reduce Motion
    };

    // The most frames a second a mirror's figures draw (the driving view's draw at their own).
    static constexpr double mirrorFrameRate = 4;
    // The most frames a second a mirror's resting figures draw their breathing and swaying at: in
    // a miniature these move the drawing by less than a pixel, and the window that holds the
    // mirror redraws for each of its frames. A quarter of `mirrorFrameRate`, on lines of its grid.
    static constexpr double mirrorRestingFrameRate = 1;

    explicit StageLayerView(bool drives, QQuickItem* parent = nullptr);
    StageLayerView(bool drives, QQuickItem* parent, Environment services);
    ~StageLayerView() override;

    bool drives() const { return m_drives; }
    const StageGeometry& geometry() const { return m_geometry; }
    double skyHeight() const { return m_skyHeight; }
    double sink() const { return m_sink; }
    void setSink(double sink);

    // The stage's shape and the sky band's height: a geometry change re-lays out and re-syncs.
    void apply(const StageGeometry& geometry, double skyHeight);

    void syncPieces();
    void layoutPieces();
    void syncBubbles();
    void layoutBubbles(bool animated);

    // ---- what the input, the hit test and the menus read ----
    const std::vector<QUuid>& order() const { return m_order; }
    const Piece* piece(const QUuid& id) const;
    // The piece's frame at run fraction x (none: its current x), top-down in the canvas.
    std::optional<QRectF> pieceFrame(const QUuid& id, std::optional<double> x = std::nullopt) const;
    // The canvas's offset inside this view (it sinks with the dock).
    QPointF canvasOffset() const;
    double canvasHeight() const;
    // The bubble views: bubble id -> (owner, frame in this view's coordinates, top-down).
    struct BubbleFrame {
        QUuid bubble;
        QUuid owner;
        int kind = 0; // TarvelKit::BubbleKind
        QRectF frame;
    };
    std::vector<BubbleFrame> bubbleFrames() const;
    // The stage as drawn now, for the hit test, in this view's coordinates. `window`: the panel's
    // window number (for the controls tools report), none without a panel. Without `measured` the
    // pieces come without their silhouettes: where they stand and which pictures they show.
    StageHitScene hitScene(std::optional<int> window, bool measured = true) const;
    // Gives the pieces of a scene made without `measured` the silhouettes of the pictures it names,
    // as hitScene with `measured` would have made it at that moment.
    void measure(StageHitScene& scene) const;
    bool bubbleTimerRunning() const { return m_bubbleTimer.isActive(); }
    QQuickItem* canvas() const { return m_canvas; }
    // Where the board goes, under the figures (the board holds the tool islands).
    QQuickItem* boardLayer() const { return m_boardLayer; }
    // Where the tool islands are: the board's layer for them once a board is in the board layer,
    // else the board layer itself.
    QQuickItem* toolLayer() const;
    FigureEffects* effects() const { return m_effects; }
    // A mirror's area around its figures as last drawn (canvas coordinates; empty before its
    // first figure frame, and always for the driving view): whenever one of its figures asks for a
    // frame the whole area is redrawn with it, so that its window repaints one rectangle rather
    // than a row of small ones (see MirrorFrameArea).
    QRectF figureFrameArea() const;
    // Visible in a shown window, not hidden, not transparent and not empty.
    bool isOnScreen() const;

    // The engine that makes the pieces' accessible elements (the app's); none: pieces are not
    // exposed to assistive technologies.
    static void setAccessibilityEngine(QQmlEngine* engine);
    // The accessibility press of a piece; the primary action when empty.
    std::function<void(const QUuid&)> onAccessibilityPress;

    // Hands a new piece's life its ledge surroundings (driving view only).
    std::function<void(StageLayerView&, const QUuid&)> connectLife;
    // Updates a life's ledge units at every layout (driving view only).
    std::function<void(StageLayerView&, const QUuid&)> updateLedgeUnits;


    // Opens a piece's settings (the object panel when empty).
    std::function<void(const QUuid&, const QRect& onScreen)> onOpenSettings;

private slots:
    void accessibilityPressed();
    void openSettings();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void updatePolish() override;

private:
    void watchWindow(QQuickWindow* window);
    void updateElement(Piece& piece);
    static void placeElement(QQuickItem& element, const QRectF& frame);
    void accessibilityPress(const QUuid& id);
    void makePiece(const TarvelKit::Instance& instance, const TarvelKit::ObjectPackage& package, Life* life);
    void tearDown(Piece& piece);
    void carryChanged();
    void layoutTool(Piece& piece);
    void adoptToolIslands();
    void layoutCanvas();
    QPointF placementPoint(const QUuid& id, double x) const;
    // Widens a mirror's frame area to hold the drawing of `asking` as it now stands; with none,
    // makes it the area around every figure.
    void coverFigureFrames(const Figure* asking);

    bool m_drives;
    Environment m_services;
    StageGeometry m_geometry;
    double m_skyHeight = 0;
    double m_sink = 0;
    QQuickItem* m_canvas = nullptr;
    QQuickItem* m_boardLayer = nullptr;
    QQuickItem* m_figures = nullptr;
    QQuickItem* m_frameArea = nullptr; // a mirror's only
    FigureEffects* m_effects = nullptr;
    std::map<QUuid, Piece> m_pieces;
    std::vector<QUuid> m_order;
    bool m_elementsDue = false; // the elements follow their pieces on the figures' next frame
    mutable quint64 m_onScreenPass = 0; // isOnScreen's answer for the figures ticking together
    mutable bool m_onScreen = false;
    std::map<QUuid, BubbleItem*> m_bubbles;
    qint64 m_bubblesMade = 0;
    qint64 m_toolsMade = 0;
    std::vector<QPointer<Figure>> m_stack;
    QTimer m_bubbleTimer;
    QMetaObject::Connection m_windowWatcher, m_opacityWatcher;
    bool m_seenThroughOpacity = true;
};
