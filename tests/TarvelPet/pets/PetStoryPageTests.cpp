// The pet story drawn offscreen in light and dark (PNGs under the tests folder's "pet-story"):
// the timeline of a pet with photos, a kept look and a learned pack, compact and detailed; the
// Play button and the clip only where the pet's own look holds the pack; one setting shared by
// every story; "Nothing recorded yet." for a pet without moments.

#include "CardFixtures.h"
#include "QmlHarness.h"
#include "UiProbes.h"
#include "world/PetFiles.h"
#include "pets/view/PetStoryModel.h"
#include "platform/Settings.h"
#include "ui/DS.h"
#include "ui/TarvelIconProvider.h"

#include <QTest>
#include <set>
#include <gtest/gtest.h>

namespace {

// Puts the shared appearance back to light in its destructor, so it is also restored when an
// `ASSERT` leaves the test early.
struct StoryPageAppearance {
    explicit StoryPageAppearance(bool dark) { DS::shared().setDark(dark); }
    ~StoryPageAppearance() { DS::shared().setDark(false); }
};

// Gathers items depth first, a parent before its children, so rows and titles come out in the
// order of the item tree. Hidden items are skipped but still searched.
void collectStoryItems(QQuickItem* item, const QString& name, QList<QQuickItem*>& out)
{
    if (!item)
        return;
    if (item->objectName() == name && item->isVisible())
        out.append(item);
    for (QQuickItem* child : item->childItems())
        collectStoryItems(child, name, out);
}

// The smallest clip that does the job: one 32 by 32 frame at 8 frames a second, looping in the
// "stand" pose. The sheet it names is written by `addPet`.
TarvelKit::Clip storyClip()
{
    using TarvelKit::Clip;
    return Clip(QStringLiteral("look/spin.png"), {TarvelKit::FrameRect(0, 0, 32, 32)}, std::nullopt, std::nullopt, 8,
                Clip::Span::loop(QStringLiteral("stand")), std::nullopt, std::nullopt, std::nullopt, false, std::nullopt);
}

// Holds what the story page asks its surroundings for: packages by id, the profile with its packs
// and whose pet is whose. Add the pets first, then load the page. `harness` is declared last and
// so destroyed first, while the maps that the environment's functions read still exist.
struct StoryPageRig {
    TempFolder folder;
    QString objects = folder.file(QStringLiteral("Objects"));
    std::map<QString, TarvelKit::ObjectPackage> pets;
    std::set<QString> others; // the pets that are not the person's here
    TarvelKit::GenerationProfile profile;
    QmlHarness harness;

    StoryPageRig()
    {
        // The setting is stored outside the rig, so a value left by another test would change how
        // the page starts. Without it the stories begin compact.
        Settings::shared().remove(QStringLiteral("storyDetailed"));
        TarvelKit::GenerationProfile::MoveSpec spin;
        spin.name = QStringLiteral("spin");
        spin.kind = TarvelKit::GenerationProfile::MoveSpec::Kind::loop;
        spin.pose = QStringLiteral("stand");
        profile.moves.push_back(spin);
        // The pack "tricks" consists of the single move "spin". The history names the pack while
        // the look holds a clip by the move's name, and the profile links the two.
        profile.packs.push_back({QStringLiteral("tricks"), TarvelKit::LocalizedText{{QStringLiteral("en"), QStringLiteral("Tricks")}},
                                 std::nullopt, QStringLiteral("sparkles"), {QStringLiteral("spin")}, std::nullopt});
        // The page's models are made by QML, so they get their environment from this function. Its
        // parts capture the rig and read its maps when they are called, so a pet added later is
        // found too.
        PetStoryEnvironment::setStarting([this] {
            PetStoryEnvironment e;
            e.package = [this](const QString& id) -> std::optional<TarvelKit::ObjectPackage> {
                const auto found = pets.find(id);
                return found == pets.end() ? std::nullopt : std::optional(found->second);
            };
            e.profile = [this] { return std::optional(profile); };
            e.demoCat = [] { return std::optional<TarvelKit::ObjectPackage>(); };
            e.languages = [] { return QStringList{QStringLiteral("en")}; };
            // A pet counts as the person's own unless its id is in `others`.
            e.isPersons = [this](const TarvelKit::ObjectPackage& package) { return !others.count(package.manifest.id.rawValue); };
            // Locale and time zone are fixed so that the days read "Mar 5" whatever the machine is
            // set to.
            e.locale = QLocale(QLocale::English, QLocale::UnitedStates);
            e.zone = QTimeZone::utc();
            return e;
        });
    }
    ~StoryPageRig()
    {
        // The environment points into this rig and has to be withdrawn before the members go.
        PetStoryEnvironment::setStarting({});
        Settings::shared().remove(QStringLiteral("storyDetailed"));
    }

