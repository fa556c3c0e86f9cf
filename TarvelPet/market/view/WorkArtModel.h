#pragma once

// What the picture of a market work shows: the public address of the preview its current version
// published (checked and encoded by CloudClient::publicURL; empty when there is none or the path is
// unsafe), the icon shown instead ("wrench" for a tool, else its category's sign, "box" when it has none), and where a loaded
// picture goes in its frame: fitted with its aspect ratio kept, 12 in from every side, centred.
// WorkArt.qml draws it.

#include "cloud/models/CloudWork.h"

#include <QObject>
#include <QRectF>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class CloudConfig;

class WorkArtModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(CloudWork work READ work WRITE setWork NOTIFY workChanged)
    // The work as QML holds it; undefined (no work) shows the "box" icon.
    Q_PROPERTY(QVariant source READ source WRITE setSource NOTIFY workChanged)
    Q_PROPERTY(QUrl url READ url NOTIFY workChanged)
    Q_PROPERTY(QString fallbackIcon READ fallbackIcon NOTIFY workChanged)

public:
    static constexpr double inset = 12;

    explicit WorkArtModel(QObject* parent = nullptr);
    WorkArtModel(const CloudConfig& config, QObject* parent = nullptr);

    const CloudWork& work() const { return m_work; }
    void setWork(const CloudWork& work);
    QVariant source() const { return QVariant::fromValue(m_work); }
    void setSource(const QVariant& work) { setWork(work.canConvert<CloudWork>() ? work.value<CloudWork>() : CloudWork()); }
    QUrl url() const;
    QString fallbackIcon() const { return fallbackIcon(m_work); }

    static QUrl previewURL(const CloudConfig& config, const CloudWork& work);
    static QString fallbackIcon(const CloudWork& work);
    // The picture's place in a frame of `frame`, inset on every side; empty when either is empty.
    Q_INVOKABLE static QRectF fitted(const QSizeF& picture, const QSizeF& frame);

signals:
    void workChanged();

private:
    const CloudConfig& m_config;
    CloudWork m_work;
};
