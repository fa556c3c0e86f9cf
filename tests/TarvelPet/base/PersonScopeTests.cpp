// One scope per person: a person's leaving closes their tokens and runs every member's close, in
// the order they joined and only while the member lives; a sign-in after nobody closes nothing,
// so what was begun signed out goes to whoever signs in.

#include "base/PersonScope.h"

#include <QObject>
#include <gtest/gtest.h>

#include <memory>

TEST(PersonScope, ALeavingClosesItsTokensAndItsMembersOnceInOrder)
{
    PersonScope scope;
    QStringList closed;
    auto market = std::make_unique<QObject>();
    auto studio = std::make_unique<QObject>();
    auto gone = std::make_unique<QObject>();
    scope.join(market.get(), QStringLiteral("market"), [&] {
        closed << QStringLiteral("market:") + scope.leaving();
    }, [] { return QStringLiteral("m"); });
    scope.join(gone.get(), QStringLiteral("gone"), [&] { closed << QStringLiteral("gone"); });
    scope.join(studio.get(), QStringLiteral("studio"), [&] { closed << QStringLiteral("studio:") + scope.leaving(); });
    gone.reset();
    EXPECT_EQ(scope.members(), (QStringList{QStringLiteral("market"), QStringLiteral("studio")}));
    EXPECT_EQ(scope.states(), (QVariantMap{{QStringLiteral("market"), QStringLiteral("m")}}));

    // Begun signed out: the token is the next person's too.
    const PersonScope::Token signedOut = scope.token();
    scope.follow(QStringLiteral("user-a"));
    EXPECT_TRUE(signedOut.open());
    EXPECT_TRUE(closed.isEmpty());

    const PersonScope::Token a = scope.token();
    EXPECT_EQ(a.person(), QStringLiteral("user-a"));
    scope.follow(QStringLiteral("user-a")); // the same person again: nothing closes
    EXPECT_TRUE(a.open());

    // Another account straight away: A's scope closes, B's opens.
    QStringList opened;
    QObject::connect(&scope, &PersonScope::opened, [&](const QString& person) { opened << person; });
    scope.follow(QStringLiteral("user-b"));
    EXPECT_FALSE(a.open());
    EXPECT_FALSE(signedOut.open());
    EXPECT_EQ(closed, (QStringList{QStringLiteral("market:user-a"), QStringLiteral("studio:user-a")}));
    EXPECT_EQ(opened, QStringList{QStringLiteral("user-b")});
    EXPECT_TRUE(scope.leaving().isEmpty());

    const PersonScope::Token b = scope.token();
    EXPECT_TRUE(b.open());
    scope.follow(QString());
    EXPECT_FALSE(b.open());
    EXPECT_EQ(closed.size(), 4);
    EXPECT_TRUE(scope.token().open()); // nobody's scope, for whoever signs in next
    EXPECT_FALSE(PersonScope::Token().open());
}
