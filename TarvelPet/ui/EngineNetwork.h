#pragma once

// The network of a QML engine: none. Everything the app shows from the web comes through its own
// bounded fetchers (RemoteImage, the cloud client, the material services), which check the scheme,
// the status and the byte count and decode through Raster. What would otherwise reach the
// engine's own network access manager is a picture a QML item was told to load by address, and
// that includes an <img> in any text drawn as rich text: with a name from outside that is any
// address, fetched without a byte cap and decoded under the process's raised picture limit. So
// the engine's manager refuses every request (http, https, ftp, data alike); files inside the
// program and the engine's image providers do not go through it and keep working.
//
// installOn() is called for every engine the app builds (prepareEngine). Main thread.

#include <QQmlNetworkAccessManagerFactory>
#include <QtGlobal>

class QQmlEngine;

class EngineNetwork : public QQmlNetworkAccessManagerFactory {
public:
    // Called by the engine, on the thread that loads its pictures.
    QNetworkAccessManager* create(QObject* parent) override;

    // Gives the engine a factory whose managers refuse every request.
    static void installOn(QQmlEngine& engine);
    // Requests the engines' managers have refused so far, all engines together (read by tests).
    static qint64 refusedCount();
};
