#pragma once

// A sprite-sheet clip of a package playing in a loop, fitted into the item (centred across,
// standing on its bottom edge): the move previews of the move grid and the other pages that show a
// move. A once or transition clip holds its last frame 0.8 s before it starts again; a clip of one
// frame, or any clip while Reduce Motion is on, shows its first frame still.
//
// Handing the same package folder, clip and sheet again (every redraw of a grid does) changes
// nothing; a new one, or a new size, starts the loop from its first frame (on a quarter-second grid
// shared by all loops, so that loops of one frame rate draw in the same window frames). The sheet is decoded on
// ObjectArt's sheet worker the first time (the loop starts once it is there; nothing is drawn
// before) and then shared through ObjectArt's recent sheets and the window's figure textures. Frames that lie outside their sheet are left out.
//
// Idle costs nothing: the item draws nothing per frame by itself; the loops share one single-shot
// timer that wakes at the next frame change of the loops on screen only. A loop that is hidden,
// scrolled out of a clipping parent or in a window that is not exposed sleeps until its window
// draws again (a scroll, a show) and finds it back on screen.
//
// It takes no pointer input: clicks reach the tile below. Main thread only.

#include "pets/ClipLoopFrames.h"

#include "ObjectPackage.h"

#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class AccessibilityDisplay;

class ClipLoopItem : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    // The package folder and the clip to play; set both (the package is read once per folder).
    Q_PROPERTY(QString packageRoot READ packageRoot WRITE setPackageRoot NOTIFY sourceChanged)
    Q_PROPERTY(QString clipName READ clipName WRITE setClipName NOTIFY sourceChanged)
    // The index of the frame drawn among the frames shown; -1 while nothing is drawn.
    Q_PROPERTY(int frame READ frame NOTIFY frameChanged)
    // The number of frames shown (those inside their sheet).
    Q_PROPERTY(int frameCount READ frameCount NOTIFY frameChanged)
    // A wake-up is due: the loop plays on screen.
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)

public:
    explicit ClipLoopItem(QQuickItem* parent = nullptr);
    ~ClipLoopItem() override;

    // The clock of every loop, in seconds; the lives' steady media clock unless a test sets another.
    static std::function<double()>& timeSource();

    // Shows `clip` of `package`: nothing happens when the key (package folder # clip # sheet) is
    // the one shown; otherwise the loop starts again from its first frame.
    void show(const TarvelKit::ObjectPackage& package, const QString& clip);
    // The key shown last; empty before the first show.
    QString key() const { return m_shown.value_or(QString()); }
    // When the loop shown starts, on timeSource().
    double startTime() const { return m_start; }
    // Reduce Motion from this display (AccessibilityDisplay::shared() until set).
    void setDisplay(AccessibilityDisplay* display);

    QString packageRoot() const { return m_root; }
    void setPackageRoot(const QString& root);
    QString clipName() const { return m_clip; }
    void setClipName(const QString& clip);
    int frame() const { return m_frame; }
    int frameCount() const { return int(m_frames.size()); }
    bool running() const { return m_running; }
    // The frames drawn, for tests.
    const std::vector<ClipLoopFrames::Frame>& frames() const { return m_frames; }

    // Whether the item can be seen now: visible, in an exposed window, and inside its window and
    // every clipping parent.
    bool onScreen() const;

    // Called by the shared wake-up: draws the frame of now and asks for the next wake-up.
    void tick();
    // Asks for the next wake-up when on screen, else sleeps until its window draws again.
    void schedule();

signals:
    void sourceChanged();
    void frameChanged();
    void runningChanged();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void updatePolish() override;
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;

private:
    void loadFromRoot();
    // Rebuilds the frames and the animation from the clip and the size (restarts the loop).
    void layoutClip();
    void setFrame(int frame);
    void setRunning(bool running);

    QString m_root;
    QString m_clip;
    std::optional<TarvelKit::ObjectPackage> m_package;
    std::optional<QString> m_shown;
    // The clip whose sheet was asked of the sheet worker (asked once per clip shown).
    std::optional<QString> m_sheetAskedFor;
    QPointer<AccessibilityDisplay> m_display;
    QMetaObject::Connection m_displayWatch;

    QImage m_sheet;
    std::vector<ClipLoopFrames::Frame> m_frames;
    std::optional<KeyframeAnimation::Animation<int>> m_animation;
    double m_start = 0;
    int m_frame = -1;
    bool m_running = false;
    bool m_needsLayout = false;
};
