#pragma once

// A picture of the pet story's detailed mode, decoded through ObjectArt's caches (so a redraw does
// not decode it again): a source photo filling the item (`thumbnail` false: the whole photo,
// scaled to fill and cut at the centre) or a kept look's thumbnail fitted into the item's height
// (`thumbnail` true; implicitWidth follows its proportions). `ready` is false when the file
// cannot be read: the page gives such a picture no room. Main thread.

#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

class StoryPicture : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY pathChanged)
    Q_PROPERTY(bool thumbnail READ thumbnail WRITE setThumbnail NOTIFY pathChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY pathChanged)
    // Corners of the photo's cut (a thumbnail is never cut).
    Q_PROPERTY(double radius MEMBER m_radius NOTIFY pathChanged)

public:
    explicit StoryPicture(QQuickItem* parent = nullptr);

    QString path() const { return m_path; }
    void setPath(const QString& path);
    bool thumbnail() const { return m_thumbnail; }
    void setThumbnail(bool thumbnail);
    bool ready() const { return !m_image.isNull(); }

    void paint(QPainter* painter) override;

signals:
    void pathChanged();

private:
    void load();

    QString m_path;
    bool m_thumbnail = false;
    QImage m_image;
    double m_radius = 0;
};
