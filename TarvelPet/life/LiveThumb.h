#pragma once

// A piece as a live, animated figure: the art of market cards, a work's details and the adoption
// hall's portraits. It owns a free-standing life (LifePreview) made with the package and dropped
// with the view, and runs it only between coming on screen (in a shown window and visible) and
// leaving it; while it runs, the life is live only when its figure is visible and the power guard
// does not pause motion, and follows both by itself.
//
// The drawn part of the still picture, not the whole picture, is fitted into the item: centred,
// or with `grounded` standing on the bottom edge. A package without a silhouette fits the whole
// picture. The figure never takes the pointer: clicks reach the card under it. Main thread.

#include "life/Figure.h"
#include "life/Life.h"

#include "ObjectPackage.h"

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>
#include <optional>

class FigureView;

class LiveThumb : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    // The package folder; a folder that does not load shows nothing.
    Q_PROPERTY(QString folder READ folder WRITE setFolder NOTIFY folderChanged)
    // Stand the drawn part on the bottom edge instead of centring it.
    Q_PROPERTY(bool grounded READ grounded WRITE setGrounded NOTIFY groundedChanged)
    // The life runs (between coming on screen and leaving it).
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)

public:
    explicit LiveThumb(QQuickItem* parent = nullptr);
    // A thumbnail of a package at hand; tests hand in the life's services (clock, power guard,
    // timer, seed) and the figure's.
    LiveThumb(const TarvelKit::ObjectPackage& package, bool grounded, QQuickItem* parent, LifeEnvironment lifeServices,
              FigureEnvironment figureServices = {});
    ~LiveThumb() override;

    QString folder() const;
    void setFolder(const QString& folder);
    bool grounded() const { return m_grounded; }
    void setGrounded(bool grounded);
    bool running() const;

    // The thumbnail's own life and figure (null without a package).
    Life* life() const { return m_life; }
    FigureView* figureView() const { return m_figureView; }

    // Called by the item itself as it comes on screen and leaves; open for tests. Coming on screen
    // a second time without leaving in between does nothing.
    void appear();
    void disappear();

    // Where the figure goes in a W × H item: the whole picture at the scale that fits its drawn
    // part (`drawn`, unit rectangle of the picture, top-left origin), for a picture of aspect
    // `aspect` (width / height).
    static QRectF figureFrame(const QSizeF& size, double aspect, const QRectF& drawn, bool grounded);

signals:
    void folderChanged();
    void groundedChanged();
    void runningChanged();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void show(const std::optional<TarvelKit::ObjectPackage>& package);
    void measure();
    void followArrivals();
    void drop();
    void place();
    void followScreen(bool inWindow);

    LifeEnvironment m_lifeServices;
    FigureEnvironment m_figureServices;
    bool m_ownServices = false; // the app's services, made afresh for each package
    std::optional<TarvelKit::ObjectPackage> m_package;
    QString m_folder;
    bool m_grounded = false;
    Life* m_life = nullptr;
    FigureView* m_figureView = nullptr;
    QRectF m_drawn{0, 0, 1, 1};
    double m_aspect = 1;
};
