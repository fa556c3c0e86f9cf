// The sign-in gate: actions run at once only while the account is active; otherwise they wait
// behind one prompt until the dialog finishes (all run, oldest first) or is cancelled (none runs).

#include "cloud/AuthGate.h"

#include <gtest/gtest.h>

namespace {

// Checks the gate with an account state set by hand and actions that only write down their names,
// so which ones ran, how often and in what order can be read from one list. The gate asks for the
// state through a callback into the rig, and the actions hold the rig's address too, so a rig has
// to stay where it was made. Requests bring a prompt and usually an action, and finish() or
// cancel() clears both. The last test needs no gate and checks the prompt texts alone.
struct GateRig {
    bool active = false;
    AuthGate gate{[this] { return active; }};
    QStringList ran;
    AuthGate::Action action(const QString& name)
    {
        // The name is captured by value, since a waiting action runs after the argument is gone.
        return [this, name] { ran.append(name); };
    }
};

} // namespace

TEST(AuthGate, decidesByTheAccountState)
{
    struct Case {
        const char* name;
        bool active;
        QStringList ranAtOnce;
        bool prompting;
    };
    const Case cases[] = {
        {.name = "active runs now", .active = true, .ranAtOnce = {"a"}, .prompting = false},
        {.name = "anything else waits", .active = false, .ranAtOnce = {}, .prompting = true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GateRig r;
        // Set after the gate was built: the callback reads the field when it is called, so the
        // change counts.
        r.active = c.active;
        r.gate.runSignedIn(AuthPrompts::adopt(), r.action("a"));
        EXPECT_EQ(r.ran, c.ranAtOnce);
        EXPECT_EQ(r.gate.prompting(), c.prompting);
        EXPECT_EQ(r.gate.waitingCount(), c.prompting ? 1 : 0);
    }
}

TEST(AuthGate, finishRunsEveryKeptActionInOrderUnderTheFirstPrompt)
{
    GateRig r;
    r.gate.runSignedIn(AuthPrompts::installWork("Tiny Hat"), r.action("first"));
    // Copied, not referred to, so the id at this moment can be compared after two more requests.
    const AuthPrompt shown = *r.gate.prompt();
    r.gate.runSignedIn(AuthPrompts::react(), r.action("second"));
    // Brings a prompt but no action, so the list below still ends with two names.
    r.gate.requireSignIn(AuthPrompts::friends());
    EXPECT_EQ(r.gate.prompt()->id, shown.id);
    EXPECT_EQ(r.gate.prompt()->title, QStringLiteral("Sign in to download"));
    EXPECT_EQ(r.gate.prompt()->message, QStringLiteral("Sign in to download Tiny Hat and put it on your Tarvel."));
    EXPECT_EQ(r.gate.prompt()->badge, QStringLiteral("Community"));
    EXPECT_TRUE(r.ran.isEmpty());
    r.gate.finish();
    EXPECT_EQ(r.ran, (QStringList{"first", "second"}));
    EXPECT_FALSE(r.gate.prompting());
    EXPECT_EQ(r.gate.waitingCount(), 0);
}

TEST(AuthGate, cancelDropsTheActionsAndTheNextRequestGetsANewPrompt)
{
    GateRig r;
    for (const char* name : {"a", "b", "c"})
        r.gate.runSignedIn(AuthPrompts::train(), r.action(name));
    const QUuid first = r.gate.prompt()->id;
    r.gate.cancel();
    EXPECT_FALSE(r.gate.prompting());
    // Finishing after the cancel shows that the actions were dropped and not merely hidden:
    // otherwise a, b and c would run here.
    r.gate.finish();
    EXPECT_TRUE(r.ran.isEmpty());
    r.gate.runSignedIn(AuthPrompts::train(), r.action("d"));
    ASSERT_TRUE(r.gate.prompting());
    EXPECT_NE(r.gate.prompt()->id, first);
    r.gate.finish();
    EXPECT_EQ(r.ran, QStringList{"d"});
}

TEST(AuthGate, promptsAreEqualByIdOnly)
{
    // Equal texts on purpose: a and b differ only by the id that each make() call gives.
    const AuthPrompt a = AuthPrompt::make("T", "M", std::nullopt);
    const AuthPrompt b = AuthPrompt::make("T", "M", std::nullopt);
    AuthPrompt changed = a;
    changed.title = "Other";
    changed.badge = "Studio";
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a == changed);
    // No badge word: no capsule.
    GateRig r;
    r.gate.requireSignIn(AuthPromptTexts{"T", "M", ""});
    EXPECT_FALSE(r.gate.prompt()->badge);
}

TEST(AuthGate, namedPromptsPutTheNameBetweenTheirPieces)
{
    struct Case {
        const char* name;
        AuthPromptTexts texts;
        QString message;
        QString badge;
    };
    const Case cases[] = {
        {.name = "variation", .texts = AuthPrompts::makeVariation("Hat"),
         .message = "Sign in to customize and create your own variation of Hat.", .badge = "Community"},
        {.name = "connect", .texts = AuthPrompts::connect("Mia"),
         .message = "Sign in to add Mia as a friend and visit their Tarvel.", .badge = "Friends"},
        {.name = "series", .texts = AuthPrompts::downloadSeries("Autumn"),
         .message = QString::fromUtf8("Sign in to download the complete “Autumn” series to your Tarvel."), .badge = "Packs"},
        {.name = "material", .texts = AuthPrompts::unlockMaterial("Oak"),
         .message = "Sign in to get Oak and unlock 100+ online textures.", .badge = "Materials"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.texts.message, c.message);
        EXPECT_EQ(c.texts.badge, c.badge);
    }
}
