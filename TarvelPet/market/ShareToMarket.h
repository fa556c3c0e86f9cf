#pragma once

// The one pending request to share a package to the community market. Whatever offers "Publish"
// for a package sets the request; the main window shows the share sheet for it while it is set,
// and every way of closing that sheet clears it. A new request replaces the one that is set. A
// person's request goes when their scope closes.
// Main thread; the shared instance lives as long as the process.

#include "ObjectPackage.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <optional>

class QJSEngine;
class QQmlEngine;

struct ShareRequest {
    TarvelKit::ObjectPackage package;
    // A request is identified by its package's manifest id.
    TarvelKit::ObjectID id() const { return package.manifest.id; }
};

class ShareToMarket : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool hasRequest READ hasRequest NOTIFY requestChanged)
    // The manifest id of the requested package; empty when nothing is requested.
    Q_PROPERTY(QString pieceId READ pieceId NOTIFY requestChanged)

public:
    static ShareToMarket& shared();
    // What it holds for the person signed in now, in one line: the person scope and the app's
    // list of per-person stores compare it with a fresh start's.
    QString personState() const;
    static ShareToMarket* create(QQmlEngine*, QJSEngine*);

    const std::optional<ShareRequest>& request() const { return m_request; }
    void setRequest(std::optional<ShareRequest> request);

    bool hasRequest() const { return m_request.has_value(); }
    QString pieceId() const;

    // Any dismissal of the share sheet.
    Q_INVOKABLE void clear() { setRequest(std::nullopt); }

signals:
    void requestChanged();

private:
    // Only the shared instance exists: QML must reach it through `create`, and Qt makes a singleton
    // of its own from a type it can construct without arguments, which would never see a request.
    ShareToMarket();

    std::optional<ShareRequest> m_request;
};
