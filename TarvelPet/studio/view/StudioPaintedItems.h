#pragma once

// Small painted items of the Studio's pages (the software scene graph draws no effects): a picture
// scaled to fit, and the dashed outline that shows where a dropped file lands. Main thread.

#include <QColor>
#include <QFuture>
#include <QImage>
#include <QQuickPaintedItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

// A picture scaled with its proportions and centred: to fit the item, or with `fill` to cover it
// (cut at the sides or top and bottom), clipped to a rounded rectangle of `radius` (0: square).
// With a `shadowOpacity` above 0 a cut-out casts a soft black shadow of its own shape under it,
// `shadowY` px down and blurred over about `shadowRadius` px (draw it with room below).
class StudioPictureItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(StudioPicture)
    Q_PROPERTY(QImage image READ image WRITE setImage NOTIFY imageChanged)
    Q_PROPERTY(bool fill READ fill WRITE setFill NOTIFY shapeChanged)
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY shapeChanged)
    Q_PROPERTY(double shadowOpacity MEMBER m_shadowOpacity NOTIFY shapeChanged)
    Q_PROPERTY(double shadowRadius MEMBER m_shadowRadius NOTIFY shapeChanged)
    Q_PROPERTY(double shadowY MEMBER m_shadowY NOTIFY shapeChanged)
public:
    explicit StudioPictureItem(QQuickItem* parent = nullptr);
    const QImage& image() const { return m_image; }
    void setImage(const QImage& image);
    bool fill() const { return m_fill; }
    void setFill(bool fill);
    double radius() const { return m_radius; }
    void setRadius(double radius);
    void paint(QPainter* painter) override;
signals:
    void imageChanged();
    void shapeChanged();

private:
    QImage m_image;
    bool m_fill = false;
    double m_radius = 0;
    double m_shadowOpacity = 0;
    double m_shadowRadius = 0;
    double m_shadowY = 0;
};

// The artwork the Studio's doors share, for QML.
class StudioArt : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The sample cat of the pet door: the demo cat standing, cut to its visible pixels; a null
    // image when there is none, and until a worker has read it.
    Q_PROPERTY(QImage sampleCat READ sampleCat NOTIFY sampleCatChanged)
    Q_PROPERTY(bool hasSampleCat READ hasSampleCat NOTIFY sampleCatChanged)
    // The snapshot of a cat on the pet door (":/tarvel/Resources/Studio/StudioPetPhoto.png").
    Q_PROPERTY(QImage petPhoto READ petPhoto CONSTANT)
public:
    // Starts reading the sample cat on a worker (once per process) and says sampleCatChanged
    // when it has come.
    explicit StudioArt(QObject* parent = nullptr);
    QImage sampleCat() const;
    QImage petPhoto() const;
    bool hasSampleCat() const { return !sampleCat().isNull(); }

    // The demo cat's standing picture, "look/poses/stand.png" in `demoCatFolder`, read through the
    // picture cache and cut to the box of its pixels whose alpha is above 16; none when the folder
    // or the file is missing or no pixel is visible. Decodes where it is called: the doors call it
    // on a worker.
    static std::optional<QImage> croppedSampleCat(const QString& demoCatFolder);
    // The read of the one the doors show, from the app's "DemoCat", started on a worker on first
    // use; its result is kept for the life of the process (found missing, it stays missing).
    static QFuture<std::optional<QImage>> sampleCatReading();
    // That one once its read has finished; none before, and when there is none.
    static std::optional<QImage> processSampleCat();
    // Makes the sample cat from `folder` from now on (none: the app's resources again), forgetting
    // the one made. For tests.
    static void useDemoCatFolder(std::optional<QString> folder);

    // One shadow layer (DSShadowLayer) of black at `opacity` (0…1), for artwork whose shadow is
    // none of the design system's.
    Q_INVOKABLE static QVariantList blackShadow(double opacity, double radius, double y);
    // The shadow `t` of the way from `from` to `to` (t clamped to 0…1), layer by layer: colour,
    // radius and offset move together, so a shadow follows an animated lift. A layer missing on one
    // side is the other's made fully transparent; at 0 and 1 the ends are answered as they are.
    Q_INVOKABLE static QVariantList shadowBetween(const QVariantList& from, const QVariantList& to, double t);
signals:
    void sampleCatChanged();
};

// A rounded rectangle stroked inside its edge with a dashed line: `lineWidth` wide, `dash` on and
// `gap` off (in pixels), in `color`.
class StudioDashedOutline : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(StudioDashedOutline)
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY shapeChanged)
    Q_PROPERTY(double lineWidth READ lineWidth WRITE setLineWidth NOTIFY shapeChanged)
    Q_PROPERTY(double dash READ dash WRITE setDash NOTIFY shapeChanged)
    Q_PROPERTY(double gap READ gap WRITE setGap NOTIFY shapeChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY shapeChanged)
public:
    explicit StudioDashedOutline(QQuickItem* parent = nullptr);
    double radius() const { return m_radius; }
    void setRadius(double radius);
    double lineWidth() const { return m_lineWidth; }
    void setLineWidth(double width);
    double dash() const { return m_dash; }
    void setDash(double dash);
    double gap() const { return m_gap; }
    void setGap(double gap);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    void paint(QPainter* painter) override;
signals:
    void shapeChanged();

private:
    void change(double& field, double value);

    double m_radius = 0;
    double m_lineWidth = 2;
    double m_dash = 7;
    double m_gap = 5;
    QColor m_color = Qt::black;
};
