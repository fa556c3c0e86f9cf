// CloudClient: calls made for the signed-in user (remote procedures, functions, storage).

#include "cloud/CloudClient.h"

#include "Files.h"
#include "cloud/CloudConfig.h"
#include "base/CloudError.h"
#include "network/BoundedReply.h"
#include "ObjectPackage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUuid>
#include <cerrno>
#include <cstdio>

// Carries out requests for the app's user: JSON posts, storage uploads, downloads and deletes, and
// GETs of plain addresses. Session-bound calls note m_epoch before their first wait and pass it on
// with the request, which ties the transfer to the person who started it. postSigned is the shared
// path of both function overloads and of the rpc that takes a pass; receive is the shared path of
// the two downloads that end in a file. Failures reach the caller as exceptions, except that
// remove swallows them and fetchBytes reports an oversized body as a flag.
Q_DECLARE_LOGGING_CATEGORY(lcCloud)

using namespace TarvelKit;

namespace {

using ReplyHolder = std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)>;

// Ties the reply to a scope, so a throw or an early return releases it too. deleteLater rather
// than delete, because a coroutine may be resumed from one of the reply's own signals, where
// deleting it at once is not allowed.
ReplyHolder hold(QNetworkReply* reply)
{
    return ReplyHolder(reply, [](QNetworkReply* r) { r->deleteLater(); });
}

} // namespace

QCoro::Task<QByteArray> CloudClient::rpc(QString name, JSONValue::Object parameters, bool signedIn, CloudCancel cancel)
{
    const quint64 epoch = m_epoch;
    std::optional<QString> token;
    // Without signedIn the token stays empty, so the call neither waits for the keychain nor fails
    // because nobody is signed in.
    if (signedIn)
        token = co_await accessToken(60, cancel);
    co_return co_await postFor(QStringLiteral("rest/v1/rpc/") + name, std::move(parameters), token, std::move(cancel),
                               epoch);
}

// The pass travels as a bare pointer that is used only after the token wait, so it must outlive
// the returned task. Null means the call has no pass.
QCoro::Task<QByteArray> CloudClient::postSigned(QString path, JSONValue::Object body, const CloudSpendingPass* pass,
                                               CloudCancel cancel, KeepAnswer keep)
{
    // Read before the wait for the token: save() moves m_epoch on when the user changes, and a
    // value read afterwards would belong to the next person.
    const quint64 epoch = m_epoch;
    // 60 is the least validity in seconds. A token with 61 seconds left is used as it is; one with
    // exactly 60 or fewer is refreshed first.
    const QString token = co_await accessToken(60, cancel);
    co_return co_await postFor(std::move(path), std::move(body), token, std::move(cancel), epoch, pass,
                               std::move(keep));
}

QCoro::Task<QByteArray> CloudClient::function(QString name, JSONValue::Object body, CloudCancel cancel)
{
    return postSigned(QStringLiteral("functions/v1/api/") + name, std::move(body), nullptr, std::move(cancel));
}

// Not a coroutine itself: it returns postSigned's task, and only the address of `pass` goes along.
// The caller keeps the pass alive until that task has finished.
QCoro::Task<QByteArray> CloudClient::rpc(QString name, JSONValue::Object parameters, const CloudSpendingPass& pass,
                                         CloudCancel cancel, KeepAnswer keep)
{
    return postSigned(QStringLiteral("rest/v1/rpc/") + name, std::move(parameters), &pass, std::move(cancel),
                      std::move(keep));
}

QCoro::Task<QByteArray> CloudClient::function(QString name, JSONValue::Object body, const CloudSpendingPass& pass,
                                              CloudCancel cancel, KeepAnswer keep)
{
    return postSigned(QStringLiteral("functions/v1/api/") + name, std::move(body), &pass, std::move(cancel),
                      std::move(keep));
}

QNetworkRequest CloudClient::storageRequest(const QUrl& url, const QString& token) const
{
    QNetworkRequest request(url);
    refuseRedirects(request);
    request.setRawHeader("apikey", m_config.apiKey().toUtf8());
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    return request;
}

