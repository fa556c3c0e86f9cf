// CloudAccount: adopting a pet from the adoption centre.
//
// An adopted pet is built on this computer from the sample cat the app ships, in a temporary
// folder "tarvel-adopt-<UUID>" that is removed whatever the outcome. The backend records the
// adoption for good the moment "adopt" answers, and a second "adopt" for the same pet is refused
// ("already_adopted"), so every local step that can fail before the install (the copy, the new
// manifest, the still picture) runs before the backend is asked. When the install fails after
// that, the prepared package, cloud record included, is kept in the adoptions folder
// ("<data>/Adoptions/<user>/<adoptable>"); the user's next adoption of the same pet installs that
// package and asks the backend nothing. The kept package is removed once it is installed.

#include "base/OffThread.h"
#include "base/AppLanguage.h"
#include "cloud/CloudAccount.h"

#include "base/CloudAccountSupport.h"
#include "cloud/CloudClient.h"
#include "base/CloudError.h"
#include "base/StoreProblem.h"
#include "cloud/CloudPet.h"
#include "cloud/CloudSession.h"
#include "cloud/PetDraft.h"
#include "cloud/models/CloudAdopted.h"
#include "pictures/Raster.h"
#include "world/LedgeMaterial.h"
#include "world/Shelf.h"

#include <Crypto.h>
#include <Files.h>
#include <ObjectID.h>
#include <ObjectManifest.h>
#include <ObjectPackage.h>
#include <PetCard.h>

#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>

using namespace TarvelKit;

