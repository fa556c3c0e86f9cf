#include "cloud/CloudClient.h"

#include "base/Composed.h"
#include "cloud/CloudConfig.h"
#include "base/CloudError.h"
#include "cloud/CloudFlight.h"
#include "network/BoundedReply.h"
#include "platform/Clock.h"
#include "platform/KeychainStore.h"
#include "base/Preview.h"

#include <QCoreApplication>
#include <QIODevice>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <algorithm>
#include <utility>

#include <QCoro/QCoroNetworkReply>

Q_LOGGING_CATEGORY(lcCloud, "com.mivato.tarvel.cloud")

using namespace TarvelKit;

namespace {

// The body of a charged request, read once and never rewound.
//
// Qt's HTTP/1 channel sends a request again when its connection closes before any answer came
// (a kept-alive connection the server dropped just as the request went out, or any end of the
// stream before the status line), up to twice, rewinding the request's body to do so
// (QHttpNetworkConnectionChannel::handleUnexpectedEOF -> closeAndResendCurrentRequest ->
// resetUploadData). For a request that may already have charged the person, a second copy could
// charge again. A body that cannot be rewound turns that re-send into a failure
// (QNetworkReply::ContentReSendError), which reaches the caller as a transport failure: the request
// left once, and whether it was answered is not known.
class OnceReadBody final : public QIODevice {
public:
    explicit OnceReadBody(QByteArray bytes, QObject* parent = nullptr) : QIODevice(parent), m_bytes(std::move(bytes))
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return true; }
    bool reset() override { return false; }
    qint64 bytesAvailable() const override { return m_bytes.size() - m_at + QIODevice::bytesAvailable(); }
    bool atEnd() const override { return m_at >= m_bytes.size() && QIODevice::atEnd(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        if (m_at >= m_bytes.size())
            return -1;
        const qint64 n = std::min(maxSize, m_bytes.size() - m_at);
        std::copy_n(m_bytes.constData() + m_at, n, data);
        m_at += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    qint64 m_at = 0;
};

// Sends a request whose body is read once (see OnceReadBody): taken as it stands, not buffered
// and rewound by the network access.
QNetworkReply* sendOnce(QNetworkAccessManager& network, QNetworkRequest request, const QByteArray& verb,
                        const QByteArray& body)
{
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
    auto* device = new OnceReadBody(body);
    QNetworkReply* reply = verb == "POST" ? network.post(request, device) : network.sendCustomRequest(request, verb, device);
    device->setParent(reply);
    return reply;
}

} // namespace

CloudClient::CloudClient(const CloudConfig& config, const Clock& clock, KeychainStore& keychain,
                         QNetworkAccessManager* network, Options options, QObject* parent)
    : QObject(parent), m_config(config), m_clock(clock), m_keychain(keychain), m_network(network), m_options(options)
{
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    // One thread, kept: keychain calls run one after another in the order they were asked.
    m_keychainThread.setMaxThreadCount(1);
    m_keychainThread.setExpiryTimeout(-1);
}

CloudClient::~CloudClient()
{
    m_keychainThread.waitForDone();
}

CloudClient& CloudClient::shared()
{
    return Composed<CloudClient>::instance();
}

QUrl CloudClient::appending(const QUrl& base, const QString& relative)
{
    QUrl url = base;
    QString path = base.path();
    if (!path.endsWith(u'/'))
        path += u'/';
    path += relative;
    url.setPath(path, QUrl::DecodedMode);
    return url;
}

bool CloudClient::isSafeObjectPath(const QString& path)
{
    const QStringList segments = path.split(u'/');
    return std::none_of(segments.begin(), segments.end(), [](const QString& segment) {
        return segment.isEmpty() || segment == u'.' || segment == QStringLiteral("..");
    });
}

QUrl CloudClient::publicURL(const CloudConfig& config, const QString& bucket, const QString& path)
{
    const QUrl base = config.baseURL();
    if (base.isEmpty() || !isSafeObjectPath(bucket) || bucket.contains(u'/') || !isSafeObjectPath(path))
        return {};
    QByteArray encoded = base.path(QUrl::FullyEncoded).toUtf8();
    if (!encoded.endsWith('/'))
        encoded += '/';
    encoded += "storage/v1/object/public/" + QUrl::toPercentEncoding(bucket);
    for (const QString& segment : path.split(u'/'))
        encoded += '/' + QUrl::toPercentEncoding(segment);
    QUrl url = base;
    url.setPath(QString::fromLatin1(encoded), QUrl::StrictMode);
    return url;
}

// ---- spending ----

CloudSpendingPass::CloudSpendingPass(CloudSpendingPass&& other) noexcept
    : m_client(std::move(other.m_client)), m_serial(std::exchange(other.m_serial, 0)), m_epoch(other.m_epoch)
{
}

CloudSpendingPass::~CloudSpendingPass()
{
    if (m_client && m_serial != 0)
        m_client->m_livePasses.remove(m_serial);
}

QString SpendingRefused::describe() const
{
    return QCoreApplication::translate("CloudClient", "That purchase could not start. Try again.");
}

CloudSpendingPass CloudClient::issueSpendingPass()
{
    const quint64 serial = ++m_passesIssued;
    m_livePasses.insert(serial);
    return CloudSpendingPass(*this, serial, m_epoch);
}

const QStringList& CloudClient::spendingPaths()
{
    static const QStringList paths{QStringLiteral("functions/v1/api/checkout"),
                                   QStringLiteral("functions/v1/api/generate/train"),
                                   QStringLiteral("rest/v1/rpc/redeem_gift"),
                                   QStringLiteral("rest/v1/rpc/redeem_tier_voucher"),
                                   QStringLiteral("functions/v1/api/market/adopt-pet")};
    return paths;
}

bool CloudClient::isSpendingAddress(const QUrl& url)
{
    // The segments as the server reads them: decoded ("%2F" splits one), no empty ones, "." and
    // ".." resolved, letters folded.
    QStringList segments;
    for (const QString& segment : url.path(QUrl::FullyDecoded).split(u'/')) {
        const QString word = segment.trimmed().toCaseFolded();
        if (word.isEmpty() || word == u'.')
            continue;
        if (word == QStringLiteral("..")) {
            if (!segments.isEmpty())
                segments.removeLast();
            continue;
        }
        segments.append(word);
    }
    for (const QString& spending : spendingPaths()) {
        const QStringList wanted = spending.split(u'/');
        for (qsizetype start = 0; start + wanted.size() <= segments.size(); ++start) {
            if (segments.mid(start, wanted.size()) == wanted)
                return true;
        }
    }
    return false;
}

void CloudClient::requireSpendingPass(const QUrl& url, const CloudSpendingPass* pass) const
{
    if (!isSpendingAddress(url))
        return;
    const bool good = pass && pass->m_client.data() == this && m_livePasses.contains(pass->m_serial) && pass->m_epoch == m_epoch;
    if (!good) {
        qCWarning(lcCloud) << url.path() << "refused: a spending call without its purchase pass";
        throw SpendingRefused();
    }
}

QUrl CloudClient::requireBase() const
{
    if (isPreview())
        throw CloudError(CloudError::Kind::offline);
    const QUrl base = m_config.baseURL();
    if (base.isEmpty())
        throw CloudError(CloudError::Kind::offline);
    return base;
}

QCoro::Task<QByteArray> CloudClient::post(QString path, JSONValue::Object body, std::optional<QString> bearer,
                                          CloudCancel cancel)
{
    QByteArray bytes = co_await postFor(std::move(path), std::move(body), std::move(bearer), std::move(cancel), m_epoch);
    co_return bytes;
}

PersonFlow CloudClient::flow() const
{
    // Begun while nobody was signed in, it goes on for whoever signs in first (as the scope does).
    const quint64 last = m_stored ? m_epoch : m_epoch + 1;
    return PersonFlow([client = QPointer<const CloudClient>(this), first = m_epoch, last] {
        return client && client->m_epoch >= first && client->m_epoch <= last;
    });
}

void CloudClient::requireSession(CallEpoch epoch) const
{
    if (epoch && *epoch != m_epoch)
        throw PersonLeft();
}

void CloudClient::answerRefusal(int status, const QByteArray& authorization, CallEpoch epoch)
{
    if (status != 401 || !epoch || !authorization.startsWith("Bearer "))
        return;
    if (*epoch == m_epoch && m_epochTokens.contains(QString::fromUtf8(authorization.mid(7))))
        emit sessionRefused();
    // The refusal ended the session (or another had ended it already): nobody is left to tell.
    requireSession(epoch);
}

QCoro::Task<QByteArray> CloudClient::postFor(QString path, JSONValue::Object body, std::optional<QString> bearer,
                                             CloudCancel cancel, CallEpoch epoch, const CloudSpendingPass* pass,
                                             KeepAnswer keep)
{
    const QUrl base = requireBase();
    const QUrl reference(path, QUrl::StrictMode);
    const QUrl url = reference.isValid() ? base.resolved(reference) : QUrl();
    if (!CloudConfig::isAbsolute(url))
        throw CloudError::server(QStringLiteral("bad_url"));
    QNetworkRequest request(url);
    const QString key = m_config.apiKey();
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader("apikey", key.toUtf8());
    request.setRawHeader("Authorization", "Bearer " + (bearer ? *bearer : key).toUtf8());
    const QByteArray bytes = JSONValue(std::move(body)).serialized(JSONFormat::compact());
    co_return co_await sendFor(std::move(request), bytes, std::move(cancel), "POST", epoch, pass, std::move(keep));
}

void CloudClient::refuseRedirects(QNetworkRequest& request)
{
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
}

QCoro::Task<int> CloudClient::finish(QNetworkReply* reply, const BoundedReply& watch, const CloudCancel& cancel)
{
    QMetaObject::Connection abort;
    if (CloudCancelSignal* signal = cancel.signal())
        abort = connect(signal, &CloudCancelSignal::cancelled, reply, &QNetworkReply::abort);
    if (cancel.isCancelled())
        reply->abort();
    if (!reply->isFinished())
        co_await reply;
    disconnect(abort);

    const QNetworkReply::NetworkError error = reply->error();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QString path = reply->url().path();
    // Network and proxy failures (codes below 200) are transport failures even when a status
    // arrived before them: the body is cut short. HTTP errors above that carry their status.
    const bool transport = (error != QNetworkReply::NoError && int(error) < 200) || !status.isValid();
    if (transport && cancel.isCancelled()) {
        qCDebug(lcCloud) << path << "cancelled";
        throw Cancelled();
    }
    if (watch.tooLarge()) {
        qCWarning(lcCloud) << path << "refused: the reply passed its size limit";
        throw CloudError::server(QStringLiteral("reply_too_large"));
    }
    if (transport) {
        // A stalled transfer (silent or drip-fed) ends as an abort; so does Qt's own time-out.
        qCDebug(lcCloud) << path << "offline:" << error << (watch.stalled() ? "(stalled)" : "");
        throw CloudError(CloudError::Kind::offline);
    }
    qCDebug(lcCloud) << path << "status" << status.toInt();
    co_return status.toInt();
}

QCoro::Task<int> CloudClient::finishFor(QNetworkReply* reply, const BoundedReply& watch, const CloudCancel& cancel,
                                         CallEpoch epoch)
{
    requireSession(epoch);
    QMetaObject::Connection ended;
    if (epoch)
        ended = connect(this, &CloudClient::sessionEnded, reply, &QNetworkReply::abort, Qt::QueuedConnection);
    std::exception_ptr failure;
    int status = 0;
    try {
        status = co_await finish(reply, watch, cancel);
    } catch (...) {
        failure = std::current_exception();
    }
    disconnect(ended);
    // Whatever came back, a session that ended meanwhile hears nothing of it: not even that it
    // was cut short.
    requireSession(epoch);
    if (failure)
        std::rethrow_exception(failure);
    co_return status;
}

QCoro::Task<QByteArray> CloudClient::send(QNetworkRequest request, QByteArray body, CloudCancel cancel, QByteArray verb)
{
    QByteArray bytes = co_await sendFor(std::move(request), std::move(body), std::move(cancel), std::move(verb), m_epoch);
    co_return bytes;
}

QCoro::Task<QByteArray> CloudClient::sendFor(QNetworkRequest request, QByteArray body, CloudCancel cancel,
                                             QByteArray verb, CallEpoch epoch, const CloudSpendingPass* pass,
                                             KeepAnswer keep)
{
    requireBase();
    if (cancel.isCancelled())
        throw Cancelled();
    requireSession(epoch);
    requireSpendingPass(request.url(), pass);
    // A token of a session that ended is not sent for anybody.
    const QByteArray authorization = request.rawHeader("Authorization");
    if (authorization.startsWith("Bearer ") && m_retiredTokens.contains(QString::fromUtf8(authorization.mid(7))))
        throw PersonLeft();
    refuseRedirects(request);
    // A charged request leaves once: the network access never sends it again by itself.
    QNetworkReply* sent = pass ? sendOnce(*m_network, request, verb, body)
                          : verb == "POST" ? m_network->post(request, body)
                                           : m_network->sendCustomRequest(request, verb, body);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(sent, [](QNetworkReply* r) { r->deleteLater(); });
    BoundedReply* watch = BoundedReply::watch(reply.get(), {.maxBytes = replyLimit, .idle = m_options.requestTimeout});
    if (!pass) {
        const int status = co_await finishFor(reply.get(), *watch, cancel, epoch);
        const QByteArray bytes = watch->takeBody();
        if (status >= 200 && status <= 299)
            co_return bytes;
        answerRefusal(status, authorization, epoch);
        throw errorFromReply(bytes, status);
    }

    // Charged: the backend may have spent the person's money, coins or plan on it, so its answer
    // is read to its end, whoever is signed in by then, and never cut short by a change of
    // session. A person who left hears PersonLeft all the same; what was bought for them goes to
    // the request's keeper, for them alone.
    int status = 0;
    try {
        status = co_await finish(reply.get(), *watch, cancel);
    } catch (...) {
        requireSession(epoch);
        throw;
    }
    const QByteArray bytes = watch->takeBody();
    const bool answered = status >= 200 && status <= 299;
    if (epoch && *epoch != m_epoch) {
        if (answered && keep) {
            try {
                keep(bytes);
            } catch (...) {
                qCWarning(lcCloud) << request.url().path() << "answered after its person left and could not be kept";
            }
        }
        throw PersonLeft();
    }
    if (answered)
        co_return bytes;
    answerRefusal(status, authorization, epoch);
    throw errorFromReply(bytes, status);
}

#include "moc_CloudClient.cpp"