QCoro::Task<> CloudClient::upload(QString bucket, QString path, QString filePath, QString contentType, CloudCancel cancel)
{
    const quint64 epoch = m_epoch;
    const QString token = co_await accessToken(60, cancel);
    requireSession(epoch);
    const QUrl base = requireBase();
    if (cancel.isCancelled())
        throw Cancelled();
    // post() does not take ownership of the device, so the file is held here while the transfer is
    // awaited.
    auto file = std::make_unique<QFile>(filePath);
    if (!file->open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("read"), filePath, file->error() == QFileDevice::OpenError ? ENOENT : EIO);
    QNetworkRequest request = storageRequest(appending(base, QStringLiteral("storage/v1/object/") + bucket + u'/' + path), token);
    requireSpendingPass(request.url(), nullptr);
    request.setHeader(QNetworkRequest::ContentTypeHeader, contentType.toUtf8());
    request.setHeader(QNetworkRequest::ContentLengthHeader, file->size());
    request.setRawHeader("x-upsert", "true");
    // Streamed from the file: Qt reads it in pieces as the socket takes them.
    const ReplyHolder reply = hold(m_network->post(request, file.get()));
    BoundedReply* watch = BoundedReply::watch(reply.get(), {.maxBytes = replyLimit, .idle = m_options.storageTimeout});
    const int status = co_await finishFor(reply.get(), *watch, cancel, epoch);
    const QByteArray bytes = watch->takeBody();
    // The body matters only on failure, where it supplies the error; after a 2xx answer it is
    // dropped. The refusal is handled with the header that was actually sent, as the stored token
    // may have been refreshed during a long upload.
    if (status < 200 || status > 299) {
        answerRefusal(status, request.rawHeader("Authorization"), epoch);
        throw errorFromReply(bytes, status);
    }
}

QCoro::Task<> CloudClient::download(QString bucket, QString path, QString destination, qint64 maxBytes,
                                    CloudCancel cancel)
{
    const quint64 epoch = m_epoch;
    const QString token = co_await accessToken(60, cancel);
    requireSession(epoch);
    const QUrl base = requireBase();
    if (cancel.isCancelled())
        throw Cancelled();
    QNetworkRequest request = storageRequest(
        appending(base, QStringLiteral("storage/v1/object/authenticated/") + bucket + u'/' + path), token);
    // Copied now because the request is moved into receive below, and a refusal still needs the
    // header that was sent.
    const QByteArray authorization = request.rawHeader("Authorization");
    const int status = co_await receive(std::move(request), std::move(destination), maxBytes, cancel,
                                        [](int s) { return s >= 200 && s <= 299; }, epoch);
    if (status < 200 || status > 299) {
        answerRefusal(status, authorization, epoch);
        // Only the status is left to report, as 404 becomes "http_404": the reply's body went into
        // the partial file, which receive has already removed.
        throw CloudError::server(QStringLiteral("http_") + QString::number(status));
    }
}

QCoro::Task<> CloudClient::fetch(QUrl url, QString destination, qint64 maxBytes, CloudCancel cancel)
{
    const quint64 epoch = m_epoch;
    requireBase();
    if (cancel.isCancelled())
        throw Cancelled();
    if (!CloudConfig::isAbsolute(url))
        throw CloudError::server(QStringLiteral("bad_url"));
    // No backend headers: the address is public, and a plain GET is all it needs.
    QNetworkRequest request(url);
    refuseRedirects(request);
    // Stricter than download: only 200 counts, so a 204 or 206 leaves the destination untouched
    // and ends in an error.
    const int status =
        co_await receive(std::move(request), std::move(destination), maxBytes, cancel, [](int s) { return s == 200; }, epoch);
    if (status != 200)
        throw CloudError::server(QStringLiteral("http_") + QString::number(status));
}

// Reads the body into memory and leaves judging the status to the caller: a 404 comes back as a
// normal result with its body.
QCoro::Task<CloudClient::Fetched> CloudClient::fetchBytes(QUrl url, qint64 maxBytes, CloudCancel cancel)
{
    const quint64 epoch = m_epoch;
    if (cancel.isCancelled())
        throw Cancelled();
    QNetworkRequest request(url);
    requireSpendingPass(request.url(), nullptr);
    const ReplyHolder reply = hold(m_network->get(request));
    BoundedReply* watch = BoundedReply::watch(reply.get(), {.maxBytes = maxBytes, .idle = m_options.requestTimeout});
    Fetched fetched;
    std::exception_ptr failure;
    try {
        fetched.status = co_await finishFor(reply.get(), *watch, cancel, epoch);
    } catch (const Cancelled&) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Passing the cap surfaces as a failed transfer, but is returned as tooLarge without a
        // body. A cancelled call rethrows even if the cap was passed as well.
        if (cancel.isCancelled() || !watch->tooLarge())
            std::rethrow_exception(failure);
        fetched.tooLarge = true;
        co_return fetched;
    }
    fetched.body = watch->takeBody();
    co_return fetched;
}

