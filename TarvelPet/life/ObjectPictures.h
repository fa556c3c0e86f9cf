#pragma once

// Two small views of a package's still picture: ObjectThumbnail (the trimmed thumbnail, centred)
// and ObjectFigure (the whole picture, standing on the bottom edge). Both fit the picture into
// the item with its own proportions and draw nothing when the package has no readable still.

#include "ObjectPackage.h"

#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>
#include <optional>

class ObjectPicture : public QQuickPaintedItem {
    Q_OBJECT
    // The package folder; the package is read from its manifest. Empty: nothing drawn.
    Q_PROPERTY(QString folder READ folder WRITE setFolder NOTIFY folderChanged)
    Q_PROPERTY(bool hasPicture READ hasPicture NOTIFY pictureChanged)

public:
    enum class Standing { centred, onBottom };

    ObjectPicture(Standing standing, QQuickItem* parent);

    QString folder() const { return m_folder; }
    void setFolder(const QString& folder);
    // Shows a package already at hand (the folder follows its root).
    void setTemplate(const TarvelKit::ObjectPackage& package);
    bool hasPicture() const { return !m_image.isNull(); }
    const QImage& picture() const { return m_image; }

    // Where a picture of `image` size goes in `space`: as large as fits with its proportions,
    // centred across, and centred or on the bottom edge down.
    static QRectF fitted(const QSizeF& image, const QRectF& space, Standing standing);

    void paint(QPainter* painter) override;

signals:
    void folderChanged();
    void pictureChanged();

protected:
    // The picture of the package's still, from the art caches.
    virtual QImage pictureOf(const QString& stillPath) const = 0;

private:
    void reload(const std::optional<TarvelKit::ObjectPackage>& package);

    Standing m_standing;
    QString m_folder;
    QImage m_image;
};

class ObjectThumbnail : public ObjectPicture {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit ObjectThumbnail(QQuickItem* parent = nullptr) : ObjectPicture(Standing::centred, parent) {}

protected:
    QImage pictureOf(const QString& stillPath) const override;
};

class ObjectFigure : public ObjectPicture {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit ObjectFigure(QQuickItem* parent = nullptr) : ObjectPicture(Standing::onBottom, parent) {}

protected:
    QImage pictureOf(const QString& stillPath) const override;
};
