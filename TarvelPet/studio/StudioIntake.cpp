#include "StudioIntake.h"

#include "base/ErrorText.h"
#include "base/OffThread.h"
#include "PetCreationStore.h"
#include "PictureRefusal.h"
#include "Stickers.h"
#include "base/PersonScope.h"
#include "cloud/BroughtIn.h"
#include "pictures/Cutout.h"
#include "ui/Formats.h"
#include "world/AnotherAccountsPet.h"
#include "world/PetMaker.h"
#include "world/Shelf.h"

#include <TextKit.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QPointer>
#include <QScopeGuard>
#include <algorithm>
#include <utility>

using TarvelKit::ObjectID;
using TarvelKit::ObjectPackage;

bool isImageType(const QMimeType& type)
{
    if (!type.isValid() || type.isDefault())
        return false;
    if (type.name().startsWith(QLatin1String("image/")))
        return true;
    const QStringList ancestors = type.allAncestors();
    return std::any_of(ancestors.begin(), ancestors.end(),
                       [](const QString& name) { return name.startsWith(QLatin1String("image/")); });
}

bool isPictureOrNamedOne(const QString& path, const PictureDescription& described)
{
    return described.isKnownPicture() || described.contents == DecoderProtocol::Contents::otherPicture
           || isImageType(QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension));
}

namespace {

// Looks at the picture of `file` (the dropped file, or its copy), named `path` by the person.
void lookAt(DroppedPicture& look, const QString& path)
{
    look.described = Raster::describe(look.file);
    // Only the formats the app reads, whatever the file's name says.
    if (!look.described.isKnownPicture() || look.described.verdict != PictureDescription::Verdict::picture) {
        look.refusal = pictureRefusal(path, look.described);
        return;
    }
    // Decoded small: JPEGs at a reduced scale, PNGs row by row; no picture is held whole. The
    // decoder's verdict names the cause: a picture only too large says so.
    QImage picture;
    try {
        picture = Raster::image(look.file, Cutout::marginCheckSide);
    } catch (const std::exception& error) {
        look.refusal = pictureRefusal(path, look.described, &error);
        return;
    }
    if (picture.isNull()) {
        look.refusal = pictureRefusal(path, look.described);
        return;
    }
    look.readable = true;
    look.margins = Cutout::hasTransparentMargins(picture);
    // A photo is kept as it came: a file larger than a photo's bound is not taken.
    if (!look.margins && PetCreationStore::overPhotoBound(look.file.handle()))
        look.refusal = PictureRefusal::photoTooLarge;
    if (look.margins) {
        Stickers::Piece piece;
        piece.still = Raster::downscaled(picture, Stickers::stillSide);
        // The sticker the maker would make of it is held to the ledge's shape rule here, before
        // anything is staged.
        look.refusal = Stickers::shapeRefusal(piece);
        look.still = std::move(piece.still);
    }
}

} // namespace

DroppedPicture lookAtDroppedPicture(const QString& path, const std::optional<PetCreationStore>& store, const QUuid& name)
{
    DroppedPicture look;
    const Raster::PictureFile source = Raster::PictureFile::open(path);
    look.file = source;
    // A file within a photo's bound is copied first, and the copy is what is looked at: what is
    // kept as a photo is what was checked, whatever becomes of the file afterwards.
    if (store && source.isOpen() && !PetCreationStore::overPhotoBound(source.handle())) {
        try {
            look.copy = store->storePhoto(path, name, source.handle());
            look.file = Raster::PictureFile::open(look.copy);
        } catch (const std::exception& error) {
            look.copyFailure = creationErrorSentence(error);
        }
    }
    lookAt(look, path);
    if (!look.copy.isEmpty() && (!look.readable || look.margins || look.refusal)) {
        store->removeQuietly(look.copy);
        look.copy.clear();
    }
    return look;
}

// ---- file intake ----

void Studio::acceptFile(const QString& path, const std::function<void(const Note&)>& say)
{
    // One file at a time, in the order they came: a later drop's question follows an earlier one.
    m_intake.push_back({path, say});
    if (m_intake.size() == 1) {
        emit takingInChanged();
        takeIn(path, say);
    }
}

void Studio::tookIn()
{
    if (!m_intake.empty())
        m_intake.pop_front();
    if (m_intake.empty()) {
        emit takingInChanged();
        return;
    }
    const Intake next = m_intake.front();
    takeIn(next.path, next.say);
}

