// The bench preview: the clip buttons of a look (by clip name, titled by everyday words, only clips
// with a meaning), its own life per preview, running only while shown, and a new package (or a new
// preview for a new key) letting the old life go.
#include "StudioFixture.h"
#include "life/Life.h"
#include "studio/view/BenchPreview.h"

#include <QPointer>
#include <gtest/gtest.h>

using namespace studiotest;
using TarvelKit::Clip;
using TarvelKit::Look;
using TarvelKit::Term;

namespace {

Clip benchClip(std::optional<Term> meaning)
{
    return Clip(QStringLiteral("clips/sheet.png"), {}, std::nullopt, std::nullopt, 12, Clip::Span::once(QStringLiteral("stand")),
                std::nullopt, std::nullopt, std::move(meaning), false, std::nullopt);
}

} // namespace

TEST(BenchPreviewClips, ByClipNameWithEverydayWords)
{
    using Button = BenchPreview::ClipButton;
    const struct {
        const char* name;
        std::map<QString, Clip> clips;
        std::vector<Button> buttons;
    } cases[] = {
        {"no clips", {}, {}},
        {"no meanings", {{QStringLiteral("hop"), benchClip(std::nullopt)}, {QStringLiteral("nap"), benchClip(std::nullopt)}}, {}},
        {"by clip name, not by title",
         {{QStringLiteral("zz-run"), benchClip(Term(QStringLiteral("tarvel:run")))},
          {QStringLiteral("aa-turn"), benchClip(Term(QStringLiteral("tarvel:turn")))},
          {QStringLiteral("mm-plain"), benchClip(std::nullopt)},
          {QStringLiteral("bb-cushion"), benchClip(Term(QStringLiteral("me:cushion")))}},
         {{QStringLiteral("aa-turn"), QStringLiteral("Turn Around")},
          {QStringLiteral("bb-cushion"), QStringLiteral("cushion")},
          {QStringLiteral("zz-run"), QStringLiteral("Dash")}}},
    };
    for (const auto& c : cases) {
        Look look;
        look.clips = c.clips;
        EXPECT_EQ(BenchPreview::clipButtons(look), c.buttons) << c.name;
    }
}

TEST(BenchPreviewLife, OwnLifeRunningWhileShownAndReleasedWithANewPackage)
{
    StudioRig rig;
    const TarvelKit::ObjectPackage package =
        writePackage(rig.folder.file(QStringLiteral("pieces")), TarvelKit::ObjectID(QStringLiteral("me/miso")), QStringLiteral("Miso"));
    LifeEnvironment services;
    services.mediaTime = [] { return 100.0; };
    services.seed = 7;

    BenchPreview first;
    BenchPreview second;
    first.show(package, &services);
    second.show(package, &services);
    ASSERT_NE(first.life(), nullptr);
    ASSERT_NE(second.life(), nullptr);
    EXPECT_NE(first.life(), second.life());
    EXPECT_FALSE(first.running()) << "made stopped";

    first.setSelectedClip(QStringLiteral("no-such-clip"));
    first.appear();
    EXPECT_TRUE(first.running());
    EXPECT_FALSE(second.running()) << "the other preview is not started with it";
    EXPECT_EQ(first.life()->look(), second.life()->look());
    first.disappear();
    EXPECT_FALSE(first.running());

    // A new package: a new life, the old one gone.
    QPointer<Life> old = first.life();
    first.show(package, &services);
    EXPECT_TRUE(old.isNull());
    ASSERT_NE(first.life(), nullptr);
    first.show(std::nullopt);
    EXPECT_EQ(first.life(), nullptr);
    EXPECT_EQ(first.preview(), nullptr);
}
