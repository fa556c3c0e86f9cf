// The forge's changes of a pet outside a training job: bringing a drawn pet home and setting its
// temperament. Both write on the main thread; bringing a pet home stages its package on a worker
// first.

#include "PetForge.h"

#include "base/CloudAccountSupport.h"
#include "base/CloudError.h"
#include "base/OffThread.h"
#include "base/PersonScope.h"
#include "DemoGenerator.h"
#include "life/Lives.h"
#include "life/ObjectArt.h"
#include "world/PetFiles.h"
#include "world/PetMaker.h"
#include "pictures/Raster.h"
#include "world/Shelf.h"

#include <Crypto.h>
#include <Error.h>
#include <Files.h>
#include <LocalizedText.h>
#include <PetHistory.h>

#include <QCryptographicHash>
#include <QFile>
#include <QPointer>
#include <algorithm>
#include <cmath>

using namespace TarvelKit;

namespace {

PetFiles& filesOf(const PetForge::Environment& environment)
{
    return environment.petFiles ? *environment.petFiles : PetFiles::shared();
}

// The SHA-256 of the photos' bytes one after the other, as 64 lower-case hex digits. A photo
// that cannot be read adds nothing.
QString photosFingerprint(const QStringList& photos)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString& photo : photos) {
        QFile file(photo);
        if (file.open(QIODevice::ReadOnly))
            hash.addData(file.readAll());
    }
    return digestHexPairs(hash.result()).join(QString());
}

} // namespace

QCoro::Task<ObjectID> PetForge::installDraft(Draft draft, QString name, PetCard card)
{
    const QPointer<PetForge> self(this);
    ObjectManifest manifest = draft.manifest;
    manifest.name = LocalizedText{{QStringLiteral("zh-Hans"), name}, {QStringLiteral("en"), name}};
    ObjectPackage(draft.folder, manifest).save();
    filesOf(m_environment).saveCard(card, draft.folder);
    // A pet made while someone is signed in is theirs from now on, registered or not; one made
    // while nobody is, is this computer's.
    if (const QString maker = personScope().person(); !maker.isEmpty())
        PetMaker::write(PetMaker{maker}, draft.folder);
    // Staging copies the package and checks its pictures: a worker does it, as for any package.
    const ObjectLibrary library = m_shelf.installed();
    QCoro::Task<StagedPackage> staging = offThread([library, folder = draft.folder] { return library.stage(folder); });
    const StagedPackage staged = co_await std::move(staging);
    if (!self)
        throw CancellationError(); // the app is going: the draft stays for the next run
    PetFiles& files = filesOf(m_environment);
    const ObjectPackage installed = m_shelf.install(staged);
    const ObjectID pet = installed.manifest.id;

    // From here on the pet is home: nothing below fails the operation.
    try {
        removeTree(draft.folder);
    } catch (const std::exception&) {
        // A draft folder left behind is harmless.
    }
    m_shelf.place(pet);

    const QStringList photos = sourcePhotos(installed);
    files.recordEvent(pet, PetHistory::Event::Kind::photosAdded,
                      {{QStringLiteral("count"), QString::number(photos.size())},
                       {QStringLiteral("fingerprint"), photosFingerprint(photos)}});
    std::map<QString, QString> arrival;
    if (const std::optional<QString> picture = files.keepHistoryPicture(installed))
        arrival[QStringLiteral("picture")] = *picture;
    files.recordEvent(pet, PetHistory::Event::Kind::cameToDesk, std::move(arrival));

    startDetached(fitBoxHeight(pet));
    if (m_environment.scheduleBackUp)
        m_environment.scheduleBackUp(pet);
    co_return pet;
}

void PetForge::setTemperament(const ObjectID& pet, double value)
{
    const double temperament = std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
    const bool written = m_shelf.changePackage(pet, [temperament](ObjectPackage& package) {
        package.manifest.temperament = temperament;
        package.save();
        ObjectArt::evict(package.root());
    }, PackageWriter::person);
    if (!written)
        throw RasterError(RasterError::Kind::unreadable);
    if (m_environment.lives)
        m_environment.lives->removeAll(pet);
}
