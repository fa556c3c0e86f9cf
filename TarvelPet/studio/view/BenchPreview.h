#pragma once

// A piece alive outside the ledge (the arrived screen, the workbench): the package standing on its
// strip of ground (GroundedPreview) animated by a life of its own made with LifePreview: never in
// `Lives`, resting in its rest loop, playing what it is told, holding still while the power guard
// pauses motion. The life runs while the item is shown (in a window and visible) and stops when it
// is hidden; it goes with the item or with a new folder. Callers restart the preview by making a
// new item (a keyed Loader). Appearing jumps to `selectedClip` when the look has it.
//
// `clips` lists the buttons a preview with clips offers: the look's clips that carry a meaning,
// by clip name, each titled with the meaning's everyday word. Main thread.

#include "ObjectPackage.h"

#include <QQuickItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

class GroundedPreview;
class Life;
struct LifeEnvironment;

class BenchPreview : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    // The package folder; one that does not load shows nothing.
    Q_PROPERTY(QString folder READ folder WRITE setFolder NOTIFY folderChanged)
    Q_PROPERTY(QString selectedClip READ selectedClip WRITE setSelectedClip NOTIFY selectedClipChanged)
    // [{name, title}] of the clips with a meaning, by name.
    Q_PROPERTY(QVariantList clips READ clipList NOTIFY folderChanged)
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)

public:
    struct ClipButton {
        QString name;
        QString title;
        bool operator==(const ClipButton&) const = default;
    };

    explicit BenchPreview(QQuickItem* parent = nullptr);
    ~BenchPreview() override;

    QString folder() const { return m_folder; }
    void setFolder(const QString& folder);
    // A package at hand (tests hand in the life's services).
    void show(const std::optional<TarvelKit::ObjectPackage>& package, const LifeEnvironment* services = nullptr);
    QString selectedClip() const { return m_selectedClip; }
    void setSelectedClip(const QString& clip);
    bool running() const;

    static std::vector<ClipButton> clipButtons(const TarvelKit::Look& look);
    QVariantList clipList() const;

    Life* life() const { return m_life; }
    GroundedPreview* preview() const { return m_preview; }

    Q_INVOKABLE void play(const QString& clip);

    // Called as the item comes on screen and leaves; open for tests.
    void appear();
    void disappear();

signals:
    void folderChanged();
    void selectedClipChanged();
    void runningChanged();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void drop();
    void followScreen(bool inWindow);

    QString m_folder;
    QString m_selectedClip;
    std::optional<TarvelKit::ObjectPackage> m_package;
    Life* m_life = nullptr;
    GroundedPreview* m_preview = nullptr;
};
