#pragma once

// The stage's shared effects layer above every figure: the hearts that rise from stroked pets.
// A heart exists only while it rises; while none does, the layer neither wakes nor draws.

#include "life/FigurePlan.h"

#include <QQuickItem>
#include <QTimer>

#include <functional>
#include <vector>

class FigureEffects : public QQuickItem {
    Q_OBJECT
public:
    explicit FigureEffects(QQuickItem* parent = nullptr, std::function<double()> mediaTime = {});

    // Starts a heart at `start` (this layer's coordinates, y up from its bottom edge).
    void floatHeart(QPointF start, bool reduceMotion);

    struct HeartState {
        QPointF position; // y up
        double opacity = 0;
        double scale = 1;
    };
    // The hearts rising at time t.
    std::vector<HeartState> heartsAt(double t) const;
    qsizetype hearts() const { return qsizetype(m_hearts.size()); }
    bool waking() const { return m_tick.isActive(); }

    // The heart picture, drawn once per process at twice the resolution (19 × 19 points).
    static const QImage& heartImage();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;

private:
    void tick();
    double now() const;

    struct Heart {
        std::vector<FigurePlan::Animation> animations;
        double ends = 0;
    };
    std::function<double()> m_mediaTime;
    std::vector<Heart> m_hearts;
    std::vector<HeartState> m_drawn;
    QTimer m_tick;
};
