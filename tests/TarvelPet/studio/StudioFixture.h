#pragma once

// A Studio for tests: a Shelf on a temporary data folder, settings in a temporary file, a manual
// clock, numbered UUIDs, a sign-in gate over a switch, recorded usage events, a generator whose
// recognitions and drawings the test ends by hand, an install of drawn pets that the test can make
// fail, and creation-folder operations that fail on request (tests run as root, where permissions
// do not). `quit()` drops the Studio as quitting would; `makeStudio()` starts a new one on the same
// folder.

#include "TempFolder.h"
#include "cloud/AuthGate.h"
#include "generation/PetGenerator.h"
#include "pictures/Raster.h"
#include "platform/Clock.h"
#include "platform/Settings.h"
#include "studio/Stickers.h"
#include "studio/Studio.h"
#include "world/Shelf.h"

#include <AsyncLimit.h>
#include <Files.h>
#include <LocalizedText.h>
#include <ObjectManifest.h>
#include <ObjectPackage.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QTest>
#include <cerrno>
#include <coroutine>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace studiotest {

// A result a test hands over later: the awaiting coroutine resumes on the event loop.
template <class T>
class Pending {
public:
    bool await_ready() const { return m_done; }
    void await_suspend(std::coroutine_handle<> handle) { m_waiter = handle; }
    T await_resume()
    {
        if (m_error)
            std::rethrow_exception(m_error);
        return std::move(*m_value);
    }
    bool done() const { return m_done; }
    void resolve(T value)
    {
        m_value = std::move(value);
        finish();
    }
    void fail(std::exception_ptr error)
    {
        m_error = std::move(error);
        finish();
    }

private:
    void finish()
    {
        if (m_done)
            return;
        m_done = true;
        if (auto waiter = std::exchange(m_waiter, {}))
            waiter.resume();
    }
    std::optional<T> m_value;
    std::exception_ptr m_error;
    std::coroutine_handle<> m_waiter;
    bool m_done = false;
};

// Awaits a Pending through a pointer (the coroutine machinery may copy what it awaits).
template <class T>
struct Wait {
    Pending<T>* pending;
    bool await_ready() const { return pending->await_ready(); }
    void await_suspend(std::coroutine_handle<> handle) { pending->await_suspend(handle); }
    T await_resume() { return pending->await_resume(); }
};

// Recognitions and drawings wait until the test ends them; a stopped drawing ends with
// CancellationError on the next turn of the event loop, as the real generators do.
class FakeGenerator final : public PetGenerator {
public:
    std::vector<std::shared_ptr<Pending<Recognition>>> recognitions;
    std::vector<QStringList> recognized;
    std::vector<std::shared_ptr<Pending<PetDraft>>> drawings;
    std::vector<LookRequest> requests;

    QCoro::Task<Recognition> recognize(QStringList photos, std::stop_token) override
    {
        auto pending = std::make_shared<Pending<Recognition>>();
        recognitions.push_back(pending);
        recognized.push_back(photos);
        co_return co_await Wait<Recognition>{pending.get()};
    }
    QCoro::Task<PetDraft> drawLook(LookRequest request) override
    {
        auto pending = std::make_shared<Pending<PetDraft>>();
        drawings.push_back(pending);
        requests.push_back(request);
        std::stop_callback onStop(request.stop, [pending] {
            QTimer::singleShot(0, [pending] { pending->fail(std::make_exception_ptr(TarvelKit::CancellationError())); });
        });
        co_return co_await Wait<PetDraft>{pending.get()};
    }
    QCoro::Task<> openTraining(QStringList, TarvelKit::ObjectID, TarvelKit::Look, TarvelKit::GenerationProfile,
                               JobContext) override
    {
        co_return;
    }
    QCoro::Task<> closeTraining(TarvelKit::ObjectID, bool) override { co_return; }
    QCoro::Task<> learnPose(QString, TarvelKit::ObjectID, TarvelKit::GenerationProfile, JobContext) override
    {
        co_return;
    }
    QCoro::Task<> learnMove(QString, TarvelKit::ObjectID, TarvelKit::GenerationProfile, JobContext) override
    {
        co_return;
    }
};