// Downloads into a uniquely named partial file and renames it over the destination only after an
// accepted status and a successful flush. A rejected status is returned, not thrown, so each
// caller chooses its own error.
QCoro::Task<int> CloudClient::receive(QNetworkRequest request, QString destination, qint64 maxBytes,
                                      CloudCancel cancel, bool (*accepted)(int status), CallEpoch epoch)
{
    const QFileInfo target(destination);
    if (!QDir().mkpath(target.absolutePath()))
        throw FileError(QStringLiteral("create folder"), target.absolutePath(), EACCES);
    // Beside the destination, so that putting it in place is a rename on one file system.
    const QString partial = target.absolutePath() + QStringLiteral("/.tarvel-download-")
        + QUuid::createUuid().toString(QUuid::WithoutBraces);
    requireSpendingPass(request.url(), nullptr);
    QFile file(partial);
    if (!file.open(QIODevice::WriteOnly))
        throw FileError(QStringLiteral("create"), partial, EACCES);

    const ReplyHolder reply = hold(m_network->get(request));
    // Written as it arrives, never more than `maxBytes` of it: a body that would pass the cap
    // stops the transfer there.
    BoundedReply* watch = BoundedReply::watch(reply.get(), {.maxBytes = maxBytes, .idle = m_options.storageTimeout},
                                              [&file](const QByteArray& chunk) {
                                                  // A short write, as on a full disk, returns false;
                                                  // the sinkFailed checks below turn that into a
                                                  // FileError.
                                                  return file.write(chunk) == chunk.size();
                                              });
    int status = 0;
    try {
        status = co_await finishFor(reply.get(), *watch, cancel, epoch);
    } catch (const Cancelled&) {
        file.remove();
        throw;
    } catch (const PersonLeft&) {
        file.remove();
        throw;
    } catch (...) {
        file.remove();
        // The cap and the sink are the real causes behind a generic transfer error, so they
        // replace it, unless the caller cancelled.
        if (!cancel.isCancelled() && watch->tooLarge())
            throw TarvelKit::PackageError::tooLarge();
        if (!cancel.isCancelled() && watch->sinkFailed())
            throw FileError(QStringLiteral("write"), partial, EIO);
        throw;
    }
    // What was written is the body of an error answer, not the wanted content.
    if (!accepted(status)) {
        file.remove();
        co_return status;
    }
    // QFile buffers its writes, so a full disk may show only at the flush.
    if (watch->sinkFailed() || !file.flush()) {
        file.remove();
        throw FileError(QStringLiteral("write"), partial, EIO);
    }
    file.close();
    // A rename cannot put a file over a directory, so a folder of that name is removed first.
    if (QFileInfo(destination).isDir())
        QDir(destination).removeRecursively();
    // std::rename replaces an existing file on POSIX systems, whereas QFile::rename refuses to.
    if (std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(destination).constData()) != 0) {
        // Saved first, since removing the partial file may overwrite errno.
        const int error = errno;
        QFile::remove(partial);
        throw FileError(QStringLiteral("move"), destination, error);
    }
    co_return status;
}

// Deletes several objects with one request: paths "a/1" and "a/2" are sent as
// {"prefixes":["a/1","a/2"]}. It returns normally even when no token can be had, so a caller
// cannot tell whether anything was deleted.
QCoro::Task<> CloudClient::remove(QString bucket, QStringList paths)
{
    if (paths.isEmpty())
        co_return;
    QString token;
    try {
        token = co_await accessToken(60);
    } catch (...) {
        co_return;
    }
    try {
        const QUrl base = requireBase();
        QNetworkRequest request = storageRequest(appending(base, QStringLiteral("storage/v1/object/") + bucket), token);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        JSONValue::Array prefixes;
        for (const QString& path : paths)
            prefixes.emplace_back(path);
        JSONValue::Object body;
        body[QStringLiteral("prefixes")] = std::move(prefixes);
        co_await send(std::move(request), JSONValue(std::move(body)).serialized(JSONFormat::compact()), {}, "DELETE");
    } catch (...) {
        // Best effort: the reply, its status and any failure are ignored.
    }
}