    // A pet with two photos, a joined moment keeping its look, a learned pack and a birthday;
    // `knowsPack` gives its look the pack's clip.
    QString addPet(const QString& name, bool knowsPack)
    {
        TarvelKit::ObjectPackage package = cardtest::pet(objects, name.toLower(), name);
        const QString root = package.root();
        // Each picture has its own colour. The blue of the first photo is looked for in the drawn
        // page later.
        writeTestFile(root + QStringLiteral("/source/photo.png"), pngBytes(cardtest::disk(120, QColor(0x30, 0x90, 0xE0))));
        writeTestFile(root + QStringLiteral("/source/photo-2.png"), pngBytes(cardtest::disk(120, QColor(0x40, 0xC0, 0x60))));
        writeTestFile(root + QStringLiteral("/source/history/still-1.png"), pngBytes(cardtest::disk(90, QColor(0xE0, 0x80, 0x30))));
        // Decides whether the look can show the pack: with the clip the page offers Play and the
        // loop, without it the learned moment is only told.
        if (knowsPack) {
            QImage sheet(32, 32, QImage::Format_ARGB32_Premultiplied);
            sheet.fill(QColor(0xC0, 0x30, 0xC0));
            writeTestFile(root + QStringLiteral("/look/spin.png"), pngBytes(sheet));
            package.manifest.look.clips[QStringLiteral("spin")] = storyClip();
            package.save();
        }
        // Three moments, written oldest first; the page turns them round. The picture is given
        // relative to the package's root, and the count is text like the other details.
        TarvelKit::PetHistory history;
        history.append(TarvelKit::PetHistory::Kind::photosAdded, {{QStringLiteral("count"), QStringLiteral("2")}},
                       QDateTime(QDate(2025, 3, 1), QTime(9, 0), Qt::UTC));
        history.append(TarvelKit::PetHistory::Kind::cameToDesk, {{QStringLiteral("picture"), QStringLiteral("source/history/still-1.png")}},
                       QDateTime(QDate(2025, 3, 2), QTime(9, 0), Qt::UTC));
        history.append(TarvelKit::PetHistory::Kind::learned, {{QStringLiteral("move"), QStringLiteral("tricks")}},
                       QDateTime(QDate(2025, 3, 5), QTime(9, 0), Qt::UTC));
        writeTestFile(root + u'/' + PetFiles::historyFile, history.encode().serialized());
        // The birthday comes from the card and not from the history, so the timeline gets a fourth
        // row that no entry above stands for.
        savePetCard(cardtest::card(QStringLiteral("cat"), std::nullopt, std::nullopt,
                                   QDateTime(QDate(2024, 1, 10), QTime(9, 0), Qt::UTC)),
                    root);
        // The map receives a copy, so the clip must be in the manifest by now. The returned id is
        // the key under which the page asks for the pet.
        pets.emplace(package.manifest.id.rawValue, package);
        return package.manifest.id.rawValue;
    }

