#pragma once

#include <QImage>
#include <QQuickItem>
#include <QRect>
#include <optional>
#include <vector>

class QQuickWindow;
class StageWindowSystem;

// The pixels of a window's frame that are drawn (alpha above a threshold), kept as runs of columns
// per row and updated area by area as the frame is repainted. rectangles() gives them YX-banded, as
// the X SHAPE extension takes them: consecutive rows with the same runs merge into one band.
class DrawnMask {
public:
    // Every row empty, `size` pixels.
    void reset(QSize size);
    QSize size() const { return m_size; }
    // Reads `area` of `frame` (the mask's size; parts outside it are ignored): a pixel is drawn when
    // its alpha is above `threshold` (0…255).
    void read(const QImage& frame, const QRect& area, int threshold);
    std::vector<QRect> rectangles() const;

    // The rectangles of a whole frame.
    static std::vector<QRect> of(const QImage& frame, int threshold);

private:
    struct Run {
        int from; // first drawn column
        int to;   // one past the last
        bool operator==(const Run&) const = default;
    };
    std::vector<std::vector<Run>> m_rows;
    QSize m_size;
};

// Shapes a translucent window to what it draws while no compositing manager runs: without one the
// X server shows the window's transparent pixels black, so the window's bounding region is cut down
// to the pixels drawn. Sits above everything else in the window's content and reads, while the
// software renderer paints a frame, the alpha of the part that was repainted (nothing runs while
// nothing is redrawn); the rectangles go to the window system only when they differ from the last.
// Inactive (a compositor blends the window): the bounding region is reset to the whole window.
// Main thread (the software renderer's basic loop renders there; a render thread's results are
// queued to the main thread).
class StageShape : public QQuickItem {
    Q_OBJECT
public:
    // Alpha (of 255) above which a pixel shows. Without a compositor a shown pixel is its colour
    // over black, so faint fringes and shadows below this are cut away rather than shown dark.
    static constexpr int alphaThreshold = 24;

    // Placed in `window`'s content item, above the rest, following its size. Inactive.
    StageShape(QQuickWindow& window, StageWindowSystem& system);
    ~StageShape() override;

    // On: the bounding region follows the drawn pixels (at once empty, then each frame's);
    // off: reset to the whole window.
    void setActive(bool on);
    bool active() const { return m_active; }
    // The rectangles last given to the window system (none: reset or never shaped).
    const std::optional<std::vector<QRect>>& sent() const { return m_sent; }

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;

private:
    // Called with each frame's rectangles when they changed, from the renderer.
    void take(quint64 generation, const std::vector<QRect>& rectangles);

    QQuickWindow& m_window;
    StageWindowSystem& m_system;
    bool m_active = false;
    quint64 m_generation = 0; // bumped on each activation: frames read before it are dropped
    std::optional<std::vector<QRect>> m_sent;
};

// Shapes a pop-up panel's window (a plain rounded card that keeps its outline while open) to that
// outline while no compositing manager runs, so its transparent corners are cut away rather than
// shown black. The outline is the window's rectangle with the card's corner radius (the root item's
// `radius`, else its `background`'s), set again whenever the window changes size. Inactive: the
// bounding region is reset to the whole window. Deleted with the window.
// While active it also sets the root item's `opaqueEdges` (when the card declares it): without a
// compositor the window's alpha is dropped and a translucent pixel shows its premultiplied colour,
// nearly black for a faint black hairline, so the card draws such edges as the opaque colour they
// have over its own background instead.
class PopupShape : public QObject {
    Q_OBJECT
public:
    // Inactive; the radius is read from `window`'s root item now.
    PopupShape(QQuickWindow& window, StageWindowSystem& system);

    void setActive(bool on);
    bool active() const { return m_active; }
    qreal radius() const { return m_radius; }

    // A rounded rectangle of `size` device pixels with corners of `radius` as YX-banded rectangles,
    // cut where an antialiased drawing of it is fainter than StageShape::alphaThreshold.
    static std::vector<QRect> outline(QSize size, qreal radius);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void send();

    QQuickWindow& m_window;
    StageWindowSystem& m_system;
    qreal m_radius = 0;
    bool m_active = false;
};
