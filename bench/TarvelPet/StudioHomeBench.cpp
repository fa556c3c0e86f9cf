// The Studio's landing page with 300 of the user's pieces and 5 learning pets whose jobs step
// forward every 100 ms, drawn offscreen with the software renderer (as the app draws): the
// main-thread time from a job update to the page having taken it in (goal: at most 4 ms) and how
// many piece cards are made anew per update (goal: 0). Prints one line per run and the medians.
//
// Usage: StudioHomeBench [runs, default 5]. Runs offscreen unless QT_QPA_PLATFORM says otherwise.

#include "FrameWait.h"
#include "StudioPageFixture.h"
#include "ui/QmlEngineSetup.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>
#include <vector>

namespace {

// StudioPageView is a test fixture; the benchmark runs its set-up and tear-down by hand.
struct BenchStudio : studiotest::StudioPageView {
    void TestBody() override {}
};

void cardsUnder(QQuickItem* item, std::set<QQuickItem*>& cards)
{
    if (item->objectName() == QLatin1String("myPieceCard"))
        cards.insert(item);
    for (QQuickItem* child : item->childItems())
        cardsUnder(child, cards);
}

} // namespace

int main(int argc, char* argv[])
{
    offscreenSoftwareUnlessTold();
    QGuiApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    constexpr int updates = 50;

    std::vector<double> perUpdate;
    std::vector<double> rebuilt;
    for (int run = 0; run < runs; ++run) {
        BenchStudio studio;
        for (int i = 0; i < 300; ++i)
            studiotest::installTagged(studio.rig, QStringLiteral("me/piece-%1").arg(i), {QStringLiteral("plant")});
        std::vector<TarvelKit::ObjectID> pets;
        for (int i = 0; i < 5; ++i)
            pets.push_back(studio.savedPetJob(QStringLiteral("Pet%1").arg(i)));
        studio.makeForge();
        if (studio.forge->jobs().size() != 5) {
            std::fprintf(stderr, "expected 5 jobs, have %zu\n", studio.forge->jobs().size());
            return 1;
        }
        studio.load();
        if (!studio.harness.window() || !studio.shown()) {
            std::fprintf(stderr, "no page: %s\n", qPrintable(studio.harness.errors()));
            return 1;
        }
        QQuickWindow* window = studio.harness.window();
        // Scrolled to the pieces, so cards are alive while the jobs step.
        auto* scroller = studio.item(QStringLiteral("studioHomeScroller"));
        scroller->setProperty("contentY", studio.item(QStringLiteral("piecesSection"))->y());
        studio.settle();
        std::set<QQuickItem*> before;
        cardsUnder(window->contentItem(), before);
        if (before.empty()) {
            std::fprintf(stderr, "no piece cards on the page\n");
            return 1;
        }

        double busy = 0;
        int madeAnew = 0;
        JobContext context; // no token: the update passes the forge's check
        for (int update = 0; update < updates; ++update) {
            const TarvelKit::ObjectID& pet = pets[size_t(update) % pets.size()];
            QElapsedTimer timer;
            timer.start();
            studio.forge->annotateStep(pet, QStringLiteral("move:jump"), std::nullopt, std::nullopt, update, context);
            QCoreApplication::processEvents();
            busy += double(timer.nsecsElapsed()) / 1e6;
            std::set<QQuickItem*> now;
            cardsUnder(window->contentItem(), now);
            for (QQuickItem* card : now)
                madeAnew += before.count(card) ? 0 : 1;
            before = std::move(now);
            // The next step comes 100 ms later; the page draws meanwhile.
            QElapsedTimer pause;
            pause.start();
            while (pause.elapsed() < 100)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        perUpdate.push_back(busy / updates);
        rebuilt.push_back(double(madeAnew) / updates);
        std::printf("run %d: %.3f ms per job update, %.2f piece cards made anew per update (%zu cards alive)\n", run + 1,
                    perUpdate.back(), rebuilt.back(), before.size());
    }
    std::printf("median: %.3f ms per job update (goal <= 4), %.2f cards rebuilt per update (goal 0)\n",
                median(perUpdate), median(rebuilt));
    return 0;
}
