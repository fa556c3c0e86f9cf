// CloudMarket: installing a market work, and sweeping away the works the market withdrew.

#include "market/CloudMarket.h"

#include "base/CloudAccountSupport.h"
#include "cloud/CloudClient.h"
#include "cloud/CloudConfig.h"
#include "base/CloudError.h"
#include "cloud/models/CloudRecord.h"
#include "base/OffThread.h"
#include "cloud/BroughtIn.h"
#include "life/InstalledWorks.h"
#include "platform/Settings.h"
#include "world/Shelf.h"

#include "Crypto.h"
#include "Files.h"
#include "ObjectArchive.h"

#include <QLoggingCategory>
#include <QPointer>
#include <algorithm>
#include <memory>
#include <set>
#include <utility>

#include <QCoro/QCoroSignal>

Q_DECLARE_LOGGING_CATEGORY(lcMarket)

using namespace TarvelKit;

namespace {

// A package that runs code: a web face, or a tool of the tool lab.
bool isTool(const ObjectManifest& manifest)
{
    return manifest.ui.has_value()
           || std::find(manifest.tags.begin(), manifest.tags.end(), QStringLiteral("local-tool")) != manifest.tags.end();
}

} // namespace

QCoro::Task<std::optional<ObjectID>> CloudMarket::install(CloudWork work, bool place)
{
    if (!work.version)
        co_return std::nullopt;
    auto alive = m_alive;
    // Begun for the person signed in now: once they leave, the install stops where it stands.
    const PersonFlow flow = m_client.flow();
    const QString temporary = m_environment.temporaryFolder.isEmpty() ? temporaryFolder() : m_environment.temporaryFolder;
    std::optional<ObjectID> installed;
    std::exception_ptr failure;
    // The folder goes on every path; made inside the try so that its own failure is reported.
    std::shared_ptr<WorkFolder> folder;
    try {
        folder = std::make_shared<WorkFolder>(temporary, QStringLiteral("tarvel-install-"));
        installed = co_await runInstall(std::move(work), place, folder->path(), flow);
    } catch (...) {
        failure = std::current_exception();
    }
    // Removing the archive and its thousands of unpacked files takes as long as writing them did.
    if (folder) {
        QCoro::Task<bool> removing = offThread([folder = std::move(folder)]() mutable {
            folder.reset();
            return true;
        });
        co_await std::move(removing);
    }
    if (!*alive)
        co_return std::nullopt;
    if (failure) {
        qCWarning(lcMarket) << "install:" << describeFailure(failure);
        m_problem.fail(failure);
        co_return std::nullopt;
    }
    co_return installed;
}

