#include "EngineNetwork.h"

#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQmlEngine>
#include <QTimer>
#include <atomic>

Q_LOGGING_CATEGORY(lcEngineNetwork, "com.mivato.tarvel.ui")

namespace {

std::atomic<qint64> refused{0};

// A reply that is over before it starts: no connection is made and no byte is read.
class RefusedReply : public QNetworkReply {
public:
    RefusedReply(QNetworkAccessManager::Operation operation, const QNetworkRequest& request, QObject* parent)
        : QNetworkReply(parent)
    {
        setRequest(request);
        setUrl(request.url());
        setOperation(operation);
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        setError(QNetworkReply::ContentAccessDenied, QStringLiteral("The app loads no address through QML."));
        setFinished(true);
        // The caller connects after this returns: the signals come on the next turn of the loop.
        QTimer::singleShot(0, this, [this] {
            emit errorOccurred(QNetworkReply::ContentAccessDenied);
            emit finished();
        });
    }

    void abort() override {}
    qint64 bytesAvailable() const override { return 0; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
};

class RefusingManager : public QNetworkAccessManager {
public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply* createRequest(Operation operation, const QNetworkRequest& request, QIODevice*) override
    {
        ++refused;
        qCDebug(lcEngineNetwork) << "refused a QML load of" << request.url().scheme() << "address";
        return new RefusedReply(operation, request, this);
    }
};

} // namespace

QNetworkAccessManager* EngineNetwork::create(QObject* parent)
{
    return new RefusingManager(parent);
}

void EngineNetwork::installOn(QQmlEngine& engine)
{
    // One factory serves every engine; the engine does not own it.
    static EngineNetwork factory;
    engine.setNetworkAccessManagerFactory(&factory);
}

qint64 EngineNetwork::refusedCount()
{
    return refused.load();
}
