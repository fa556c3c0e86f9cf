// The pet in the making is its maker's, whenever the Studio is made: a creation kept on disk by
// one person is never shown to another, even by a Studio first made after that person left (the
// next run, or the first time the Studio opens); its maker finds it when they come back, and the
// creations parked before it come back to them in their turn.
#include "StudioFixture.h"
#include "base/PersonScope.h"

#include <QFileInfo>
#include <QTest>
#include <gtest/gtest.h>

using namespace studiotest;

namespace {

const QString maker = QStringLiteral("user-a");
const QString other = QStringLiteral("user-b");

// Who is signed in now, as the composer tells the scope (a change from a person closes theirs).
void signedIn(const QString& person)
{
    PersonScope::shared().follow(QString());
    PersonScope::shared().follow(person);
}

} // namespace

// The maker quits signed in with a pet in the making; on the next run nobody, then another person,
// is signed in when the Studio is first made: it holds nothing of the maker's, and the maker, back,
// finds their creation as they left it.
TEST(StudioMaker, ACreationOnDiskWaitsForItsMakerWheneverTheStudioIsMade)
{
    for (const QString& first : {QString(), other}) {
        SCOPED_TRACE(first.isEmpty() ? "nobody signed in at the start" : "another person signed in at the start");
        StudioRig rig;
        signedIn(maker);
        ASSERT_TRUE(rig.makeStudio().setPhoto(rig.photo(), StudioSlot::face));
        rig.studio->setName(QStringLiteral("Mochi"));
        rig.quit();

        signedIn(first);
        Studio& next = rig.makeStudio();
        EXPECT_TRUE(next.photos().empty());
        EXPECT_TRUE(next.name().isEmpty());
        EXPECT_FALSE(QFileInfo::exists(rig.creationFolder())) << "the maker's creation is not the Studio's now";

        signedIn(maker);
        EXPECT_EQ(next.photos().size(), 1u);
        EXPECT_EQ(next.name(), QStringLiteral("Mochi"));
        PersonScope::shared().follow(QString());
    }
}

// Two creations parked for one person: the newer comes back first, and once it is done the older
// one is offered at once, back on the landing page, without a new sign-in; neither reaches anybody
// else.
TEST(StudioMaker, EveryParkedCreationComesBackToItsMakerInItsTurn)
{
    StudioRig rig;
    signedIn(maker);
    Studio& studio = rig.makeStudio();
    ASSERT_TRUE(studio.setPhoto(rig.photo(QStringLiteral("older.jpg")), StudioSlot::face));
    studio.setName(QStringLiteral("Older"));
    // Begun while nobody was signed in: the maker's once they sign in, the older one parked meanwhile.
    PersonScope::shared().follow(QString());
    ASSERT_TRUE(studio.setPhoto(rig.photo(QStringLiteral("newer.jpg")), StudioSlot::face));
    studio.setName(QStringLiteral("Newer"));
    PersonScope::shared().follow(maker);
    EXPECT_EQ(studio.name(), QStringLiteral("Newer"));

    signedIn(other);
    EXPECT_TRUE(studio.name().isEmpty());
    EXPECT_TRUE(studio.photos().empty());

    signedIn(maker);
    EXPECT_EQ(studio.name(), QStringLiteral("Newer"));
    studio.discardCreation();
    ASSERT_TRUE(QTest::qWaitFor([&] { return studio.name() == QStringLiteral("Older"); }, 60000))
        << "the older creation waits for another sign-in";
    EXPECT_EQ(studio.photos().size(), 1u);
    EXPECT_EQ(studio.route(), Studio::Route::home());

    signedIn(other);
    EXPECT_TRUE(studio.photos().empty());
    signedIn(maker);
    EXPECT_EQ(studio.name(), QStringLiteral("Older"));
    EXPECT_EQ(studio.photos().size(), 1u);
    PersonScope::shared().follow(QString());
}
