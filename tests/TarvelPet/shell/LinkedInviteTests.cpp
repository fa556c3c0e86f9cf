#include "services/LinkedInvite.h"

#include "platform/Settings.h"
#include "services/TarvelLink.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct InviteRig {
    QTemporaryDir dir;
    Settings settings{dir.filePath(QStringLiteral("t.conf"))};
    LinkedInvite invite{settings};
    QList<Note> said;
    QStringList redeemed;
    int signInAsked = 0;
    std::function<void()> afterSignIn;

    InviteRig()
    {
        // The link's "ab-c1" is kept as "ABC1", without the hyphen and in capitals. The invite was
        // built before the link was handled, so code() has to see a code stored later.
        EXPECT_TRUE(handleTarvelLink(QStringLiteral("tarvelpet://invite/ab-c1"), settings, {}, QString()));
        QObject::connect(&invite, &LinkedInvite::said, [this](const Note& note) { said << note; });
    }
};

} // namespace

TEST(LinkedInvite, OnlyTheUsersYesSpendsTheCodeAndEveryAnswerIsSaid)
{
    struct Case {
        const char* name;
        bool signedIn;
        // A text means the code was refused, and it is said to the user word for word;
        // std::nullopt means it was taken.
        std::optional<QString> failure; // the service's answer
        QStringList redeemed;
        QString remaining; // the code still waiting afterwards
        Note said;
        int signInAsked;
    } cases[] = {
        {"signed out", false, std::nullopt, {}, "ABC1",
         {"Sign in first to use the invitation code ABC1. TarvelPet keeps it until you do.", true}, 1},
        {"refused", true, QStringLiteral("That code doesn't work. Check it with your friend."), {"ABC1"}, "",
         {"That code doesn't work. Check it with your friend.", true}, 0},
        {"taken", true, std::nullopt, {"ABC1"}, "", {"You joined with a friend's invite.", false}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InviteRig rig;
        EXPECT_EQ(rig.invite.code(), QStringLiteral("ABC1"));
        // The code is passed by value so that the coroutine holds its own copy; the captured
        // references stay valid because the case and the rig outlive the call.
        rig.invite.setEnvironment({[&] { return c.signedIn; },
                             [&](QString code) -> QCoro::Task<std::optional<QString>> {
                                 rig.redeemed << code;
                                 co_return c.failure;
                             },
                             [&](std::function<void()> then) {
                                 ++rig.signInAsked;
                                 rig.afterSignIn = std::move(then);
                             }});
        rig.invite.accept();
        // Lets work waiting in the event loop finish before the results are checked.
        QCoreApplication::processEvents();
        EXPECT_EQ(rig.redeemed, c.redeemed);
        // A refused code is forgotten just like a taken one; only the signed-out case still has
        // ABC1.
        EXPECT_EQ(rig.invite.code(), c.remaining);
        ASSERT_EQ(rig.said.size(), 1);
        EXPECT_EQ(rig.said.first().text, c.said.text);
        EXPECT_EQ(rig.said.first().isProblem, c.said.isProblem);
        EXPECT_EQ(rig.signInAsked, c.signInAsked);
        EXPECT_FALSE(rig.invite.redeeming());
        // The link's code never went to the account's own pending invitation.
        EXPECT_FALSE(rig.settings.contains(QStringLiteral("pendingInvite")));
    }
}

TEST(LinkedInvite, SigningInAfterTheAskRedeemsTheKeptCode)
{
    InviteRig rig;
    bool signedIn = false;
    rig.invite.setEnvironment({[&] { return signedIn; },
                         [&](QString code) -> QCoro::Task<std::optional<QString>> {
                             rig.redeemed << code;
                             co_return std::nullopt;
                         },
                         [&](std::function<void()> then) { rig.afterSignIn = std::move(then); }});
    rig.invite.accept();
    // Calling an empty std::function would throw, so the case stops here if no callback was handed
    // over.
    ASSERT_TRUE(rig.afterSignIn);
    // The hook reads this variable by reference, so it must turn true before the callback runs.
    signedIn = true;
    rig.afterSignIn();
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.redeemed, QStringList{"ABC1"});
    EXPECT_EQ(rig.invite.code(), QString());
    // The first note asked for the sign-in, the second tells of the joining.
    ASSERT_EQ(rig.said.size(), 2);
    EXPECT_EQ(rig.said.last().text, QStringLiteral("You joined with a friend's invite."));
}

TEST(LinkedInvite, DecliningForgetsAndWithoutTheServiceTheCodeStays)
{
    {
        InviteRig rig;
        rig.invite.decline();
        EXPECT_EQ(rig.invite.code(), QString());
        rig.invite.accept(); // nothing is left to accept
        // Neither declining nor accepting without a code says anything.
        EXPECT_TRUE(rig.said.isEmpty());
    }
    {
        InviteRig rig; // no hooks: a build without the account service
        rig.invite.accept();
        // Without a service to ask, the code is not used up, and the user gets one note marked as
        // a problem.
        EXPECT_EQ(rig.invite.code(), QStringLiteral("ABC1"));
        ASSERT_EQ(rig.said.size(), 1);
        EXPECT_TRUE(rig.said.first().isProblem);
    }
}
