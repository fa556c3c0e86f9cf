#pragma once

// Two small views of a package's still picture: ObjectThumbnail (the trimmed thumbnail, centred)
// and ObjectFigure (the whole picture, standing on the bottom edge). Both fit the picture into
// the item with its own proportions and draw nothing when the package has no readable still.
//
// `halo`, when not transparent, lays a soft glow of that colour around the picture's shape
// (its visible pixels, spread and blurred by `haloSpread`), so that a dark piece stays legible on
// a dark well; the glow is made once per picture, size and colour.
//
// The still is the one for the colour scheme the item is shown in (the appearance `DS` has where
// QML made it, see ToolStill::shown), followed as it turns.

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
    Q_PROPERTY(QColor halo READ halo WRITE setHalo NOTIFY haloChanged)

public:
    enum class Standing { centred, onBottom };

    ObjectPicture(Standing standing, QQuickItem* parent);

    QString folder() const { return m_folder; }
    void setFolder(const QString& folder);
    // Shows a package already at hand (the folder follows its root).
    void setTemplate(const TarvelKit::ObjectPackage& package);
    bool hasPicture() const { return !m_image.isNull(); }
    // Whether the picture is the one for the dark scheme.
    bool dark() const { return m_dark; }
    const QImage& picture() const { return m_image; }
    QColor halo() const { return m_halo; }
    void setHalo(const QColor& halo);

    static constexpr int haloSpread = 6;
    // The glow of a picture drawn at `size`: `spread` larger on every side, the picture's shape
    // in `colour`, blurred.
    static QImage haloOf(const QImage& picture, const QSize& size, const QColor& colour, int spread);

    // Where a picture of `image` size goes in `space`: as large as fits with its proportions,
    // centred across, and centred or on the bottom edge down.
    static QRectF fitted(const QSizeF& image, const QRectF& space, Standing standing);

    void paint(QPainter* painter) override;

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;

signals:
    void folderChanged();
    void pictureChanged();
    void haloChanged();

protected:
    // The picture of the package's still, from the art caches.
    virtual QImage pictureOf(const QString& stillPath) const = 0;

private:
    void reload(const std::optional<TarvelKit::ObjectPackage>& package);
    void followScheme();

    Standing m_standing;
    QString m_folder;
    std::optional<TarvelKit::ObjectPackage> m_package;
    bool m_dark = false;
    QImage m_image;
    QColor m_halo = Qt::transparent;
    QImage m_haloImage; // for m_image at m_haloSize in m_halo
    QSize m_haloSize;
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
