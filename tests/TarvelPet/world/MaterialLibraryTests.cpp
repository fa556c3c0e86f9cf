/*
 * Exercises the library of ledge materials against real folders and a settings file in a temporary
 * folder. The tests write material folders, either as shipped resources or straight into the
 * user's root, then build a library over them and look at its list, its files and its settings. A
 * second library over the same folders stands for the next start of the app. Other tests cover the
 * choice of a language for names, and the last one loads the materials that ship with the app and
 * measures their photos.
 */
#include "TempFolder.h"
#include "platform/Clock.h"
#include "platform/FakeSystemSource.h"
#include "platform/Settings.h"
#include "world/MaterialLibrary.h"
#include "world/MaterialSection.h"
#include "world/World.h"
#include "Files.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// A valid material.json with one English name. The three channels of the average differ, so a test
// that reads one channel cannot pass with another's value. Tests break a copy of it by removing or
// replacing a key.
QJsonObject record(const QString& id, const QString& section, const QString& english)
{
    return QJsonObject{{"schema", 1},
                       {"id", id},
                       {"name", QJsonObject{{"en", english}}},
                       {"section", section},
                       {"tile", 3.0},
                       {"roughness", 0.5},
                       {"specular", 0.2},
                       {"tint", QJsonArray{1.0, 0.9, 0.8}},
                       {"average", QJsonArray{0.5, 1.0, 0.25}}};
}

