// The onboarding overlay's state machine: faces Hidden, Permission (Asked), Tour(0…2), driven by
// the trust poll, the buttons and the stored "onboarded", with the analytics events each step sends.
#include "TempFolder.h"
#include "platform/Settings.h"
#include "services/view/OnboardingModel.h"

#include <gtest/gtest.h>

namespace {

// The settings file lies in the folder, so folder has to be declared before settings.
struct OnboardingRig {
    TempFolder folder;
    Settings settings{folder.file(QStringLiteral("settings.conf"))};
    bool trusted = false;
    bool gate = true;
    int trustChecks = 0;
    QStringList events;
    QList<QUrl> opened;

    // The callbacks capture this and env.settings points into the rig, so the rig must stay where
    // it is and outlive every model built from it. The callbacks read trusted and gate when
    // called, so a test can change the answers under a living model.
    OnboardingEnvironment environment()
    {
        OnboardingEnvironment env;
        env.settings = &settings;
        env.isTrusted = [this] {
            ++trustChecks;
            return trusted;
        };
        env.previewGate = [this] { return gate; };
        // Only the "skipped" property is kept, folded into the name: skipped = true gives
        // "onboarding_tour_finished(skipped)". Asking contains first keeps an event without the
        // property apart from one where it is false.
        env.capture = [this](const QString& event, const QVariantMap& properties) {
            events.append(properties.contains("skipped")
                              ? event + (properties.value("skipped").toBool() ? "(skipped)" : "(done)")
                              : event);
        };
        env.openUrl = [this](const QUrl& url) { opened.append(url); };
        // The scripts call tick() themselves in place of a timer, which keeps the trust counts
        // exact.
        env.pollWithTimer = false;
        return env;
    }
};

// Boils the model's state down to one word for the tables. The order of the questions matters: the
// card number is read only once the overlay is known to show and to need no permission.
QString face(const OnboardingModel& model)
{
    if (!model.showing())
        return "hidden";
    if (model.needsPermission())
        return model.asked() ? "asked" : "permission";
    return "tour" + QString::number(model.card());
}

// Runs one step of a script: a button, a poll, or a change of the trust answer.
void run(OnboardingModel& model, OnboardingRig& rig, const QString& step)
{
    // The trust steps change only the answer the rig will give; the model learns of it at a later
    // check, so scripts follow them with "tick". A misspelt step fails the test instead of passing
    // unnoticed.
    if (step == "trust on")
        rig.trusted = true;
    else if (step == "trust off")
        rig.trusted = false;
    else if (step == "tick")
        model.tick();
    else if (step == "appear")
        model.appeared();
    else if (step == "not now")
        model.notNow();
    else if (step == "open")
        model.openHelp();
    else if (step == "skip")
        model.skip();
    else if (step == "back")
        model.back();
    else if (step == "next")
        model.next();
    else if (step == "escape")
        model.cancel();
    else
        ADD_FAILURE() << "unknown step " << step.toStdString();
}

} // namespace