    // Both ids are written into the QML text, and an empty second id hides the second story. The
    // page appends each performed pack to `played` with a semicolon, so a pack performed twice
    // would show.
    bool load(const QString& first, const QString& second = {})
    {
        registerIconProvider(harness.engine());
        const QByteArray qml = QStringLiteral(R"(import QtQuick
import TarvelPet
Rectangle {
    width: 640; height: 900
    color: DS.color.background
    property string played: ""
    Column {
        x: 20; y: 20; width: 600; spacing: 20
        PetStory { objectName: "first"; width: 600; petId: "%1"; onPerform: packId => played += packId + ";" }
        PetStory { objectName: "second"; width: 600; petId: "%2"; visible: petId !== "" }
    }
})").arg(first, second).toUtf8();
        return harness.loadText(qml);
    }
    // Without `under` the whole window is searched; with it a test can look at one of two stories
    // on the same page.
    QList<QQuickItem*> all(const QString& name, QQuickItem* under = nullptr) const
    {
        QList<QQuickItem*> out;
        collectStoryItems(under ? under : harness.window()->contentItem(), name, out);
        return out;
    }
    QQuickItem* story(const char* name) const { return harness.item(QString::fromLatin1(name)); }
    QImage shot(const char* name, bool dark)
    {
        return harness.grab(UiProbes::shotPath(QStringLiteral("pet-story"),
                                               QStringLiteral("%1-%2").arg(QString::fromLatin1(name), dark ? "dark" : "light")));
    }
};

} // namespace

// Runs compact first and switches to detailed on the same page, so it also checks that an open
// story follows the setting. Pictures arrive from workers, hence the waits before the shot.
TEST(PetStoryPage, CompactThenDetailedWithItsOwnPictures)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        StoryPageAppearance appearance(dark);
        StoryPageRig rig;
        const QString miso = rig.addPet(QStringLiteral("Miso"), true);
        ASSERT_TRUE(rig.load(miso)) << rig.harness.errors().toStdString();
        QQuickItem* first = rig.story("first");
        ASSERT_TRUE(first);

        rig.shot("compact", dark);
        const QList<QQuickItem*> rows = rig.all(QStringLiteral("storyRow"), first);
        // Three moments from the history and the birthday from the card.
        ASSERT_EQ(rows.size(), 4);
        QStringList titles;
        for (QQuickItem* title : rig.all(QStringLiteral("storyTitle"), first))
            titles << title->property("text").toString();
        // Newest first, so the birthday, dated a year earlier, ends the list.
        EXPECT_EQ(titles, (QStringList{QStringLiteral("Learned \u201CTricks\u201D"), QStringLiteral("Joined TarvelPet"),
                                       QStringLiteral("Photos it was made from: 2"), QStringLiteral("Was born")}));
        QStringList days;
        for (QQuickItem* day : rig.all(QStringLiteral("storyDay"), first))
            days << day->property("text").toString();
        EXPECT_EQ(days, (QStringList{QStringLiteral("Mar 5"), QStringLiteral("Mar 2"), QStringLiteral("Mar 1"),
                                     QStringLiteral("Jan 10")}));
        // Lines join the discs of every row but the last.
        EXPECT_EQ(rig.all(QStringLiteral("storyLine"), first).size(), 3);
        // They are drawn in the track's colour, a shade stronger than the dividers.
        const QColor track = dark ? QColor(0xFF, 0xFF, 0xFF, 23) : QColor(0x00, 0x00, 0x00, 18);
        for (QQuickItem* line : rig.all(QStringLiteral("storyLine"), first))
            EXPECT_EQ(line->property("color").value<QColor>(), track) << UiProbes::describe(line->property("color").value<QColor>()).toStdString();
        // Compact: no pictures.
        EXPECT_TRUE(rig.all(QStringLiteral("storyPhotos"), first).isEmpty());
        EXPECT_TRUE(rig.all(QStringLiteral("storyLook"), first).isEmpty());
        EXPECT_TRUE(rig.all(QStringLiteral("storyClip"), first).isEmpty());
        // Play does not depend on the detailed setting: this pet's look has the clip for "spin",
        // so the button is there in compact form too.
        ASSERT_EQ(rig.all(QStringLiteral("storyPlay"), first).size(), 1);

        // Written straight to the settings and not through the page's control; the story has to
        // notice the change by itself.
        Settings::shared().setValue(QStringLiteral("storyDetailed"), true);
        // An assertion and not an expectation, because later lines take the first of these items
        // and need the list to hold one.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.all(QStringLiteral("storyPhotos"), first).isEmpty(); }, 60000));
        // The look's picture and the photos come from their worker (a photo takes its place once
        // it is there).
        EXPECT_TRUE(QTest::qWaitFor([&] { return rig.all(QStringLiteral("storyLook"), first).size() == 1; }, 60000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return rig.all(QStringLiteral("storyPhotos"), first).first()->width() >= 84; }, 60000));
        // The clip's sheet comes from the sheet worker too: the shot shows its loop once it is there.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            // The item alone is not enough: its child reports 0 frames until the sheet has
            // arrived, and a shot taken before that would miss the loop.
            const auto clips = rig.all(QStringLiteral("storyClip"), first);
            return clips.size() == 1 && !clips.first()->childItems().isEmpty()
                   && clips.first()->childItems().first()->property("frameCount").toInt() > 0;
        }, 60000));
        EXPECT_EQ(rig.all(QStringLiteral("storyLook"), first).size(), 1);
        EXPECT_EQ(rig.all(QStringLiteral("storyClip"), first).size(), 1);
        const QImage detailed = rig.shot("detailed", dark);
        // The first photo's blue shows inside the photos row.
        QQuickItem* photos = rig.all(QStringLiteral("storyPhotos"), first).first();
        // With a first photo 84 wide, 42 by 42 is a point at its middle, away from the edges.
        const QPointF centre = photos->mapToScene(QPointF(42, 42));
        // The shot may have more pixels than the window has units. At 1280 pixels for a 640 wide
        // window the ratio is 2, and a scene point has to be doubled before the pixel is read.
        const double ratio = detailed.width() / rig.harness.window()->width();
        EXPECT_TRUE(UiProbes::near(detailed.pixelColor(int(centre.x() * ratio), int(centre.y() * ratio)),
                                   QColor(0x30, 0x90, 0xE0), 10));

        // Play asks the page to perform the pack.
        QQuickItem* play = rig.all(QStringLiteral("storyPlay"), first).first();
        // A point just inside the button's top left corner, turned into window coordinates because
        // the click is sent to the window.
        const QPointF at = play->mapToScene(QPointF(8, 8));
        QTest::mouseClick(rig.harness.window(), Qt::LeftButton, {}, at.toPoint());
        // Exactly one entry, so one click performs the pack once and hands over the pack's id, not
        // the move's.
        EXPECT_EQ(rig.harness.root()->property("played").toString(), QStringLiteral("tricks;"));
    }
}

