#pragma once

// The Studio page over a Studio, a Shelf and a pet forge on a temporary folder, with tool drafts
// reported by a fake tool lab and a file picker that answers what the test says; the page is
// loaded in a window of 900 × 760 whose `say` keeps every note ("… (problem)" for problems).

#include "QmlHarness.h"
#include "StudioFixture.h"
#include "UiProbes.h"
#include "generation/PetForge.h"
#include "life/Bubbles.h"
#include "world/PetFiles.h"
#include "base/PageRegistry.h"
#include "studio/view/StudioHomeModel.h"
#include "studio/view/StudioPaintedItems.h"
#include "studio/StudioRouter.h"
#include "toollab/StudioToolDrafts.h"
#include "ui/DS.h"
#include "world/MyPieceModel.h"
#include "ui/TarvelIconProvider.h"

#include <AnimalSpecies.h>
#include <GenerationProfile.h>

#include <QCoreApplication>
#include <QQuickItem>
#include <QTest>
#include <gtest/gtest.h>

#include <stdexcept>

namespace studiotest {

// The tool lab's drafts as a test sets them; a discard or restore moves the draft between the lists
// unless `refusal` is set, which is thrown as the service's error.
class FakeToolDrafts final : public StudioToolDrafts {
public:
    std::vector<ToolDraft> unfinished;
    std::vector<ToolDraft> discarded;
    std::optional<QString> refusal;
    int starts = 0;

    const std::vector<ToolDraft>& drafts() const override { return unfinished; }
    const std::vector<ToolDraft>& discardedDrafts() const override { return discarded; }
    void start() override { ++starts; }
    QCoro::Task<void> setDraftDeleted(QString id, bool deleted) override
    {
        if (refusal)
            throw std::runtime_error(refusal->toStdString());
        auto& from = deleted ? unfinished : discarded;
        auto& to = deleted ? discarded : unfinished;
        const auto found = std::ranges::find(from, id, &ToolDraft::id);
        if (found != from.end()) {
            to.push_back(*found);
            from.erase(found);
            emit draftsChanged();
        }
        co_return;
    }
    void report()
    {
        emit draftsChanged();
    }
};

// Installs a piece with these tags into the rig's Shelf.
inline TarvelKit::ObjectID installTagged(StudioRig& rig, const QString& id, std::vector<QString> tags)
{
    TarvelKit::ObjectPackage package = writePackage(rig.folder.file(QStringLiteral("sources")), TarvelKit::ObjectID(id), id);
    auto manifest = package.manifest;
    manifest.tags = std::move(tags);
    TarvelKit::ObjectPackage(package.root(), manifest).save();
    return rig.shelf->install(package.root()).manifest.id;
}

// A generator whose training opens and then waits until the job is stopped.
class HeldTraining final : public PetGenerator {
public:
    int opened = 0;

