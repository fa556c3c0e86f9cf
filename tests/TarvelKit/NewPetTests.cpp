/*
 * Checks how a new pet gets its identifier and its manifest. The identifier is me/, a slug made
 * from the pet's name, a hyphen and six random hex digits, so the tests strip the digits before
 * they compare. The manifest is filled from fixed conventions plus the arguments and is not
 * checked while it is made: validating it against the package's files is a separate step.
 */
#include "JSONValue.h"
#include "ObjectID.h"
#include "ObjectManifest.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace TarvelKit;

namespace {

QString slugOf(const ObjectID& id)
{
    // The greedy group takes every hyphen except the one before the six digits, so
    // me/black-cat-0a1b2c gives black-cat. Any other shape comes back as a text that equals no
    // expected slug, which puts the whole identifier into the failure message.
    static const QRegularExpression shape(QStringLiteral("^me/(.+)-[0-9a-f]{6}$"));
    const auto match = shape.match(id.rawValue);
    return match.hasMatch() ? match.captured(1) : QStringLiteral("<bad shape: %1>").arg(id.rawValue);
}

} // namespace

TEST(NewPet, IdentifierSlugs)
{
    // A run of characters other than a-z and 0-9 becomes one hyphen, hyphens at the ends are
    // dropped, and pet stands in when nothing is left. The slug is cut at 24 characters and
    // trimmed again: 23 letters, a space and an x are cut to 23 letters plus a hyphen, and the
    // hyphen then goes too.
    const std::vector<std::pair<QString, QString>> cases{
        {QStringLiteral("Black Cat"), QStringLiteral("black-cat")},
        {QStringLiteral("Tom   !Jerry"), QStringLiteral("tom-jerry")},
        {QStringLiteral("  --Mittens--  "), QStringLiteral("mittens")},
        {QStringLiteral("小黑"), QStringLiteral("pet")},
        {QStringLiteral("🐱🐈‍⬛!!"), QStringLiteral("pet")},
        {QString(), QStringLiteral("pet")},
        {QStringLiteral("Café Olé"), QStringLiteral("caf-ol")},
        {QStringLiteral("Zoe\u0308y"), QStringLiteral("zo-y")}, // e + combining diaeresis is one character
        {QStringLiteral("R2-D2 #7"), QStringLiteral("r2-d2-7")},
        {QStringLiteral("abcdefghijklmnopqrstuvwxyzabcd"), QStringLiteral("abcdefghijklmnopqrstuvwx")},
        {QStringLiteral("abcdefghijklmnopqrstuvw x"), QStringLiteral("abcdefghijklmnopqrstuvw")},
        {QStringLiteral("İstanbul"), QStringLiteral("stanbul")}, // full lower-casing: i + combining dot, one character
    };
    for (const auto& [name, slug] : cases) {
        const ObjectID id = ObjectID::forNewPet(name);
        EXPECT_EQ(slugOf(id), slug) << name.toStdString();
        EXPECT_TRUE(id.isValid()) << id.rawValue.toStdString();
        // 34 is 3 for me/, at most 24 for the slug, 1 for the hyphen and 6 for the digits.
        EXPECT_LE(id.rawValue.size(), 34);
    }
}

TEST(NewPet, IdentifiersDifferInTheirRandomDigits)
{
    const ObjectID a = ObjectID::forNewPet(QStringLiteral("Mochi"));
    const ObjectID b = ObjectID::forNewPet(QStringLiteral("Mochi"));
    EXPECT_EQ(slugOf(a), QStringLiteral("mochi"));
    EXPECT_NE(a, b); // fails by chance once in 16.7 million runs
}

TEST(NewPet, ManifestHoldsThePetConventions)
{
    const ObjectManifest m = ObjectManifest::pet(ObjectID("me/mochi-0a1b2c"), LocalizedText{{"en", "Mochi"}},
                                                 QStringLiteral("stand"), 1.3, 0.12);
    const JSONValue expected = JSONValue::parse(R"({
        "schema": 2, "id": "me/mochi-0a1b2c", "version": "1.0.0", "name": {"en": "Mochi"},
        "style": "tarvel.plush@1", "tags": ["pet"], "size": {"height": 1.3, "foot": 0.12},
        "look": {"still": "look/still.png", "motion": ["breathe"],
                 "poses": {"stand": "look/poses/stand.png"}, "clips": {}},
        "interaction": {"primary": "pet", "menu": ["pet"], "params": [], "hover": "{name} · {activity}"},
        "actions": {"pet": {"run": "react:happy", "label": {"zh-Hans": "摸一摸", "en": "Pet"}, "confirm": false}},
        "world": {"provides": [], "needs": [], "emits": [],
                  "accepts": ["tarvel:sleep", "tarvel:wake", "tarvel:jump", "tarvel:happy"]},
        "permissions": {"net": [], "system": [], "shortcuts": false},
        "requires": {"tarvel": "1.0", "interfaces": []}
    })");
    EXPECT_EQ(m.encode(), expected) << m.encode().serialized(JSONFormat::file()).toStdString();

    ASSERT_TRUE(m.primaryCommand());
    EXPECT_EQ(m.primaryCommand()->text(), QStringLiteral("react:happy"));
    EXPECT_EQ(m.menu({"en"}), std::vector<MenuEntry>{MenuEntry::action("pet", "Pet")});
    EXPECT_EQ(m.menu({"zh-Hans"}), std::vector<MenuEntry>{MenuEntry::action("pet", "摸一摸")});
    EXPECT_EQ(m.interaction.hoverLine("Mochi", QStringLiteral("sleeping")), QStringLiteral("Mochi · sleeping"));
    EXPECT_TRUE(m.validate({"look/still.png", "look/poses/stand.png", "manifest.json"}).empty());
}

TEST(NewPet, ManifestTakesItsArgumentsUnchecked)
{
    const ObjectManifest m = ObjectManifest::pet(ObjectID("not an id"), LocalizedText{}, QStringLiteral("a/b"), 99, -1);
    // The pose name goes into the path as it stands, slash included.
    EXPECT_EQ(m.look.poses.at("a/b"), QStringLiteral("look/poses/a/b.png"));
    EXPECT_EQ(m.size.height, 99);
    EXPECT_EQ(m.size.foot, -1);
    EXPECT_FALSE(m.validate({"look/still.png", "look/poses/a/b.png"}).empty());
}