// The photos a pet was made from are shown only to the person whose pet it is: another
// person's pet says it was made from photos and shows its kept look, but not them.
TEST(PetStoryPage, PhotosOnlyOfThePersonsOwnPet)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        StoryPageAppearance appearance(dark);
        StoryPageRig rig;
        const QString miso = rig.addPet(QStringLiteral("Miso"), false);
        const QString bo = rig.addPet(QStringLiteral("Bo"), false);
        // Must happen before the page loads, because the story asks whose pet it is through this
        // set.
        rig.others.insert(bo);
        Settings::shared().setValue(QStringLiteral("storyDetailed"), true);
        ASSERT_TRUE(rig.load(miso, bo)) << rig.harness.errors().toStdString();
        QQuickItem* first = rig.story("first");
        QQuickItem* second = rig.story("second");
        ASSERT_TRUE(first && second);
        EXPECT_TRUE(QTest::qWaitFor([&] { return rig.all(QStringLiteral("storyLook"), second).size() == 1; }, 60000));
        // Waiting until the own pet's photos are there gives the checks on the second story their
        // meaning: by then photos had time to load, so a missing row is not just an early look.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            const auto photos = rig.all(QStringLiteral("storyPhotos"), first);
            return photos.size() == 1 && photos.first()->width() >= 84;
        }, 60000)) << "the person's own pet";
        QStringList titles;
        for (QQuickItem* title : rig.all(QStringLiteral("storyTitle"), second))
            titles << title->property("text").toString();
        // The moment itself is still told, with its number; only the pictures are held back.
        EXPECT_TRUE(titles.contains(QStringLiteral("Photos it was made from: 2")));
        EXPECT_TRUE(rig.all(QStringLiteral("storyPhotos"), second).isEmpty()) << "another person's pet";
        // The model hands out no photos at all, so the page is not merely hiding something it was
        // given.
        EXPECT_TRUE(second->property("storyModel").value<PetStoryModel*>()->photos().isEmpty());
        rig.shot("another-persons-pet", dark);
    }
}