    QCoro::Task<Recognition> recognize(QStringList, std::stop_token) override { co_return catRecognition(); }
    QCoro::Task<PetDraft> drawLook(LookRequest) override
    {
        throw TarvelKit::CancellationError();
        co_return PetDraft{};
    }
    QCoro::Task<> openTraining(QStringList, TarvelKit::ObjectID, TarvelKit::Look, TarvelKit::GenerationProfile,
                               JobContext context) override
    {
        ++opened;
        auto pending = std::make_shared<Pending<int>>();
        std::stop_callback onStop(context.stop, [pending] {
            QTimer::singleShot(0, [pending] { pending->fail(std::make_exception_ptr(TarvelKit::CancellationError())); });
        });
        co_await Wait<int>{pending.get()};
    }
    QCoro::Task<> closeTraining(TarvelKit::ObjectID, bool) override { co_return; }
    QCoro::Task<> learnPose(QString, TarvelKit::ObjectID, TarvelKit::GenerationProfile, JobContext) override { co_return; }
    QCoro::Task<> learnMove(QString, TarvelKit::ObjectID, TarvelKit::GenerationProfile, JobContext) override { co_return; }
};

inline ToolDraft toolDraft(const QString& id, const QString& name, const QString& words, const QString& status = {},
                           std::optional<QString> project = std::nullopt)
{
    return ToolDraft{id, name, words, status, QStringLiteral("Working on it"), std::move(project)};
}

// A generation profile with one pose and one move to learn.
inline TarvelKit::GenerationProfile studioProfile()
{
    using TarvelKit::GenerationProfile;
    GenerationProfile profile;
    profile.basePose = GenerationProfile::PoseSpec(QStringLiteral("sit"), std::nullopt, {});
    profile.poses = {GenerationProfile::PoseSpec(QStringLiteral("stand"), std::nullopt, {})};
    profile.moves = {GenerationProfile::MoveSpec(QStringLiteral("jump"), std::nullopt, GenerationProfile::MoveSpec::Kind::once,
                                                 QStringLiteral("stand"), std::nullopt, std::nullopt, std::nullopt, 4, 24,
                                                 std::nullopt, false, std::nullopt, false, {})};
    profile.concurrency = 1;
    return profile;
}

struct StudioPageView : ::testing::Test {
    StudioRig rig;
    TarvelKit::SpeciesCatalog catalog{{TarvelKit::Species(
        QStringLiteral("cat"), QStringLiteral("🐾"), TarvelKit::Species::Group::catsAndDogs, TarvelKit::Species::Body::quadruped,
        TarvelKit::LocalizedText{{QStringLiteral("en"), QStringLiteral("cat")}}, std::nullopt, 0.5, std::nullopt)}};
    PetFiles petFiles{PetFiles::Neighbours::of(*rig.shelf, rig.clock, catalog)};
    Bubbles bubbles{[] { return 100.0; }};
    std::shared_ptr<HeldTraining> training = std::make_shared<HeldTraining>();
    std::unique_ptr<PetForge> forge;
    FakeToolDrafts drafts;
    std::optional<QString> upload;   // what the upload door's picker answers
    int uploadPicks = 0;
    std::optional<QString> installRefusal; // the upload sheet's install throws this
    QmlHarness harness;

    StudioPageView()
    {
        rig.makeStudio();
        makeForge();
        StudioPageEnvironment environment;
        environment.studio = rig.studio.get();
        environment.shelf = rig.shelf.get();
        environment.forge = forge.get();
        environment.toolDrafts = &drafts;
        environment.pickUpload = [this] {
            ++uploadPicks;
            return upload;
        };
        environment.installSticker = [this](const TarvelKit::StagedPackage& staged) {
            if (installRefusal)
                throw std::runtime_error(installRefusal->toStdString());
            return rig.shelf->install(staged);
        };
        // No cloud account: a job row's Continue asks only the forge's own guards.
        environment.account = [] { return static_cast<CloudAccount*>(nullptr); };
        StudioPageEnvironment::app() = environment;
        MyPieceEnvironment::app() = MyPieceEnvironment{};
        MyPieceEnvironment::app().shelf = rig.shelf.get();
        MyPieceEnvironment::app().cancelGeneration = [](const TarvelKit::ObjectID&) {};
        MyPieceEnvironment::app().publish = [](const TarvelKit::ObjectID&) {};
    }
    ~StudioPageView() override
    {
        StudioPageEnvironment::app() = {};
        MyPieceEnvironment::app() = MyPieceEnvironment{};
        PageRegistry::shared().registerPage(QStringLiteral("studio/workbench"), QUrl());
        DS::shared().motion()->setReduced(false);
        DS::shared().followDesktop();
    }

