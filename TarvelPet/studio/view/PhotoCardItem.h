#pragma once

// A photo on a rounded card, painted: the quiet fill, the photo filling the card (aspect fill,
// centred, cropped) when it decodes, the passing light band of a photo being worked on, all
// clipped to the rounded shape, and a border drawn inside its edge (solid or dashed 7 on, 5 off).
// The band is a vertical gradient clear → white at 35 % → clear, 0.45 of the card tall, added onto
// the photo (Plus composition), its top at (phase × 1.6 − 0.45) × height; a negative phase draws no
// band. Photos are read on a worker thread (see hasPhoto). Main thread.

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QCoro/QCoroTask>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class PhotoCardItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
    // The photo decoded and is drawn. The photo is read on a worker thread, at most photoSide
    // pixels on its longer side, the way every outside picture is (Raster); until it lands the
    // card shows its fill.
    Q_PROPERTY(bool hasPhoto READ hasPhoto NOTIFY photoChanged)
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY changed)
    Q_PROPERTY(QColor fill READ fill WRITE setFill NOTIFY changed)
    Q_PROPERTY(QColor borderColor READ borderColor WRITE setBorderColor NOTIFY changed)
    Q_PROPERTY(double borderWidth READ borderWidth WRITE setBorderWidth NOTIFY changed)
    Q_PROPERTY(bool dashed READ dashed WRITE setDashed NOTIFY changed)
    // 0…1 while the band passes; negative: no band.
    Q_PROPERTY(double sweepPhase READ sweepPhase WRITE setSweepPhase NOTIFY changed)
    // Paints so far (the band's frames are counted by the benchmark).
    Q_PROPERTY(int paints READ paints NOTIFY painted)

public:
    explicit PhotoCardItem(QQuickItem* parent = nullptr);

    // The longest side the photo is read at (the cards are at most a few hundred points).
    static constexpr int photoSide = 1024;

    QUrl source() const { return m_source; }
    void setSource(const QUrl& source);
    bool hasPhoto() const { return !m_photo.isNull(); }
    double radius() const { return m_radius; }
    void setRadius(double radius);
    QColor fill() const { return m_fill; }
    void setFill(const QColor& fill);
    QColor borderColor() const { return m_borderColor; }
    void setBorderColor(const QColor& color);
    double borderWidth() const { return m_borderWidth; }
    void setBorderWidth(double width);
    bool dashed() const { return m_dashed; }
    void setDashed(bool dashed);
    double sweepPhase() const { return m_phase; }
    void setSweepPhase(double phase);
    int paints() const { return m_paints; }

    // The band's phase at a time in seconds: once down the card every 2.4 s.
    Q_INVOKABLE static double phaseAt(double seconds);

    void paint(QPainter* painter) override;

signals:
    void sourceChanged();
    void photoChanged();
    void changed();
    void painted();

private:
    QCoro::Task<> decode(QString path, quint64 ticket);

    QUrl m_source;
    QImage m_photo;
    quint64 m_ticket = 0; // the source whose photo may land
    double m_radius = 24;
    QColor m_fill;
    QColor m_borderColor = Qt::transparent;
    double m_borderWidth = 1;
    bool m_dashed = false;
    double m_phase = -1;
    int m_paints = 0;
};