inline Recognition catRecognition()
{
    return Recognition{QStringLiteral("cat"), QStringLiteral("Tabby"), {QStringLiteral("striped")}, false};
}

// A picture file: an opaque photo (no margins) or a cut-out (a block on transparent margins).
inline QString writePicture(const QString& path, bool cutOut = false, QSize size = QSize(64, 48))
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(cutOut ? Qt::transparent : QColor(120, 80, 40));
    if (cutOut)
        for (int y = size.height() / 4; y < size.height() * 3 / 4; ++y)
            for (int x = size.width() / 4; x < size.width() * 3 / 4; ++x)
                image.setPixelColor(x, y, QColor(200, 60, 60));
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!image.save(path))
        throw std::runtime_error("could not write the picture");
    return path;
}

// A pet package folder "<parent>/<id folder>" with a still and a manifest.
inline TarvelKit::ObjectPackage writePackage(const QString& parent, const TarvelKit::ObjectID& id, const QString& name)
{
    const QString root = parent + u'/' + id.folderName();
    writePicture(root + QStringLiteral("/look/still.png"), true);
    TarvelKit::ObjectManifest manifest(id, TarvelKit::LocalizedText{{QStringLiteral("en"), name}}, TarvelKit::Look());
    manifest.look.still = QStringLiteral("look/still.png");
    TarvelKit::ObjectPackage package(root, manifest);
    package.save();
    return package;
}