// Each case fixes trust, gate and stored state before the model is built, checks the face it opens
// with, plays the steps, then compares the last face, the events and the stored flag.
TEST(OnboardingModel, TransitionTable)
{
    struct Case {
        const char* name;
        bool trusted;
        bool onboarded;
        // The defaults spare the cases that don't need these two fields. Designated initialisers
        // must follow declaration order, so moving a field here means reordering the cases.
        bool laterThisRun = false;
        bool gate = true;
        QString start;
        QStringList steps;
        QString end;
        // Compared whole and in order, so an extra or repeated event fails the case as well as a
        // missing one.
        QStringList events;
        bool onboardedAfter;
    };
    // Steps that do nothing are part of the scripts. In "skip and back only where offered", back
    // on card 0 changes nothing, next leads to card 1, and skip there is ignored, so the case ends
    // on tour1 with no event. In "the whole tour" the cards run 0, 1, 2, 1, 2, and the last next
    // finishes.
    const Case cases[] = {
        {.name = "trusted and onboarded never see it", .trusted = true, .onboarded = true, .start = "hidden",
         .steps = {"appear", "trust off", "tick"}, .end = "hidden", .events = {}, .onboardedAfter = true},
        {.name = "onboarded, access granted: gone without a tour", .trusted = false, .onboarded = true,
         .start = "permission", .steps = {"appear", "tick", "trust on", "tick"}, .end = "hidden",
         .events = {"onboarding_permission_shown", "onboarding_permission_granted"}, .onboardedAfter = true},
        {.name = "the whole tour", .trusted = true, .onboarded = false, .start = "tour0",
         .steps = {"appear", "next", "next", "back", "next", "next"}, .end = "hidden",
         .events = {"onboarding_tour_shown", "onboarding_tour_finished(done)"}, .onboardedAfter = true},
        {.name = "skip on the first card", .trusted = true, .onboarded = false, .start = "tour0",
         .steps = {"skip"}, .end = "hidden", .events = {"onboarding_tour_finished(skipped)"}, .onboardedAfter = true},
        {.name = "skip and back only where offered", .trusted = true, .onboarded = false, .start = "tour0",
         .steps = {"back", "next", "skip"}, .end = "tour1", .events = {}, .onboardedAfter = false},
        {.name = "open help, then not now leads to the tour", .trusted = false, .onboarded = false,
         .start = "permission", .steps = {"appear", "open", "next", "not now"}, .end = "tour0",
         .events = {"onboarding_permission_shown", "onboarding_settings_opened", "onboarding_permission_later"},
         .onboardedAfter = false},
        {.name = "access lost mid-tour and back: the same card", .trusted = true, .onboarded = false,
         .start = "tour0", .steps = {"next", "trust off", "tick", "trust on", "tick"}, .end = "tour1",
         .events = {"onboarding_permission_granted"}, .onboardedAfter = false},
        {.name = "not now earlier in this run", .trusted = false, .onboarded = false, .laterThisRun = true,
         .start = "tour0", .steps = {"appear", "tick", "trust on", "tick", "trust off", "tick"}, .end = "tour0",
         .events = {"onboarding_tour_shown"}, .onboardedAfter = false},
        {.name = "escape skips the tour from a later card", .trusted = true, .onboarded = false, .start = "tour0",
         .steps = {"next", "next", "escape"}, .end = "hidden", .events = {"onboarding_tour_finished(skipped)"},
         .onboardedAfter = true},
        {.name = "escape on the permission card is not now", .trusted = false, .onboarded = false,
         .start = "permission", .steps = {"appear", "escape"}, .end = "tour0",
         .events = {"onboarding_permission_shown", "onboarding_permission_later"}, .onboardedAfter = false},
        {.name = "preview without the onboarding route", .trusted = false, .onboarded = false, .gate = false,
         .start = "hidden", .steps = {"appear", "open", "not now", "tick"}, .end = "hidden", .events = {},
         .onboardedAfter = false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OnboardingRig rig;
        rig.trusted = c.trusted;
        rig.gate = c.gate;
        // Otherwise the key is left unset, as on a first start, and must read as false at the end
        // unless the tour was finished or skipped.
        if (c.onboarded)
            rig.settings.setValue(OnboardingModel::onboardedKey, true);
        // This flag is shared by every model in the process and "not now" sets it, so it is set
        // afresh for each case before the model is built; otherwise one case would change the
        // start of the next.
        OnboardingModel::laterThisRun() = c.laterThisRun;
        OnboardingModel model(rig.environment());
        EXPECT_EQ(face(model), c.start);
        for (const QString& step : c.steps)
            run(model, rig, step);
        EXPECT_EQ(face(model), c.end);
        EXPECT_EQ(rig.events, c.events);
        EXPECT_EQ(rig.settings.boolean(OnboardingModel::onboardedKey), c.onboardedAfter);
    }
    // Left clear for whatever test runs next in this process.
    OnboardingModel::laterThisRun() = false;
}

TEST(OnboardingModel, NotNowHoldsForTheRestOfTheProcess)
{
    OnboardingModel::laterThisRun() = false;
    OnboardingRig rig;
    {
        // The scope destroys the first model, so only the process-wide flag and the settings can
        // carry anything over to the second.
        OnboardingModel first(rig.environment());
        first.openHelp();
        EXPECT_EQ(rig.opened, QList<QUrl>{OnboardingModel::helpURL()});
        first.notNow();
    }
    // The window closed and opened again: a fresh overlay, not asked, still past the permission.
    OnboardingModel second(rig.environment());
    EXPECT_EQ(face(second), "tour0");
    // The first model opened the help, yet the second is not asked: that state belongs to one
    // model, unlike "not now".
    EXPECT_FALSE(second.asked());
    // Clearing the flag stands in for a new process. The settings are the same ones, so the
    // permission face coming back shows that "not now" was not stored.
    OnboardingModel::laterThisRun() = false;
    OnboardingModel nextRun(rig.environment());
    EXPECT_EQ(face(nextRun), "permission");
}

TEST(OnboardingModel, PollsOnlyWhileShowing)
{
    OnboardingModel::laterThisRun() = false;
    OnboardingRig rig;
    rig.trusted = true;
    OnboardingModel model(rig.environment());
    EXPECT_TRUE(model.polling());
    // Counted after the model is built, so the checks made while building it don't matter here.
    const int checks = rig.trustChecks;
    model.tick();
    EXPECT_EQ(rig.trustChecks, checks + 1);
    model.skip();
    EXPECT_FALSE(model.polling());
    model.tick();
    EXPECT_EQ(rig.trustChecks, checks + 1); // hidden: nothing asks
}

// With its window closed the overlay does not poll; the window back, what changed meanwhile
// shows at once.
TEST(OnboardingModel, RestsWhileItsWindowIsOffScreen)
{
    OnboardingModel::laterThisRun() = false;
    OnboardingRig rig;
    OnboardingModel model(rig.environment());
    // Everything below rests on this start, so the test stops here if it is wrong.
    ASSERT_EQ(face(model), "permission");
    EXPECT_TRUE(model.polling());
    model.setOnScreen(false);
    EXPECT_FALSE(model.polling());
    EXPECT_TRUE(model.showing()); // still due, only not on screen
    // Access changes while the overlay rests, and no tick follows.
    rig.trusted = true;
    const int checks = rig.trustChecks;
    model.setOnScreen(true);
    EXPECT_TRUE(model.polling());
    // Coming back on screen makes exactly one check by itself, and that check is what moves the
    // face to the tour.
    EXPECT_EQ(rig.trustChecks, checks + 1);
    EXPECT_EQ(face(model), "tour0");
}

TEST(OnboardingModel, DotsCountFromOne)
{
    OnboardingModel::laterThisRun() = false;
    OnboardingRig rig;
    // With access given the model opens on the tour; on the permission card next would not move
    // anything.
    rig.trusted = true;
    OnboardingModel model(rig.environment());
    // The label is the card number plus one: card 0 reads "1 of 3", and after two nexts card 2
    // reads "3 of 3" and is the last.
    EXPECT_EQ(model.dotsLabel(), QStringLiteral("1 of 3"));
    model.next();
    model.next();
    EXPECT_EQ(model.dotsLabel(), QStringLiteral("3 of 3"));
    EXPECT_TRUE(model.lastCard());
}
