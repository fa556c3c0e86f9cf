// The training camp card and line as drawn, light and dark: the texts of each phase, the track's
// current stage, and the bar (half full with half the line moved, empty and still a number for a
// first place of 0, full when done). Renders go to camp-shots/ in the build folder.
#include "QmlHarness.h"
#include "UiProbes.h"

#include "pets/CampStatus.h"
#include "ui/DS.h"
#include "ui/TarvelIconProvider.h"

#include <QAccessible>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>

using namespace UiProbes;
using StepState = PetForge::Job::State;

namespace {

// Loads the card and the line in a small QML scene, gives both the same status, and checks the
// texts, the stage track, what a screen reader gets, and the bar by width and by pixel. The cases
// run in light and then in dark, with a fresh harness each time. The theme lives in the shared DS
// object, so it is set before a scene loads and reset by the fixture. status() dereferences the
// result of make(), so it must be given steps that yield a status.
CampStatus status(std::vector<PetForge::Job::Step> steps, std::optional<QString> species = QStringLiteral("cat"))
{
    PetForge::Job job;
    job.steps = std::move(steps);
    return *CampStatus::make(job, species);
}

PetForge::Job::Step step(const char* title, StepState state, std::optional<qint64> queue = std::nullopt,
                         std::optional<qint64> start = std::nullopt, std::optional<qint64> progress = std::nullopt)
{
    PetForge::Job::Step s;
    s.title = QString::fromLatin1(title);
    s.state = state;
    s.queue = queue;
    s.queueStart = start;
    s.progress = progress;
    return s;
}

// The object names are how the test reaches the two items. The column's 388 is the scene's 420
// less 16 at either side.
const QByteArray campQml = R"(
import QtQuick
import TarvelPet
Rectangle { width: 420; height: 250; color: DS.color.background
    Column { x: 16; y: 16; width: 388; spacing: 16
        TrainingCampCard { objectName: "card"; width: parent.width }
        TrainingCampLine { objectName: "line" }
    }
}
)";

struct CampViews : ::testing::Test {
    // The last round leaves the shared theme dark, and a failed ASSERT can leave it so earlier;
    // the destructor runs in both cases.
    ~CampViews() override { DS::shared().setDark(false); }
};

TEST_F(CampViews, CardAndLineAsDrawn)
{
    struct Case {
        const char* name;
        CampStatus status;
        QString main, word, header;
        int stage;
        double fill;    // expected bar fill width as a fraction
        // False when done, since a finished status has an empty title.
        bool titleShown;
    };
    const Case cases[] = {
        {"queued, half the line moved", status({step("Hop", StepState::done), step("Spin", StepState::working, 5, 10)}),
         "4 ahead in line", "Queued · 4 ahead", "Step 2 of 2", 0, 0.5, true},
        {"queued at place 0", status({step("Hop", StepState::working, 0)}, std::nullopt), "Up next",
         "Queued · Up next", "", 0, 0, true},
        {"learning 42%", status({step("Hop", StepState::working, std::nullopt, std::nullopt, 42)}, "dog"), "42%",
         "Learning · 42%", "", 1, 0.42, true},
        {"done", status({step("Hop", StepState::done)}), "Done", "Done", "", 2, 1, false},
    };
    for (const bool dark : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (dark ? ", dark" : ", light"));
            DS::shared().setDark(dark);
            QmlHarness harness;
            registerIconProvider(harness.engine());
            ASSERT_TRUE(harness.loadText(campQml)) << harness.errors().toStdString();
            harness.find(QStringLiteral("card"))->setProperty("status", QVariant::fromValue(c.status));
            harness.find(QStringLiteral("line"))->setProperty("status", QVariant::fromValue(c.status));
            QQuickItem* root = harness.window()->contentItem();
            EXPECT_EQ(findItem(root, QStringLiteral("mainLine"))->property("text").toString(), c.main);
            EXPECT_EQ(findItem(root, QStringLiteral("lineWord"))->property("text").toString(), c.word);
            EXPECT_EQ(findItem(root, QStringLiteral("stepText"))->property("text").toString(), c.header);
            EXPECT_EQ(findItem(root, QStringLiteral("stepText"))->isVisible(), !c.header.isEmpty());
            EXPECT_EQ(findItem(root, QStringLiteral("lineTitle"))->isVisible(), c.titleShown);
            // All three are looked at, so a second stage marked current fails as well.
            for (int s = 0; s < 3; ++s)
                EXPECT_EQ(findItem(root, QStringLiteral("campStage") + QString::number(s))->property("current").toBool(),
                          s == c.stage)
                    << s;
            // A screen reader reads every text, and hears which stage the job stands at.
            const QStringList unread = unreadTexts(harness.window(), root);
            EXPECT_TRUE(unread.isEmpty()) << unread.join(QStringLiteral("\n  ")).toStdString();
            for (int s = 0; s < 3; ++s) {
                QString spoken;
                // Keeps the last visible static text among the stage's children; if there is none,
                // spoken stays empty and the comparison fails.
                for (QQuickItem* part : findItem(root, QStringLiteral("campStage") + QString::number(s))->childItems())
                    if (QAccessibleInterface* node = QAccessible::queryAccessibleInterface(part);
                        node && node->role() == QAccessible::StaticText && part->isVisible())
                        spoken = node->text(QAccessible::Name);
                const QString stage = QStringList{"Queued", "Learning", "Done"}.at(s);
                // While learning, the three read "Queued", "Learning (where it stands)" and
                // "Done".
                EXPECT_EQ(spoken, s == c.stage ? stage + QStringLiteral(" (where it stands)") : stage) << s;
            }
            QQuickItem* bar = findItem(root, QStringLiteral("campBar"));
            QQuickItem* fill = findItem(root, QStringLiteral("campBarFill"));
            ASSERT_TRUE(bar && fill);
            EXPECT_TRUE(std::isfinite(fill->width()));
            // Half a unit leaves room for rounding: a bar 200 wide at 42% should be filled to 84.
            EXPECT_NEAR(fill->width(), bar->width() * c.fill, 0.5);

            // Turns the case name into a file name: "learning 42%" becomes learning-42, with -dark
            // or -light added below.
            const QString name = QString::fromLatin1(c.name).replace(u' ', u'-').remove(u'%').remove(u',');
            const QImage image = harness.grab(shotPath(QStringLiteral("camp-shots"), name + (dark ? "-dark" : "-light")));
            // The bar: the accent fill up to its fraction, the track after it.
            const auto at = [&](double f) { return bar->mapToScene(QPointF(bar->width() * f, 4)).toPoint(); };
            // Samples the middle of the fill, at 0.25 of the bar when it is half full; the empty
            // bar has no fill to sample.
            if (c.fill >= 0.2) {
                EXPECT_TRUE(near(image.pixelColor(at(c.fill / 2)), token(ds::ColorToken::accentFill, dark)));
            }
            // Samples the middle of what is left, 0.75 for a half full bar and 0.5 for an empty
            // one; a full bar has nothing left to sample.
            if (c.fill <= 0.8) {
                EXPECT_FALSE(near(image.pixelColor(at((1 + c.fill) / 2)), token(ds::ColorToken::accentFill, dark), 40));
            }
        }
    }
}

} // namespace