QCoro::Task<ObjectID> CloudMarket::runInstall(CloudWork work, bool place, QString folder, PersonFlow flow)
{
    auto alive = m_alive;
    const CloudWork::Version& version = *work.version;
    const QUrl address = m_client.publicURL(QStringLiteral("works"), version.package.path);
    if (address.isEmpty()) {
        // A path that would lead elsewhere in the bucket, or out of it, is not followed.
        if (m_client.config().isOn() && !CloudClient::isSafeObjectPath(version.package.path))
            throw InstallFailure(InstallFailure::Kind::unsafe);
        throw CloudError(CloudError::Kind::offline);
    }
    if (!isAvailable(work))
        throw InstallFailure(InstallFailure::Kind::notForThisMac);
    // Without a published digest nothing could be checked: nothing is fetched either.
    if (!version.package.sha256)
        throw InstallFailure(InstallFailure::Kind::unsafe);

    const QString archive = folder + QStringLiteral("/work.tarvel");
    const qint64 limit = m_environment.archiveLimit > 0 ? m_environment.archiveLimit : ObjectArchive::maxBytes;
    try {
        QCoro::Task<> fetching = m_client.fetch(address, archive, limit);
        co_await std::move(fetching);
    } catch (const CloudError& error) {
        // Any answer but 200 means the archive could not be had.
        if (error.kind() == CloudError::Kind::server && error.code().startsWith(QStringLiteral("http_")))
            throw CloudError(CloudError::Kind::offline);
        throw;
    }
    if (!*alive)
        throw CloudError(CloudError::Kind::offline);
    flow.check();

    // The digest and the extraction, the slow parts, on a worker; the world store waits for both.
    // Checking, unpacking and copying a work of thousands of files takes long: all of it runs on a
    // worker, and the main thread only renames the checked copy in place.
    QCoro::Task<std::pair<QString, ObjectPackage>> unpacking = offThread(
        [archive, unpacked = folder + QStringLiteral("/unpacked"), published = *version.package.sha256] {
            if (fileSHA256(archive) != published)
                throw InstallFailure(InstallFailure::Kind::unsafe);
            QString root = ObjectArchive::unpack(archive, unpacked);
            ObjectPackage package = ObjectPackage::load(root);
            return std::pair{std::move(root), std::move(package)};
        });
    std::pair<QString, ObjectPackage> unpackedWork = co_await std::move(unpacking);
    const QString root = std::move(unpackedWork.first);
    const ObjectPackage package = std::move(unpackedWork.second);
    if (!*alive)
        throw CloudError(CloudError::Kind::offline);
    flow.check();
    const ObjectID id = package.manifest.id;

    // A package that runs code is a tool whatever the listing called it.
    if (isTool(package.manifest) && !toolsOpenFor(work))
        throw InstallFailure(InstallFailure::Kind::notForThisMac);
    const bool official = work.author.official.value_or(false);
    // Visitors' pieces and the tools made here on this computer have ids of their own: a package
    // from the Market may take neither (a "local/" one would stand for a tool the tool lab made).
    if (id.rawValue.startsWith(QStringLiteral("visitor/")) || id.rawValue.startsWith(QStringLiteral("local/")))
        throw InstallFailure(InstallFailure::Kind::taken);
    if (!official && (id.rawValue.startsWith(QStringLiteral("tarvel/")) || id.rawValue.startsWith(QStringLiteral("sample/"))))
        throw InstallFailure(InstallFailure::Kind::taken);
    // Whether a piece already holds the id: only an earlier version of this very work may be
    // replaced. True when it is the user's own copy of the work, which stays as they made it (its
    // sources, its unpublished changes).
    const auto keepsOwnCopy = [this, &id, &work] {
        if (!m_shelf.templateFor(id))
            return false;
        const std::optional<InstalledWorks::Record> record = InstalledWorks::record(m_settings, id);
        if (!record || record->work != work.id)
            throw InstallFailure(InstallFailure::Kind::taken);
        return record->mine == true;
    };
    if (keepsOwnCopy()) {
        if (place)
            m_shelf.place(id);
        co_return id;
    }

    // A download is this computer's: a cloud record of another account it carries is not kept.
    // Settled on the worker with the copy, against the owner rule as it stands now (the flow is
    // checked after it: the person it spoke for is still the one here).
    QCoro::Task<std::pair<StagedPackage, SettledRecord>> staging =
        offThread([library = m_shelf.installed(), root, rule = broughtInRule(m_shelf)] {
            StagedPackage copy = library.stage(root);
            SettledRecord settled = settleBroughtIn(copy.package(), rule);
            return std::pair{std::move(copy), std::move(settled)};
        });
    std::pair<StagedPackage, SettledRecord> done = co_await std::move(staging);
    const StagedPackage staged = std::move(done.first);
    const SettledRecord settled = std::move(done.second);
    if (!*alive)
        throw CloudError(CloudError::Kind::offline);
    flow.check();
    // Asked again: while the copy was staged another install (or the user) may have put a piece
    // under this id.
    if (keepsOwnCopy()) {
        if (place)
            m_shelf.place(id);
        co_return id;
    }
    m_shelf.install(staged);
    keepWaiting(m_shelf, id, settled);
    if (place)
        m_shelf.place(id);

    // The piece is the computer's from here on; the count and the lists are its person's, and only
    // while they are here.
    try {
        flow.check();
        QCoro::Task<QByteArray> recording = m_client.rpc(QStringLiteral("record_install"),
                                                         jsonObject(QStringLiteral("p_version"), version.id),
                                                         accountState() != Account::signedOut);
        co_await std::move(recording);
    } catch (...) {
        // The install stands whatever the count says.
    }
    if (!*alive)
        co_return id;
    if (flow.open()) {
        QCoro::Task<std::optional<CloudWork>> reloading = reloadWork(work.id);
        co_await std::move(reloading);
        if (!*alive)
            co_return id;
    }
    InstalledWorks::remember(m_settings, id, work.id, version.id, false);
    if (m_environment.capture)
        m_environment.capture(QStringLiteral("market_installed"),
                              {{QStringLiteral("kind"), work.kind}, {QStringLiteral("official"), official}});
    co_return id;
}

// ---- the withdrawn sweep ----

QCoro::Task<> CloudMarket::removeWithdrawn()
{
    const std::map<QString, InstalledWorks::Record> records = InstalledWorks::load(m_settings);
    if (records.empty())
        co_return;
    auto alive = m_alive;
    JSONValue::Array versions;
    for (const auto& [id, record] : records)
        versions.emplace_back(record.version);
    std::vector<QString> withdrawn;
    try {
        // The project key alone: the list is public.
        const QByteArray bytes = co_await m_client.post(QStringLiteral("rest/v1/rpc/disabled_versions"),
                                                        jsonObject(QStringLiteral("p_ids"), std::move(versions)),
                                                        std::nullopt);
        withdrawn = decodeCloudReply<std::vector<QString>>(bytes);
    } catch (...) {
        if (*alive)
            qCDebug(lcMarket) << "disabled_versions:" << describeFailure(std::current_exception());
        co_return;
    }
    if (!*alive)
        co_return;
    const std::set<QString> gone(withdrawn.begin(), withdrawn.end());
    for (const auto& [key, record] : records) {
        if (!gone.count(record.version) || record.mine == true)
            continue;
        const ObjectID id(key);
        // The record goes only with the package: one the world kept (read-only, say) is tried
        // again at the next sweep.
        QCoro::Task<bool> removing = uninstalled(id);
        const bool removed = co_await std::move(removing);
        if (!*alive)
            co_return;
        if (removed)
            InstalledWorks::remove(m_settings, id);
    }
}

QCoro::Task<bool> CloudMarket::uninstalled(ObjectID id)
{
    QPointer<Shelf> shelf(&m_shelf);
    if (!m_shelf.installed().package(id))
        co_return true; // nothing of it is left to remove
    // Watched before asking: the world store may finish on its next turn.
    bool finished = false;
    const QMetaObject::Connection watch = connect(&m_shelf, &Shelf::uninstallFinished, this,
                                                  [&finished, id](const ObjectID& ended) {
                                                      if (ended == id)
                                                          finished = true;
                                                  });
    if (!m_shelf.uninstall(id)) {
        disconnect(watch);
        co_return false;
    }
    while (!finished && shelf) {
        auto next = qCoro(&m_shelf, &Shelf::uninstallFinished, std::chrono::seconds(60));
        const auto ended = co_await std::move(next);
        if (!ended)
            break;
    }
    disconnect(watch);
    co_return shelf && finished && !m_shelf.installed().package(id);
}