// The history says that the pack was learned, yet the look has no clip for its move. What the page
// offers follows the look and not the history.
TEST(PetStoryPage, NoPlayOrClipWhenTheLookLacksThePack)
{
    StoryPageRig rig;
    const QString bo = rig.addPet(QStringLiteral("Bo"), false);
    Settings::shared().setValue(QStringLiteral("storyDetailed"), true);
    ASSERT_TRUE(rig.load(bo)) << rig.harness.errors().toStdString();
    QQuickItem* first = rig.story("first");
    // Draws the page once before looking for things that must be absent.
    rig.harness.grab();
    EXPECT_TRUE(rig.all(QStringLiteral("storyPlay"), first).isEmpty());
    EXPECT_TRUE(rig.all(QStringLiteral("storyClip"), first).isEmpty());
    // The look's picture comes from its worker.
    EXPECT_TRUE(QTest::qWaitFor([&] { return rig.all(QStringLiteral("storyLook"), first).size() == 1; }, 60000));
    // The kept look still appears, so the missing clip takes away only Play and the loop.
    EXPECT_EQ(rig.all(QStringLiteral("storyLook"), first).size(), 1);
}

// Two stories on one page read the same stored value; neither keeps a setting of its own.
TEST(PetStoryPage, OneSettingForEveryStory)
{
    StoryPageRig rig;
    const QString miso = rig.addPet(QStringLiteral("Miso"), true);
    const QString bo = rig.addPet(QStringLiteral("Bo"), false);
    ASSERT_TRUE(rig.load(miso, bo)) << rig.harness.errors().toStdString();
    QQuickItem* first = rig.story("first");
    QQuickItem* second = rig.story("second");
    // The rig removed the stored value, so this also checks that compact is the default.
    EXPECT_FALSE(first->property("detailed").toBool());
    EXPECT_FALSE(second->property("detailed").toBool());
    // Switching one story's control switches both and is kept.
    QQuickItem* mode = rig.all(QStringLiteral("storyMode"), first).first();
    // Calls the control's signal directly, which does what a choice by the user would do without
    // depending on where the control is drawn.
    ASSERT_TRUE(QMetaObject::invokeMethod(mode, "activated", Q_ARG(QVariant, QVariant(true))));
    EXPECT_TRUE(first->property("detailed").toBool());
    EXPECT_TRUE(second->property("detailed").toBool());
    // The choice has to reach the settings under the same key the other tests write, or it would
    // not last beyond the page.
    EXPECT_EQ(Settings::shared().value(QStringLiteral("storyDetailed")).toBool(), true);
}

TEST(PetStoryPage, NothingRecordedYet)
{
    for (const bool dark : {false, true}) {
        StoryPageAppearance appearance(dark);
        StoryPageRig rig;
        // Made without `addPet`, so the test writes neither a history nor a card for it. Even a
        // birthday would give the timeline a row.
        TarvelKit::ObjectPackage blank = cardtest::pet(rig.objects, QStringLiteral("blank"), QStringLiteral("Blank"));
        rig.pets.emplace(blank.manifest.id.rawValue, blank);
        ASSERT_TRUE(rig.load(blank.manifest.id.rawValue)) << rig.harness.errors().toStdString();
        QQuickItem* first = rig.story("first");
        EXPECT_EQ(rig.all(QStringLiteral("storyEmpty"), first).size(), 1);
        // The timeline is not shown at all, so the note does not stand beside an empty list.
        EXPECT_TRUE(rig.all(QStringLiteral("storyTimeline"), first).isEmpty());
        rig.shot("empty", dark);
    }
}