QCoro::Task<> Studio::takeIn(QString path, std::function<void(const Note&)> say)
{
    const QPointer<Studio> self(this);
    const auto tell = [&say](const QString& text, bool problem) {
        if (say)
            say(Note{text, problem});
    };
    // Whatever happens below, the next file follows once this one is done.
    const auto next = qScopeGuard([self] {
        if (self)
            QMetaObject::invokeMethod(self.data(), &Studio::tookIn, Qt::QueuedConnection);
    });
    const QFileInfo info(path);
    const QString extension = info.suffix().toLower();
    // The creation the file was brought to.
    const quint64 creation = m_creationsForgotten;

    if (extension == QLatin1String("tarvel") || info.isDir()) {
        // Unpacked or copied, within an archive's limits, checked and its records settled on a
        // worker thread, against the owner rule as it stands now: a record of any size never
        // holds the window.
        const TarvelKit::ObjectLibrary library = m_shelf.installed();
        const OwnerRule rule = broughtInRule(m_shelf);
        std::optional<TarvelKit::StagedPackage> staged;
        SettledRecord settled;
        try {
            QCoro::Task<std::pair<TarvelKit::StagedPackage, SettledRecord>> staging =
                offThread([library, path, rule] {
                    TarvelKit::StagedPackage copy = library.stage(path, true);
                    SettledRecord record = settleBroughtIn(copy.package(), rule);
                    return std::pair{std::move(copy), std::move(record)};
                });
            auto done = co_await std::move(staging);
            staged = std::move(done.first);
            settled = std::move(done.second);
        } catch (const std::exception& error) {
            if (self)
                tell(packageRefusalSentence(error), true);
            co_return;
        }
        if (!self)
            co_return;
        const ObjectID id = staged->package().manifest.id;
        const std::optional<ObjectPackage> installed = m_shelf.installed().package(id);
        // The app's own pieces, samples and visitors, the tools the tool lab made here ("local/"),
        // and pieces it keeps apart from the user's (the starters), are never replaced by a file.
        if (isReservedForDrops(id) || (!installed && m_shelf.templateFor(id))) {
            tell(takenSentence(), true);
            co_return;
        }
        // Another account's pet is not this person's to replace: no question, the refusal.
        if (installed && !m_shelf.mayChange(*installed)) {
            tell(AnotherAccountsPet::about(installed->manifest).describe(), true);
            co_return;
        }
        if (installed) {
            m_replacing = std::make_unique<Replacing>(Replacing{*std::move(staged), std::move(settled), *installed, say});
            emit replaceQuestionChanged();
            co_return;
        }
        putDropped(*staged, settled, say);
        co_return;
    }

    // The file is opened once, copied when it may be a photo, described once and decoded small
    // from the same descriptor on a worker thread: a large one never holds the window, nor is it
    // ever decoded whole. What it is comes from the decoder's answer, whatever its name says.
    std::optional<PetCreationStore> store;
    if (!m_storeBlocked)
        store = m_store;
    QCoro::Task<DroppedPicture> looking =
        offThread([path, store, name = newUuid()] { return lookAtDroppedPicture(path, store, name); });
    const DroppedPicture look = co_await std::move(looking);
    if (!self) {
        if (!look.copy.isEmpty())
            store->removeQuietly(look.copy);
        co_return;
    }
    if (!isPictureOrNamedOne(path, look.described)) {
        if (!look.copy.isEmpty())
            m_store.removeQuietly(look.copy);
        tell(wrongKindSentence(), true);
        co_return;
    }
    if (!look.readable) {
        setPhotoProblem(photoRefusalSentence(look.refusal.value_or(PictureRefusal::unreadable)));
        tell(*m_photoProblem, true);
        co_return;
    }
    if (!look.margins) {
        // A photo brought to a creation that is gone meanwhile (its person left) is no later one's.
        if (creation != m_creationsForgotten) {
            if (!look.copy.isEmpty())
                m_store.removeQuietly(look.copy);
            co_return;
        }
        if (look.refusal) {
            setPhotoProblem(photoRefusalSentence(*look.refusal, info.fileName()));
            tell(*m_photoProblem, true);
            co_return;
        }
        if (look.copy.isEmpty()) {
            // No copy could be made (the creation folder is blocked, or the copy failed): the first
            // make-a-pet screen says why.
            setPhotoProblem(m_storeBlocked ? m_storeBlocked : look.copyFailure);
            setRoute(Route::petStart());
            co_return;
        }
        setPhotoProblem(std::nullopt);
        // A new photo starts a new attempt: continuing the old one would draw the old photos.
        if (m_saved.making || m_making)
            newAttempt();
        Slot slot = Slot::face;
        if (m_photos.count(Slot::face) && !m_photos.count(Slot::side))
            slot = Slot::side;
        // The copy checked on the worker is what is kept.
        keepCopy(look.copy, slot, creation);
        if (creation == m_creationsForgotten)
            setRoute(Route::petStart());
        co_return;
    }
    setPhotoProblem(std::nullopt);
    if (look.refusal) {
        tell(pictureRefusalSentence(*look.refusal, info.fileName()), true);
        co_return;
    }
    QCoro::Task<> taking = takeSticker(look.still, info.completeBaseName(), say);
    co_await std::move(taking);
}

bool Studio::isReservedForDrops(const ObjectID& id)
{
    for (const char* kept : {"tarvel/", "sample/", "visitor/", "local/"})
        if (id.rawValue.startsWith(QLatin1String(kept)))
            return true;
    return false;
}

// A piece's name inside a sentence of ours: on one line, cut as every name in a sentence is, and
// set apart so that its direction marks turn neither the sentence nor the other name around.
QString Studio::shownName(const ObjectPackage& package) const
{
    return TarvelKit::isolatedLabel(package.manifest.name.resolved(preferredLanguages()), Formats::sentenceLimit);
}

