#pragma once

// A card that stands a piece in a small room on a contact shadow lit by the current daylight:
// animated by a life through a figure view, or as its still picture. The workbench shows it and
// the identity card renders it to a picture.

#include "life/PieceShadow.h"
#include "world/SystemHooks.h"

#include "ObjectPackage.h"
#include "PreviewFraming.h"

#include <QImage>
#include <QPainterPath>
#include <QPointer>
#include <QQuickPaintedItem>

class FigureView;
class Life;
class World;

class GroundedPreview : public QQuickPaintedItem {
    Q_OBJECT
public:
    // `world` gives the daylight (the shared world when null).
    GroundedPreview(const TarvelKit::ObjectPackage& package, Life* life, QQuickItem* parent = nullptr,
                    World* world = nullptr);

    // The shadow's light for a time of day (auto daylight follows the clock's time of day).
    static StageLight light(SystemHooks::TimeOfDay time);

    // The layout of the card for its size: the box the piece is drawn in (top-left origin) and
    // the contact shadow under it.
    struct Layout {
        QRectF box;
        PieceShadow shadow;
    };
    Layout layout() const;
    FigureView* figureView() const { return m_figureView; }
    // The card's drop shadow (black at 0.1, 6 points soft, 2 points down), drawn behind the card
    // by an item that reaches this far past each of its edges.
    static constexpr double shadowMargin = 10;
    QQuickItem* shadowItem() const { return m_shadow; }
    // The still drawn without a life (null without one): the one for the colour scheme of the
    // appearance `DS` has where the card is (ToolStill::shown), followed as it turns.
    const QImage& still() const { return m_still; }

    void paint(QPainter* painter) override;

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    void place();
    void loadStill();
    QPainterPath cardShape() const;

    TarvelKit::ObjectPackage m_package;
    QPointer<World> m_world;
    QQuickItem* m_shadow = nullptr;
    QQuickItem* m_frame = nullptr;
    FigureView* m_figureView = nullptr;
    QImage m_still;
    bool m_stillDark = false;
    double m_stillDrop = 0;
};