namespace {

bool isLooksSeparator(QChar c)
{
    return c == u',' || c == QChar(0x3001) || c == QChar(0xFF0C);
}

bool isBlank(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QString trimmedBlanks(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

// The words of a looks text: split at commas (also the ideographic and full-width ones), each
// trimmed of spaces and tabs, empty ones dropped.
std::vector<QString> lookWords(const QString& text)
{
    std::vector<QString> words;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isLooksSeparator(text[i]))
            continue;
        const QString word = trimmedBlanks(text.mid(start, i - start));
        if (!word.isEmpty())
            words.push_back(word);
        start = i + 1;
    }
    return words;
}

// "YYYY-MM-DD" as midnight UTC of that day; none for any other text or an impossible day.
std::optional<QDateTime> calendarDate(const QString& text)
{
    static const QRegularExpression form(QStringLiteral("^([0-9]{4})-([0-9]{2})-([0-9]{2})$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    if (!date.isValid())
        return std::nullopt;
    return QDateTime(date, QTime(0, 0), Qt::UTC);
}

// The still picture of a package's manifest; RasterError(unreadable) when its path is not safe.
QImage stillOf(const ObjectPackage& package, const ObjectManifest& manifest)
{
    const std::optional<QString> path = package.url(manifest.look.still);
    if (!path)
        throw RasterError(RasterError::Kind::unreadable);
    return Raster::image(*path);
}

// The sample cat made into the adopted pet's package in `folder` (which must not exist yet): a
// copy, a new id from the pet's English name (else its offer id), no "demo" tag, the card's
// temperament; the manifest written and the still read. Throws the file and picture errors.
PetDraft prepareAdoption(const ObjectPackage& demo, const CloudAdoptable& pet, const QString& folder)
{
    copyTree(demo.root(), folder);
    const auto english = pet.name.values.find(QStringLiteral("en"));
    ObjectManifest manifest = demo.manifest;
    manifest.id = ObjectID::forNewPet(english != pet.name.values.end() ? english->second : pet.id);
    std::erase(manifest.tags, QStringLiteral("demo"));
    if (pet.card && pet.card->temperament)
        manifest.temperament = *pet.card->temperament;
    ObjectPackage(folder, manifest, demo.unknown).save();
    QImage still = stillOf(demo, manifest);
    return PetDraft{folder, std::move(manifest), std::move(still)};
}

// A kept package that loads and carries its cloud record; none otherwise.
std::optional<ObjectPackage> keptPackage(const QString& folder)
{
    if (!QFileInfo(folder).isDir())
        return std::nullopt;
    try {
        ObjectPackage package = ObjectPackage::load(folder);
        if (!CloudPet::read(package))
            return std::nullopt;
        return package;
    } catch (...) {
        return std::nullopt;
    }
}

// A copy of a kept package in `folder` (which must not exist yet), ready to install. Throws the
// file and picture errors; the kept package stays as it was.
PetDraft resumeAdoption(const ObjectPackage& kept, const QString& folder)
{
    copyTree(kept.root(), folder);
    const ObjectPackage copy(folder, kept.manifest, kept.unknown);
    QImage still = stillOf(copy, copy.manifest);
    return PetDraft{folder, copy.manifest, std::move(still)};
}

const QString keepingPrefix = QStringLiteral(".staging-");

// Puts a prepared package whose adoption the backend recorded in `kept`, replacing what was there.
// The copy is made beside it and moved in whole, by one exchange when something is there, so at
// every moment a kept package is whole at its place or was never there: a kill at any point leaves
// the earlier one or the new one. What earlier copies cut short by a kill left beside it goes first
// (nothing else makes copies there, and this runs to its end without giving way). Best effort: a
// failure leaves what was kept before.
void keepPrepared(const QString& folder, const QString& kept)
{
    const QString parent = QFileInfo(kept).path();
    const QString staging = parent + u'/' + keepingPrefix + newUUIDText();
    try {
        if (!QDir().mkpath(parent))
            return;
        for (const QString& leftover :
             QDir(parent).entryList({keepingPrefix + u'*'}, QDir::AllEntries | QDir::Hidden | QDir::System))
            removeQuietly(parent + u'/' + leftover);
        copyTree(folder, staging);
        if (QFileInfo(kept).exists() || QFileInfo(kept).isSymLink()) {
            exchangePaths(staging, kept); // the earlier copy is now the staging folder
            removeQuietly(staging);
        } else {
            moveWithoutReplacing(staging, kept);
        }
    } catch (...) {
        removeQuietly(staging);
    }
}

bool isServerRefusal(const std::exception_ptr& failure, const QString& code)
{
    try {
        std::rethrow_exception(failure);
    } catch (const CloudError& error) {
        return error.kind() == CloudError::Kind::server && error.code() == code;
    } catch (...) {
        return false;
    }
}

QString adoptionsFolderOf(const CloudAccount::Environment& environment)
{
    return environment.adoptionsFolder ? environment.adoptionsFolder() : DataFolder::path() + QStringLiteral("/Adoptions");
}

} // namespace

bool CloudAccount::adoptionWaiting(const QString& adoptableId) const
{
    const std::optional<CloudSession>& session = m_client.stored();
    return session && keptPackage(keptAdoptionFolder(adoptionsFolderOf(m_environment), session->userId, adoptableId));
}

QString CloudAccount::keptAdoptionFolder(const QString& adoptions, const QString& userId, const QString& adoptableId)
{
    // Each id as a file name: percent-encoded, so no separator or dot-name can arise; a long or
    // empty one by its digest.
    const auto fileName = [](const QString& id) {
        const QString name = QString::fromLatin1(QUrl::toPercentEncoding(id));
        if (name.isEmpty() || name == u'.' || name == QLatin1String("..") || name.size() > 120)
            return QStringLiteral("id-") +
                   QString::fromLatin1(QCryptographicHash::hash(id.toUtf8(), QCryptographicHash::Sha256).toHex());
        return name;
    };
    return adoptions + u'/' + fileName(userId) + u'/' + fileName(adoptableId);
}

PetCard CloudAccount::adoptionCard(const CloudAdoptable& pet, const QStringList& languages)
{
    std::optional<QString> breed;
    std::vector<QString> looks;
    std::optional<QDateTime> birthday;
    if (pet.card) {
        if (pet.card->breed)
            breed = pet.card->breed->resolved(languages);
        if (pet.card->looks)
            looks = lookWords(pet.card->looks->resolved(languages));
        if (pet.card->birthday)
            birthday = calendarDate(*pet.card->birthday);
    }
    const std::optional<PetCard::Sex> sex = pet.sex ? PetCard::sexFromText(*pet.sex) : std::nullopt;
    return PetCard(pet.species, std::move(breed), std::move(looks), sex, std::move(birthday), false, std::nullopt);
}

QCoro::Task<std::optional<QString>> CloudAccount::adopt(CloudAdoptable pet)
{
    const std::optional<ObjectPackage> demo = m_environment.samplePet ? m_environment.samplePet() : std::nullopt;
    if (!demo)
        co_return tr("This pet isn't available right now.");

    auto alive = m_alive;
    const QStringList languages =
        m_environment.preferredLanguages ? m_environment.preferredLanguages() : appLanguages();
    const QString name = pet.name.resolved(languages);
    const PetCard card = adoptionCard(pet, languages);
    const std::function<QCoro::Task<ObjectID>(const PetDraft&, const QString&, const PetCard&)> install =
        m_environment.installDraft;
    const QString adoptions = adoptionsFolderOf(m_environment);
    // Prepared adoptions are kept per user: another account never installs them.
    const std::optional<CloudSession> session = m_client.stored();
    // The adoption is the person's who asked: once they leave, nothing more is asked or installed.
    const PersonFlow flow = m_client.flow();
    const std::optional<QString> kept =
        session ? std::optional<QString>(keptAdoptionFolder(adoptions, session->userId, pet.id)) : std::nullopt;
    const QString folder = temporaryFolder() + QStringLiteral("/tarvel-adopt-") + newUUIDText();

    // Set once the backend recorded the adoption and the package holds its cloud record: from
    // then on a failed install keeps the package.
    bool recorded = false;
    std::exception_ptr failure;
    try {
        std::optional<PetDraft> draft;
        // The package is copied and its still read on a worker: the still is a picture from outside.
        if (const std::optional<ObjectPackage> waiting = kept ? keptPackage(*kept) : std::nullopt) {
            QCoro::Task<PetDraft> resuming =
                offThread([waiting = *waiting, folder] { return resumeAdoption(waiting, folder); });
            draft = co_await std::move(resuming);
            if (!*alive) {
                removeQuietly(folder);
                co_return std::nullopt;
            }
        } else {
            if (kept)
                removeQuietly(*kept); // a leftover that cannot be installed
            QCoro::Task<PetDraft> preparing =
                offThread([demo = *demo, pet, folder] { return prepareAdoption(demo, pet, folder); });
            draft = co_await std::move(preparing);
            if (!*alive) {
                removeQuietly(folder);
                co_return std::nullopt;
            }
            flow.check();
            const QString token = co_await m_client.accessToken(60);
            if (!*alive) {
                removeQuietly(folder);
                co_return std::nullopt;
            }
            flow.check();
            JSONValue::Object body;
            body[QStringLiteral("p_template")] = pet.id;
            body[QStringLiteral("p_local_object_id")] = draft->manifest.id.rawValue;
            const QString path = QStringLiteral("rest/v1/rpc/adopt");
            const QByteArray bytes = co_await m_client.post(path, std::move(body), token);
            const CloudAdopted adopted = decodeCloudReply<CloudAdopted>(bytes);
            // The pet is this account's: another account on this computer neither sends it on
            // visits nor keeps it.
            const CloudPet record{adopted.id, adopted.code, adopted.adoptedFromCode.value_or(pet.code),
                                  session ? std::optional<QString>(session->userId) : std::nullopt};
            CloudPet::write(record, folder);
            recorded = true;
            if (!*alive) {
                // The store went away (the app is quitting): the next run installs the package.
                if (kept)
                    keepPrepared(folder, *kept);
                removeQuietly(folder);
                co_return std::nullopt;
            }
        }
        flow.check();
        QCoro::Task<ObjectID> installing = install(*draft, name, card);
        co_await std::move(installing);
    } catch (...) {
        failure = std::current_exception();
    }

    if (failure) {
        if (recorded && kept)
            keepPrepared(folder, *kept);
        removeQuietly(folder);
        if (!*alive || StoreProblem::untold(failure))
            co_return std::nullopt;
        if (isServerRefusal(failure, QStringLiteral("already_adopted"))) {
            co_await loadAdoptables();
            co_return tr("You've already adopted this pet.");
        }
        co_return describeFailure(failure);
    }

    if (kept)
        removeQuietly(*kept);
    if (*alive && flow.open()) {
        capture(QStringLiteral("pet_adopted"), {{QStringLiteral("template"), pet.id}});
        co_await refresh();
    }
    removeQuietly(folder);
    co_return std::nullopt;
}
