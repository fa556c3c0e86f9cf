#pragma once

#include "ui/RemoteImage.h"

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// An app icon of the More Apps section: the picture in `path` drawn at `drawnSize`, centred, and
// clipped to a rounded rectangle of `radius` that fills the item; `placeholder` fills that shape
// while there is no readable picture. The clip is painted here because the software renderer
// clips to rectangles only.
//
// The icon was downloaded, so it is read by the picture decoder helper, waited for on a worker
// thread: the placeholder shows until the picture arrives, and a hostile file never holds the
// event loop. A file that could not be read is remembered for the process (by path, size and
// modification time), so rows made again do not ask the decoder again; a new download under the
// same name is read afresh. Main thread.
class MoreAppsIcon : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    // A local file; "" draws the placeholder.
    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY pathChanged)
    Q_PROPERTY(double drawnSize READ drawnSize WRITE setDrawnSize NOTIFY lookChanged)
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY lookChanged)
    Q_PROPERTY(QColor placeholder READ placeholder WRITE setPlaceholder NOTIFY lookChanged)
    // Whether a picture was read from `path`.
    Q_PROPERTY(bool loaded READ loaded NOTIFY pictureChanged)
    // Whether the picture of `path` is still being read.
    Q_PROPERTY(bool pictureArriving READ pictureArriving NOTIFY pictureChanged)

public:
    explicit MoreAppsIcon(QQuickItem* parent = nullptr);

    QString path() const { return m_path; }
    void setPath(const QString& path);
    double drawnSize() const { return m_drawnSize; }
    void setDrawnSize(double size);
    double radius() const { return m_radius; }
    void setRadius(double radius);
    QColor placeholder() const { return m_placeholder; }
    void setPlaceholder(const QColor& colour);
    bool loaded() const { return !m_image.isNull(); }
    bool pictureArriving() const { return m_arriving; }

    // The longest side an icon is read at; a larger picture is scaled down while it is read.
    static constexpr int readSide = 1024;

    void paint(QPainter* painter) override;

signals:
    void pathChanged();
    void lookChanged();
    void pictureChanged();

private:
    void read();

    QString m_path;
    QImage m_image;
    double m_drawnSize = 0;
    double m_radius = 0;
    QColor m_placeholder;
    bool m_arriving = false;
    quint64 m_generation = 0; // the read whose answer is still wanted
    DecodeTicket m_ticket;    // withdrawn when the path changes or the icon goes
};