QByteArray jpeg()
{
    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(Qt::darkYellow);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

// The temporary folder is declared first because the paths and the settings are initialised from
// it, and it is destroyed after them.
struct MaterialLibraryTest : ::testing::Test {
    TempFolder folder;
    QString root = folder.file("Materials");
    QString resources = folder.file("Resources/Materials");
    Settings settings{folder.file("settings.conf")};
    // Folder names handed to the trash hook, in order; empty means that nothing was removed.
    QStringList trashed;

    // A material folder under `base`.
    void writeMaterial(const QString& base, const QString& id, const QJsonObject& meta, bool photo = true)
    {
        // TempFolder::write is given paths relative to its folder here, while the bases are full
        // paths, so the common part is taken off again.
        folder.write(QDir(folder.path()).relativeFilePath(base + "/" + id + "/material.json"),
                     QJsonDocument(meta).toJson());
        if (photo)
            folder.write(QDir(folder.path()).relativeFilePath(base + "/" + id + "/color.jpg"), jpeg());
    }

    // Can be called several times in one test: the libraries then share folders and settings, as
    // successive starts would. The trash hook captures the fixture, so a library must not outlive
    // it.
    std::unique_ptr<MaterialLibrary> makeLibrary(std::function<World*()> world = {})
    {
        MaterialLibrary::Environment hooks;
        hooks.trash = [this](const QString& path) {
            trashed << QFileInfo(path).fileName();
            // The folder really goes, so that a later library over the same root does not find it,
            // and the result tells the library whether the removal worked.
            return QDir(path).removeRecursively();
        };
        hooks.world = std::move(world);
        return std::make_unique<MaterialLibrary>(root, resources, settings, std::move(hooks));
    }

    static QStringList ids(const MaterialLibrary& library)
    {
        QStringList list;
        for (const LedgeMaterial& material : library.materials())
            list << material.id;
        return list;
    }
};

// The typed counterpart of record(), for calls to add(). No license is set, which the test of the
// written file relies on.
MaterialMeta meta(const QString& id)
{
    MaterialMeta meta;
    meta.id = id;
    meta.name = {{"en", "Oak Boards"}};
    meta.section = "wood";
    meta.tile = 3.0;
    meta.roughness = 0.4;
    meta.specular = 0.3;
    meta.tint = {1, 1, 1};
    meta.average = {0.4, 0.3, 0.2};
    meta.author = "ambientCG";
    return meta;
}

TEST_F(MaterialLibraryTest, FreshInstallSeedsBuiltInsInSectionOrder)
{
    writeMaterial(resources, "b-brick", record("b-brick", "brick", "Brick"));
    writeMaterial(resources, "a-metal", record("a-metal", "metal", "Metal"));
    writeMaterial(resources, "c-other", record("c-other", "glass", "Another glass"));
    writeMaterial(resources, "d-made", record("d-made", "made", "Paper"));
    writeMaterial(resources, "e-wood2", record("e-wood2", "wood", "Walnut"));
    writeMaterial(resources, "f-wood1", record("f-wood1", "wood", "Ash"));
    const auto library = makeLibrary();
    // Glass leads, then the sections follow in their fixed order, and within wood the name
    // decides: Ash comes before Walnut, though its folder sorts later. The section "glass" is not
    // a known one, so c-other goes to the end.
    EXPECT_EQ(ids(*library), QStringList({"glass", "f-wood1", "e-wood2", "a-metal", "b-brick", "d-made", "c-other"}));
    // The built-ins are copied into the user's root, photo included.
    EXPECT_TRUE(QFileInfo::exists(root + "/a-metal/color.jpg"));
}

TEST_F(MaterialLibraryTest, RemovedBuiltInStaysAwayUntilAddedAgain)
{
    writeMaterial(resources, "oakish", record("oakish", "wood", "Oak"));
    {
        const auto library = makeLibrary();
        library->remove(library->material("oakish"));
        EXPECT_EQ(trashed, QStringList({"oakish"}));
        EXPECT_EQ(ids(*library), QStringList({"glass"}));
    }
    // The resource folder still holds the material, so a plain seeding would bring it back. What
    // keeps it away is its id under removedKey in the settings.
    const auto again = makeLibrary();
    EXPECT_EQ(ids(*again), QStringList({"glass"}));
    EXPECT_EQ(settings.stringList(MaterialLibrary::removedKey), QStringList({"oakish"}));

    MaterialMeta record = meta("oakish");
    // Adding the same id by hand takes it off the removed list again.
    again->add("oakish", jpeg(), record);
    EXPECT_TRUE(again->contains("oakish"));
    EXPECT_TRUE(settings.stringList(MaterialLibrary::removedKey).isEmpty());
}

TEST_F(MaterialLibraryTest, EditedBuiltInRecordIsRestoredButNotItsPhoto)
{
    writeMaterial(resources, "stone", record("stone", "stone", "Stone"));
    const auto library = makeLibrary();
    QFile::remove(root + "/stone/material.json");
    // The record now differs from the shipped one, and so does the photo. On reload the record is
    // put back, while the photo counts as the user's and stays.
    folder.write("Materials/stone/material.json", QJsonDocument(record("stone", "stone", "Edited")).toJson());
    folder.write("Materials/stone/color.jpg", "my own photo");
    library->reload();
    EXPECT_EQ(library->material("stone").names.value("en"), "Stone");
    QFile photo(root + "/stone/color.jpg");
    ASSERT_TRUE(photo.open(QIODevice::ReadOnly));
    EXPECT_EQ(photo.readAll(), "my own photo");
}

// Each folder has one defect: a missing key, a colour of four values, a number given as text, or
// no photo. A bad folder drops out alone and does not stop the others from loading.
TEST_F(MaterialLibraryTest, UnreadableFoldersAreLeftOutSilently)
{
    QJsonObject noAverage = record("no-average", "wood", "A");
    noAverage.remove("average");
    QJsonObject fourTint = record("four-tint", "wood", "B");
    fourTint["tint"] = QJsonArray{1, 1, 1, 1};
    QJsonObject wrongType = record("wrong-type", "wood", "C");
    wrongType["tile"] = "3";
    QJsonObject extra = record("extra", "wood", "D");
    // An unknown schema number and an unknown key do not make a record unreadable, so this one is
    // listed.
    extra["schema"] = 7;
    extra["comment"] = "kept for later";
    writeMaterial(root, "no-average", noAverage);
    writeMaterial(root, "four-tint", fourTint);
    writeMaterial(root, "wrong-type", wrongType);
    writeMaterial(root, "no-photo", record("no-photo", "wood", "E"), false);
    writeMaterial(root, "extra", extra);
    // A plain file among the folders must be passed over too.
    folder.write("Materials/plain-file", "x");
    const auto library = makeLibrary();
    EXPECT_EQ(ids(*library), QStringList({"glass", "extra"}));
    // Left out means left alone: the folder stays on disk.
    EXPECT_TRUE(QFileInfo::exists(root + "/no-average/material.json"));
}

TEST_F(MaterialLibraryTest, LoadedValuesFollowTheRecord)
{
    QJsonObject meta = record("m", "wood", "M");
    meta["source"] = "https://example.org/m";
    writeMaterial(root, "m", meta);
    const auto material = MaterialLibrary::load(root + "/m");
    ASSERT_TRUE(material);
    // The front is 0.62 of the average: 0.5 × 0.62 = 0.31 for red and 1.0 × 0.62 = 0.62 for green.
    // The back is the front times 1.06.
    EXPECT_NEAR(material->front.redF(), 0.31, 0.002);
    EXPECT_NEAR(material->front.greenF(), 0.62, 0.002);
    EXPECT_NEAR(material->back.greenF(), 0.62 * 1.06, 0.002);
    EXPECT_NEAR(material->specularTint.blueF(), 0.8, 0.002);
    EXPECT_DOUBLE_EQ(material->fresnel, 0.45);
    EXPECT_DOUBLE_EQ(material->occlusion, 0.5);
    EXPECT_FALSE(material->isGlass);
    EXPECT_EQ(material->photo, root + "/m/color.jpg");
    EXPECT_EQ(material->source, QUrl("https://example.org/m"));

    meta["average"] = QJsonArray{2, 2, 2};  // capped at 1
    meta["source"] = "not a url";
    writeMaterial(root, "m", meta);
    const auto capped = MaterialLibrary::load(root + "/m");
    ASSERT_TRUE(capped);
    // 2 × 0.62 = 1.24, which is cut to 1.
    EXPECT_DOUBLE_EQ(capped->front.redF(), 1.0);
    // Text that is no web address costs the material its source, not its loading.
    EXPECT_FALSE(capped->source);
}

TEST_F(MaterialLibraryTest, LegacyIDsResolveButDoNotCount)
{
    writeMaterial(root, "ambientcg.wood095", record("ambientcg.wood095", "wood", "Oak"));
    const auto library = makeLibrary();
    // An older id leads to the material that replaced it. contains() looks at real ids alone, so a
    // caller asking whether "oak" is installed gets no.
    EXPECT_EQ(library->material("oak").id, "ambientcg.wood095");
    EXPECT_FALSE(library->contains("oak"));
    // Nothing for this id is installed here, so the lookup falls back to glass, just as it does
    // for an id that nobody knows.
    EXPECT_TRUE(library->material("walnut").isGlass);
    EXPECT_TRUE(library->material("nothing").isGlass);
}

TEST_F(MaterialLibraryTest, RemovingTheMaterialInUseTurnsTheWorldToGlass)
{
    writeMaterial(root, "brick", record("brick", "brick", "Brick"));
    FakeSystemSource source;
    ManualClock clock{QDateTime(QDate(2025, 3, 1), QTime(12, 0))};
    SystemHooks hooks{source, clock};
    std::unique_ptr<World> world;
    // Library and world need each other. The library gets a function that reads the pointer when
    // it is called, so it can be built while the world is still null.
    const auto library = makeLibrary([&world] { return world.get(); });
    world = std::make_unique<World>(settings, hooks, [&library](const QString& id) { return library->material(id); });
    world->setMaterial(library->material("brick"));
    EXPECT_EQ(settings.string(World::materialKey), "brick");

    // Glass cannot be removed: the call reaches no trash hook and leaves both glass and brick in
    // the list.
    library->remove(LedgeMaterial::glass());
    EXPECT_TRUE(trashed.isEmpty());
    EXPECT_EQ(library->materials().size(), 2u);

    // The world has this material in use, so removing it must also change the world and its stored
    // choice. Otherwise the settings would keep an id that has no folder.
    library->remove(library->material("brick"));
    EXPECT_TRUE(world->material().isGlass);
    EXPECT_EQ(settings.string(World::materialKey), "glass");
    EXPECT_FALSE(QFileInfo::exists(root + "/brick"));
}

TEST_F(MaterialLibraryTest, AddWritesARecordThatReadsBack)
{
    const auto library = makeLibrary();
    const LedgeMaterial added = library->add("ambientcg.wood049", jpeg(), meta("ambientcg.wood049"));
    EXPECT_EQ(added.id, "ambientcg.wood049");
    EXPECT_EQ(added.author, "ambientCG");
    // The new material is put at the end of the list, and what add() returns equals the listed
    // entry.
    EXPECT_EQ(library->materials().back(), added);
    const QByteArray written = TarvelKit::readFile(root + "/ambientcg.wood049/material.json");
    EXPECT_EQ(TarvelKit::decodeJSON<MaterialMeta>(written), meta("ambientcg.wood049"));
    EXPECT_FALSE(written.contains("license"));  // absent, not null
    // The keys are written in sorted order, so the same record gives the same text.
    EXPECT_LT(written.indexOf("\"author\""), written.indexOf("\"average\""));
}

TEST_F(MaterialLibraryTest, AddFailsWhenTheNewFolderDoesNotLoad)
{
    const auto library = makeLibrary();
    MaterialMeta broken = meta("broken");
    // A colour needs three values. The files are written first and loaded back afterwards, so the
    // failure shows up only once the folder exists. It stays on disk, but the list does not
    // change.
    broken.tint = {1, 1};
    EXPECT_THROW(library->add("broken", jpeg(), broken), MaterialError);
    EXPECT_TRUE(QFileInfo::exists(root + "/broken/color.jpg"));
    EXPECT_TRUE(QFileInfo::exists(root + "/broken/material.json"));
    EXPECT_EQ(ids(*library), QStringList({"glass"}));
    // An id that would climb out of the root is refused with a file error, a different type from
    // the one for a folder that does not load.
    EXPECT_THROW(library->add("../escape", jpeg(), meta("x")), TarvelKit::FileError);
}

TEST(MaterialLanguages, LocalizedNameAndAppLanguage)
{
    const QMap<QString, QString> names = {{"en", "Oak"}, {"de", "Eiche"}};
    // The region is dropped to find a name: de-DE finds "de". Without a match English is next,
    // then whatever name there is, and last the id.
    EXPECT_EQ(localizedName(names, "id", {"de-DE", "en"}), "Eiche");
    EXPECT_EQ(localizedName(names, "id", {"fr-FR"}), "Oak");
    EXPECT_EQ(localizedName({{"ja", "オーク"}}, "id", {"fr-FR"}), "オーク");
    EXPECT_EQ(localizedName({}, "id", {"de"}), "id");
    // The script must survive when the region is dropped: zh-Hans-CN becomes zh-Hans, not zh.
    EXPECT_EQ(localizedName({{"zh-Hans", "橡木"}, {"en", "Oak"}}, "id", {"zh-Hans-CN"}), "橡木");

    // European Portuguese is not among the app's languages, so the next preference is taken.
    // Brazilian Portuguese is, and keeps its region.
    EXPECT_EQ(currentAppLanguage({"pt-PT", "de"}), "de");
    EXPECT_EQ(currentAppLanguage({"zh_Hans"}), "zh-Hans");
    EXPECT_EQ(currentAppLanguage({"en-GB"}), "en");
    EXPECT_EQ(currentAppLanguage({"pt-BR"}), "pt-BR");
}

TEST(BuiltInMaterials, ShipLoadAndCoverEveryOlderId)
{
    const QString resources = MaterialLibrary::resourceMaterialsFolder();
    ASSERT_FALSE(resources.isEmpty());
    const QStringList shipped = QDir(resources).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_GE(shipped.size(), 6);

    TempFolder folder;
    Settings settings(folder.file("settings.conf"));
    MaterialLibrary library(folder.file("Materials"), resources, settings);
    ASSERT_EQ(library.materials().size(), size_t(shipped.size()) + 1);  // every one loads, after glass

    // Someone's settings may still hold an older id, so each must lead to a material that really
    // ships, not to the glass fallback.
    for (auto older = MaterialLibrary::legacyIDs().begin(); older != MaterialLibrary::legacyIDs().end(); ++older) {
        const LedgeMaterial material = library.material(older.key());
        EXPECT_EQ(material.id, older.value()) << older.key().toStdString();
        EXPECT_FALSE(material.isGlass);
    }

    QStringList sections;
    for (const LedgeMaterial& material : library.materials()) {
        if (material.isGlass)
            continue;
        SCOPED_TRACE(material.id.toStdString());
        sections << material.section;
        EXPECT_TRUE(materialSectionFromRawValue(material.section).has_value());
        EXPECT_EQ(material.names.size(), supportedLanguages().size());
        ASSERT_TRUE(material.photo);
        // Small enough to ship, large enough for the ledge, and seamless: the seam between two
        // repeats is no sharper than the sharpest step between neighbouring rows or columns
        // inside the photo (a brick's edge, say).
        EXPECT_LT(QFileInfo(*material.photo).size(), 160 * 1024);
        const QImage photo(*material.photo);
        ASSERT_EQ(photo.size(), QSize(512, 512));
        // Mean difference between two columns, or two rows, of the photo: the absolute differences
        // of red, green and blue are added for each of the 512 pixel pairs and the sum is divided
        // by 512. For columns the y arguments are unused, for rows the x arguments.
        const auto step = [&](int x0, int y0, int x1, int y1, bool columns) {
            double sum = 0;
            for (int i = 0; i < 512; ++i) {
                const QColor a = photo.pixelColor(columns ? x0 : i, columns ? i : y0);
                const QColor b = photo.pixelColor(columns ? x1 : i, columns ? i : y1);
                sum += std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
            }
            return sum / 512;
        };
        // The sharpest step inside the photo, over both directions.
        double inner = 0;
        for (int k = 0; k < 511; ++k)
            inner = std::max({inner, step(k, 0, k + 1, 0, true), step(0, k, 0, k + 1, false)});
        // Column 511 meets column 0 where the photo repeats. The limit leaves some slack: an inner
        // step of 40 allows a seam of 40 × 1.1 + 2 = 46.
        EXPECT_LE(step(511, 0, 0, 0, true), inner * 1.1 + 2);
        EXPECT_LE(step(0, 511, 0, 0, false), inner * 1.1 + 2);
        // The record's average is the photo's, as an install would have worked it out.
        const QImage small = photo.scaled(1, 1, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // The front colour is 0.62 of the recorded average, so the photo shrunk to one pixel is
        // scaled the same way before the two are compared.
        EXPECT_NEAR(material.front.redF(), std::min(small.pixelColor(0, 0).redF() * 0.62, 1.0), 0.03);
        EXPECT_NEAR(material.front.blueF(), std::min(small.pixelColor(0, 0).blueF() * 0.62, 1.0), 0.03);
    }
    // Each of these sections must have at least one shipped material.
    for (const char* section : {"wood", "stone", "metal", "fabric", "brick", "plants"})
        EXPECT_TRUE(sections.contains(section)) << section;
}

} // namespace
