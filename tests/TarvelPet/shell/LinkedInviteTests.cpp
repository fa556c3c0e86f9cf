#include "shell/LinkedInvite.h"

#include "QmlHarness.h"
#include "platform/Settings.h"
#include "shell/TarvelLink.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(LinkedInvite, OnlyTheUsersYesHandsTheCodeToTheAccount)
{
    struct Case {
        const char* name;
        bool accept;
        std::optional<QString> pending;
        int refreshes;
    } cases[] = {
        {"accepted", true, QStringLiteral("ABC1"), 1},
        {"declined", false, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        Settings settings(dir.filePath(QStringLiteral("t.conf")));
        ASSERT_TRUE(handleTarvelLink(QStringLiteral("tarvelpet://invite/ab-c1"), settings, {}, QString()));
        LinkedInvite invite(settings);
        EXPECT_EQ(invite.code(), QStringLiteral("ABC1"));
        int refreshes = 0;
        LinkedInvite::refreshAccount() = [&] { ++refreshes; };
        if (c.accept)
            invite.accept();
        else
            invite.decline();
        LinkedInvite::refreshAccount() = nullptr;
        EXPECT_EQ(settings.string(QStringLiteral("pendingInvite")), c.pending);
        EXPECT_EQ(invite.code(), QString());
        EXPECT_EQ(refreshes, c.refreshes);
        // Nothing is left to accept a second time.
        invite.accept();
        EXPECT_EQ(settings.string(QStringLiteral("pendingInvite")), c.pending);
    }
}