    // A forge on the rig's Shelf; it brings back the jobs of "training.json" as interrupted jobs.
    void makeForge()
    {
        PetForge::Environment environment;
        environment.preferredLanguages = [] { return QStringList{QStringLiteral("en")}; };
        environment.loadProfile = [] { return studioProfile(); };
        environment.uptime = [] { return 100.0; };
        environment.bubbles = &bubbles;
        environment.petFiles = &petFiles;
        environment.species = &catalog;
        environment.makeGenerator = [this](bool) -> std::shared_ptr<PetGenerator> { return training; };
        forge.reset();
        forge = std::make_unique<PetForge>(*rig.shelf, rig.settings, rig.data, std::move(environment));
        EXPECT_TRUE(QTest::qWaitFor([this] { return forge->upkeepDone(); }, 60000));
        if (StudioPageEnvironment::app().studio)
            StudioPageEnvironment::app().forge = forge.get();
    }

    // Installs a pet of that name and saves an unfinished job for it, to come back with the forge.
    TarvelKit::ObjectID savedPetJob(const QString& name, const QString& tag = QStringLiteral("cat"))
    {
        const TarvelKit::ObjectID id(QStringLiteral("me/") + name.toLower());
        const QString folder = rig.folder.file(QStringLiteral("pets/") + name);
        writePicture(folder + QStringLiteral("/look/still.png"), true);
        TarvelKit::ObjectManifest manifest = TarvelKit::ObjectManifest::pet(
            id, TarvelKit::LocalizedText{{QStringLiteral("en"), name}}, QStringLiteral("sit"), 0.5, 0.1);
        manifest.tags = {QStringLiteral("pet"), tag};
        manifest.look.poses.clear();
        TarvelKit::ObjectPackage(folder, manifest).save();
        rig.shelf->install(folder);
        savedJobs.push_back(QStringLiteral(R"({"id": "%1", "packs": ["move:jump"]})").arg(id.rawValue));
        TarvelKit::writeFileAtomically(rig.data + QStringLiteral("/training.json"),
                                       (u'[' + savedJobs.join(u',') + u']').toUtf8());
        return id;
    }
    QStringList savedJobs;

    void load()
    {
        registerIconProvider(harness.engine());
        ASSERT_TRUE(harness.loadText(R"qml(
            import QtQuick
            import TarvelPet
            Rectangle {
                id: root
                width: 900; height: 760
                color: DS.color.background
                property var notes: []
                function say(note) { notes = notes.concat([note.text + (note.isProblem ? " (problem)" : "")]) }
                StudioPage { objectName: "page"; anchors.fill: parent; say: root.say }
            }
        )qml")) << harness.errors().toStdString();
        // The doors' sample cat is read on a worker; wait for it, so a busy machine does not grab the doors without it.
        const QFuture<std::optional<QImage>> cat = StudioArt::sampleCatReading();
        ASSERT_TRUE(QTest::qWaitFor([&] { return cat.isFinished(); }, 60000));
        settle();
        // The first page fades in too.
        const QQuickItem* routed = harness.item(QStringLiteral("studioRouted"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return routed->opacity() == 1.0; }, 60000));
    }
    void settle()
    {
        for (int i = 0; i < 8; ++i)
            QCoreApplication::processEvents();
    }
    QQuickItem* item(const QString& name) { return UiProbes::findItem(harness.window()->contentItem(), name); }
    QQuickItem* shown() { return harness.item(QStringLiteral("studioRouted"))->property("item").value<QQuickItem*>(); }
    QStringList notes() { return harness.root()->property("notes").toStringList(); }
    StudioHomeModel* home() { return shown()->property("store").value<StudioHomeModel*>(); }
    QJSValue say() { return shown()->property("say").value<QJSValue>(); }
    void click(const QString& name) { click(item(name), name); }
    void click(QQuickItem* target, const QString& name = {})
    {
        ASSERT_NE(target, nullptr) << name.toStdString();
        ASSERT_TRUE(target->isVisible()) << name.toStdString();
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(harness.window(), Qt::LeftButton, {}, centre.toPoint());
        settle();
    }
};

} // namespace studiotest
