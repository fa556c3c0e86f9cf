// The three lines of a pet's behaviour summary, from manifests that differ in their primary
// action, its label, the look's clip meanings and its motion.
#include "studio/PetBehavior.h"

#include <Interaction.h>
#include <LocalizedText.h>
#include <Term.h>

#include <gtest/gtest.h>

using TarvelKit::Command;
using TarvelKit::LocalizedText;
using TarvelKit::ObjectManifest;

namespace {

// Members left out of a case stay empty, so each case lists just the parts it is about: `{}` gives
// a manifest with no primary action, clips or motion, while `{play, label}` gives only an action.
struct BehaviorShape {
    std::optional<Command> primary;      // the primary action's command
    std::optional<LocalizedText> label;  // its label
    std::vector<std::pair<QString, QString>> clips; // clip name -> meaning ("" for none)
    std::vector<QString> motion;
};

ObjectManifest behaviorManifest(const BehaviorShape& shape)
{
    ObjectManifest manifest(TarvelKit::ObjectID(QStringLiteral("me/miso")),
                            LocalizedText{{QStringLiteral("en"), QStringLiteral("Miso")}}, TarvelKit::Look());
    // The action and the name that points to it are set together, so a shape without a command
    // leaves both out, and a label given without a command is dropped.
    if (shape.primary) {
        manifest.actions[QStringLiteral("pet")] = TarvelKit::Action(*shape.primary, shape.label, false);
        manifest.interaction.primary = QStringLiteral("pet");
    }
    for (const auto& [name, meaning] : shape.clips) {
        TarvelKit::Clip clip;
        // An empty string leaves the clip's meaning as a default Clip has it, which is how a case
        // gets a clip with a name and no meaning.
        if (!meaning.isEmpty())
            clip.meaning = TarvelKit::Term(meaning);
        manifest.look.clips[name] = clip;
    }
    for (const QString& motion : shape.motion)
        manifest.look.motion.push_back(TarvelKit::Motion(motion));
    return manifest;
}

} // namespace

TEST(PetBehavior, ClickText)
{
    const Command happy(Command::Verb(QStringLiteral("react")), QStringLiteral("happy"));
    const Command play(Command::Verb(QStringLiteral("play")), QStringLiteral("spin"));
    const LocalizedText label{{QStringLiteral("en"), QStringLiteral("Spin around")}, {QStringLiteral("fr"), QStringLiteral("Tourner")}};
    // The clip's meaning decides the happy reaction, not its name: "joy" meaning tarvel:happy
    // counts, while "happy" with no meaning falls back to the heart and wiggle. The languages are
    // a preference list, so {"fr", "en"} picks "Tourner", and {"de"}, which the label lacks, picks
    // the English text.
    const struct {
        const char* name;
        BehaviorShape shape;
        QStringList languages;
        QString text;
    } cases[] = {
        {"happy with a happy clip", {happy, label, {{"joy", "tarvel:happy"}}}, {"en"}, "Happy reaction"},
        {"happy without one, the label unused", {happy, label, {{"happy", ""}}}, {"en"}, "Heart and wiggle"},
        {"another command shows its label", {play, label}, {"en"}, "Spin around"},
        {"in the user's language", {play, label}, {"fr", "en"}, "Tourner"},
        {"a label without the user's language: English", {play, label}, {"de"}, "Spin around"},
        {"another command without a label", {play, std::nullopt}, {"en"}, "Gentle wiggle"},
        {"no primary action", {}, {"en"}, "Gentle wiggle"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(petbehavior::clickText(behaviorManifest(c.shape), c.languages), c.text) << c.name;
}

// The two lines depend on different parts of the manifest. The rest line follows the "breathe"
// motion, so "sway" alone still reads as still. The other follows a clip that means tarvel:walk:
// "stroll" with that meaning strolls, and a clip only named "walk" does not.
TEST(PetBehavior, RestAndOnItsOwn)
{
    const struct {
        const char* name;
        BehaviorShape shape;
        QString rest;
        QString own;
    } cases[] = {
        {"breathes and walks", {std::nullopt, std::nullopt, {{"stroll", "tarvel:walk"}}, {"breathe", "sway"}},
         "Breathes softly", "Strolls and rests"},
        {"still, and a clip merely named walk", {std::nullopt, std::nullopt, {{"walk", ""}}, {}}, "Stays still",
         "Stays close by"},
        {"sways without breathing", {std::nullopt, std::nullopt, {}, {"sway"}}, "Stays still", "Stays close by"},
    };
    for (const auto& c : cases) {
        const ObjectManifest manifest = behaviorManifest(c.shape);
        EXPECT_EQ(petbehavior::restText(manifest), c.rest) << c.name;
        EXPECT_EQ(petbehavior::ownText(manifest), c.own) << c.name;
    }
}
