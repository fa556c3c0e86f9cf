#pragma once

// A figure shown outside the stage (previews, live thumbnails, the workbench): it hosts one figure
// at its own size, gives the figure its visibility test, binds the figure to its life only while
// it is in a shown window, and tells the life when its visibility may have changed (the window
// shown, hidden or minimised, the view moved, resized, hidden or scrolled out of sight). It never
// takes the pointer: clicks go to whatever lies below.

#include "life/Figure.h"

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class FigureView : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString packageFolder READ packageFolder WRITE setPackageFolder NOTIFY packageChanged)
    Q_PROPERTY(Life* life READ life WRITE setLife NOTIFY lifeChanged)
    Q_PROPERTY(bool mirrored READ mirrored WRITE setMirrored NOTIFY mirroredChanged)
    Q_PROPERTY(bool hostMotion READ hostMotion WRITE setHostMotion NOTIFY hostMotionChanged)
public:
    explicit FigureView(QQuickItem* parent = nullptr);
    // A view for a package that is already loaded.
    FigureView(const TarvelKit::ObjectPackage& package, bool hostMotion, QQuickItem* parent = nullptr,
               FigureEnvironment services = {});

    // Lets its life go: a life nobody shows stops running live.
    ~FigureView() override;

    Figure* figure() const { return m_figure; }
    QString packageFolder() const;
    // Loads the package in a folder (a folder that does not load shows nothing).
    void setPackageFolder(const QString& folder);
    // Replaces the package; the figure re-renders only when its manifest or folder changed.
    void setPackage(const TarvelKit::ObjectPackage& package);
    Life* life() const { return m_life.data(); }
    void setLife(Life* life);
    bool mirrored() const { return m_mirrored; }
    void setMirrored(bool mirrored);
    bool hostMotion() const { return m_hostMotion; }
    // Fixed once the figure is made.
    void setHostMotion(bool on);

    // In a visible, not minimised, not transparent window; visible; not scrolled out of its
    // clipping ancestors.
    bool isShown() const { return isShownOnScreen(*this); }
    // The same test for any item (the stage's view of the pieces uses it too).
    static bool isShownOnScreen(const QQuickItem& item);

    bool contains(const QPointF&) const override { return false; }

    // The figure is shown in the colour scheme of the appearance `DS` has where the view is (its
    // engine's, or that of the nearest QML-made item up its parents), followed as it turns.
    bool dark() const { return m_figure && m_figure->dark(); }

signals:
    void packageChanged();
    void lifeChanged();
    void mirroredChanged();
    void hostMotionChanged();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void makeFigure(const TarvelKit::ObjectPackage& package);
    void bind();
    void refresh();
    void watchAncestors();
    void followScheme();

    Figure* m_figure = nullptr;
    FigureEnvironment m_services;
    QPointer<Life> m_life;
    bool m_mirrored = false;
    bool m_hostMotion = true;
    QPointer<QQuickWindow> m_window;
    std::vector<QMetaObject::Connection> m_watchers;
};