QString Studio::replaceTitle() const
{
    if (!m_replacing)
        return QString();
    return tr("Replace “%1”?").arg(shownName(m_replacing->existing));
}

QString Studio::replaceMessage() const
{
    if (!m_replacing)
        return QString();
    return tr("The file holds “%1”, which has the same identity as “%2” in your Tarvel. Replacing takes away “%2” "
              "and everything it holds, such as a pet's photos and moves.")
        .arg(shownName(m_replacing->staged.package()), shownName(m_replacing->existing));
}

void Studio::answerReplace(bool replace)
{
    if (!m_replacing)
        return;
    const std::unique_ptr<Replacing> answered = std::move(m_replacing);
    emit replaceQuestionChanged();
    if (replace)
        putDropped(answered->staged, answered->settled, answered->say);
}

void Studio::putDropped(const TarvelKit::StagedPackage& staged, const SettledRecord& settledThen,
                        const std::function<void(const Note&)>& say)
{
    // Whose it is here, asked now that it goes in: a drop over a pet keeps that pet's maker;
    // anything else is the bringer's (the person signed in now; while nobody is, this computer's).
    std::optional<PetMaker> maker;
    if (const std::optional<ObjectPackage> replaced = m_shelf.installed().package(staged.package().manifest.id);
        replaced && PetMaker::hasFile(*replaced))
        maker = PetMaker::read(*replaced);
    else if (const QString& person = PersonScope::shared().person(); !person.isEmpty())
        maker = PetMaker{person};
    SettledRecord settled = settledThen;
    try {
        recheckBroughtIn(staged.package(), settled, broughtInRule(m_shelf).person);
        if (maker)
            PetMaker::write(*maker, staged.package().root());
    } catch (const std::exception& error) {
        if (say)
            say(Note{errorSentence(error), true});
        return;
    }
    std::optional<ObjectPackage> installed;
    try {
        installed = m_shelf.install(staged);
    } catch (const std::exception& error) {
        if (say)
            say(Note{packageRefusalSentence(error), true});
        return;
    }
    const ObjectID id = installed->manifest.id;
    keepWaiting(m_shelf, id, settled);
    const QUuid placed = m_shelf.place(id);
    const QString name = shownName(*installed);
    const std::vector<TarvelKit::Instance> instances = m_shelf.instancesOf(id);
    const bool onLedge = std::any_of(instances.begin(), instances.end(),
                                     [&placed](const TarvelKit::Instance& i) { return i.id() == placed; });
    if (say)
        say(onLedge ? Note{onTheTarvelSentence(name), false} : Note{installedNotPlacedSentence(name), true});
}

QCoro::Task<> Studio::takeSticker(QImage still, QString name, std::function<void(const Note&)> say)
{
    const QPointer<Studio> self(this);
    try {
        Stickers::Piece piece;
        piece.still = std::move(still);
        if (!m_environment.makeSticker)
            throw RasterError(RasterError::Kind::unreadable);
        QCoro::Task<ObjectID> making =
            m_environment.makeSticker(std::move(piece), name, TarvelKit::PieceKind::ornament, true);
        const ObjectID id = co_await std::move(making);
        if (self)
            setRoute(Route::workbench(id));
    } catch (const std::exception& error) {
        if (self && say)
            say(Note{errorSentence(error), true});
    }
}

// ---- the intake's sentences ----

QString Studio::notAPackageSentence()
{
    return tr("That isn't a TarvelPet object.");
}

QString Studio::packageRefusalSentence(const std::exception& error)
{
    // What is no piece package at all (or no file that can be read) is said to be none; a package
    // refused for what it holds (a picture too large, an archive over its limits) says why.
    if (dynamic_cast<const RasterError*>(&error) || dynamic_cast<const AnotherAccountsPet*>(&error))
        return errorSentence(error);
    if (const auto* package = dynamic_cast<const TarvelKit::PackageError*>(&error)) {
        using Kind = TarvelKit::PackageError::Kind;
        switch (package->kind()) {
        case Kind::missingManifest:
        case Kind::unreadableManifest:
        case Kind::wrongSchema:
        case Kind::invalid:
        case Kind::unsafeArchive:
            return notAPackageSentence();
        case Kind::archiveFailed:
        case Kind::tooLarge:
        case Kind::pictureRefused:
            return errorSentence(error);
        }
    }
    return notAPackageSentence();
}

QString Studio::wrongKindSentence()
{
    return tr("Drop a photo, a transparent picture or a .tarvel file.");
}

QString Studio::readableImageSentence()
{
    return tr("Choose a readable image file.");
}

QString Studio::onTheTarvelSentence(const QString& name)
{
    return tr("%1 is on the Tarvel.").arg(name);
}

QString Studio::installedNotPlacedSentence(const QString& name)
{
    return tr("%1 was installed but could not be put on the Tarvel.").arg(name);
}

QString Studio::takenSentence()
{
    return tr("It would replace something already on this computer, so it was not installed.");
}