// A progressive JPEG whose frame header says `size`: a small one written by Qt, its SOF2 patched.
inline QByteArray progressiveJpeg(QSize size)
{
    QImage image(32, 32, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    EXPECT_TRUE(writer.write(image));
    const qsizetype sof = bytes.indexOf(QByteArray("\xff\xc2", 2));
    EXPECT_GT(sof, 0) << "written progressive";
    bytes[sof + 5] = char(size.height() >> 8);
    bytes[sof + 6] = char(size.height() & 0xff);
    bytes[sof + 7] = char(size.width() >> 8);
    bytes[sof + 8] = char(size.width() & 0xff);
    return bytes;
}

struct StudioRig {
    TempFolder folder;
    QString data = folder.file(QStringLiteral("data"));
    Settings settings{folder.file(QStringLiteral("settings.conf"))};
    ManualClock clock{QDateTime(QDate(2026, 5, 4), QTime(10, 0), Qt::UTC)};
    std::unique_ptr<Shelf> shelf = std::make_unique<Shelf>(data, QString(), clock, settings);
    bool signedIn = false;
    AuthGate gate{[this] { return signedIn; }};
    std::shared_ptr<FakeGenerator> generator = std::make_shared<FakeGenerator>();
    std::vector<bool> generatorsAsked; // the demo flag of each generator made
    std::vector<std::pair<QString, QVariantMap>> events;
    int uuids = 0;
    bool profileFails = false;
    std::optional<QString> installFails;     // installDraft throws FileError for this path
    int installs = 0;
    bool removeFails = false;                // deleting the creation folder fails
    bool writeFails = false;                 // writing draft.json fails
    QStringList draftsWritten;               // the names in each draft.json written, in order
    bool moveFails = false;                  // moving an unreadable creation folder aside fails
    std::vector<std::pair<TarvelKit::ObjectID, QString>> renames; // what renamePet was asked
    std::optional<QString> picked;           // what the open panel answers
    QStringList pickMessages;
    std::unique_ptr<Studio> studio;

    StudioRig() { QDir().mkpath(data); }

    QString creationFolder() const { return data + QStringLiteral("/PetCreation"); }

    Studio::Environment environment()
    {
        Studio::Environment environment;
        environment.makeGenerator = [this](bool demo) -> std::shared_ptr<PetGenerator> {
            generatorsAsked.push_back(demo);
            return generator;
        };
        environment.loadProfile = [this] {
            if (profileFails)
                throw RasterError(RasterError::Kind::unreadable);
            return TarvelKit::GenerationProfile();
        };
        environment.installDraft = [this](const PetDraft& draft, const QString&,
                                          const TarvelKit::PetCard&) -> QCoro::Task<TarvelKit::ObjectID> {
            ++installs;
            if (installFails)
                throw TarvelKit::FileError(QStringLiteral("write"), *installFails, ENOSPC);
            const TarvelKit::ObjectPackage installed = shelf->install(draft.folder);
            shelf->place(installed.manifest.id);
            co_return installed.manifest.id;
        };
        environment.renamePet = [this](const TarvelKit::ObjectID& pet, const QString& name) {
            renames.emplace_back(pet, name);
        };
        environment.signedIn = [this] { return signedIn; };
        environment.gate = &gate;
        environment.capture = [this](const QString& event, const QVariantMap& properties) {
            events.emplace_back(event, properties);
        };
        environment.pickPhoto = [this](const QString& message) {
            pickMessages.push_back(message);
            return picked;
        };
        environment.newUuid = [this] { return QUuid::fromString(QStringLiteral("00000000-0000-4000-8000-%1").arg(++uuids, 12, 10, QChar(u'0'))); };
        environment.preferredLanguages = [] { return QStringList{QStringLiteral("en")}; };
        environment.makeSticker = [this](Stickers::Piece piece, const QString& name, TarvelKit::PieceKind kind,
                                         bool breathes) {
            return Stickers::makePackage(std::move(piece), name, kind, breathes, *shelf, {},
                                         folder.file(QStringLiteral("tmp")));
        };
        environment.files.removeTree = [this](const QString& path) {
            if (removeFails)
                throw TarvelKit::FileError(QStringLiteral("remove"), path, EBUSY);
            TarvelKit::removeTree(path);
        };
        environment.files.moveAside = [this](const QString& from, const QString& to) {
            if (moveFails)
                throw TarvelKit::FileError(QStringLiteral("move"), from, EBUSY);
            TarvelKit::moveWithoutReplacing(from, to);
        };
        environment.files.writeFile = [this](const QString& path, const QByteArray& bytes) {
            if (writeFails)
                throw TarvelKit::FileError(QStringLiteral("write"), path, ENOSPC);
            TarvelKit::writeFileAtomically(path, bytes);
            if (QFileInfo(path).fileName() == QLatin1String("draft.json"))
                draftsWritten << QJsonDocument::fromJson(bytes).object().value(QLatin1String("name")).toString();
        };
        return environment;
    }

    Studio& makeStudio()
    {
        QDir().mkpath(folder.file(QStringLiteral("tmp")));
        studio.reset();
        studio = std::make_unique<Studio>(*shelf, settings, clock, data, environment());
        return *studio;
    }

    // Quitting: the Studio goes; the running tasks are never resumed again.
    void quit() { studio.reset(); }

    // A drawn pet, as a generator hands it over: a saved package in the attempt folder.
    PetDraft draft(const QString& name = QStringLiteral("tofu"))
    {
        const TarvelKit::ObjectID id(QStringLiteral("me/") + name + QStringLiteral("-abc123"));
        const TarvelKit::ObjectPackage package = writePackage(folder.file(QStringLiteral("drafts")), id, name);
        return PetDraft{package.root(), package.manifest, QImage()};
    }

    // A photo file outside the creation folder.
    QString photo(const QString& name = QStringLiteral("photo.jpg")) { return writePicture(folder.file(name)); }

    bool wait(const std::function<bool()>& done, int milliseconds = 60000)
    {
        return QTest::qWaitFor(done, milliseconds);
    }
};

} // namespace studiotest
