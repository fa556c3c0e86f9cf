// An invitation opened by a link and accepted on the Invite page, against the fake backend as
// the app wires it: signed out the code waits and the user is asked to sign in; signed in, a
// refused code and a taken one each get their own note.
#include "CloudAccountRig.h"

#include "services/LinkedInvite.h"
#include "services/TarvelLink.h"

#include <gtest/gtest.h>

TEST(LinkedInviteOutcome, EachAnswerOfTheServiceIsSaid)
{
    struct Case {
        const char* name;
        bool signIn;
        QString code;
        int redeemCalls;
        QString remaining;
        QString said;
        bool problem;
    } cases[] = {
        {"signed out", false, "FRIEND9", 0, "FRIEND9",
         "Sign in first to use the invitation code FRIEND9. TarvelPet keeps it until you do.", true},
        {"refused", true, "NOPE42", 1, "", "That code doesn't work. Check it with your friend.", true},
        {"accepted", true, "FRIEND9", 1, "", "You joined with a friend's invite.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AccountRig r;
        if (c.signIn) {
            ASSERT_TRUE(r.signIn());
        }
        r.rig.cloud.clearLog();
        ASSERT_TRUE(handleTarvelLink("tarvelpet://invite/" + c.code, r.settings, {}, QString()));
        LinkedInvite invite(r.settings);
        int asked = 0;
        CloudAccount& account = *r.account;
        invite.setEnvironment({[&account] { return account.state() == CloudAccount::State::active; },
                         [&account](QString code) { return account.redeemInvite(std::move(code)); },
                         [&asked](std::function<void()>) { ++asked; }});
        QList<Note> said;
        QObject::connect(&invite, &LinkedInvite::said, [&said](const Note& note) { said << note; });
        invite.accept();
        ASSERT_TRUE(spinUntil([&] { return !said.isEmpty() && !invite.redeeming(); }));
        EXPECT_EQ(r.rig.cloud.count(QStringLiteral("rest/v1/rpc/redeem_invite")), c.redeemCalls);
        EXPECT_EQ(invite.code(), c.remaining);
        EXPECT_EQ(said.first().text, c.said);
        EXPECT_EQ(said.first().isProblem, c.problem);
        EXPECT_EQ(asked, c.signIn ? 0 : 1);
        if (QString(c.name) == "accepted") { // the account shows the friend's invitation at once
            EXPECT_TRUE(account.invites() && !account.invites()->canRedeem);
        }
    }
}
