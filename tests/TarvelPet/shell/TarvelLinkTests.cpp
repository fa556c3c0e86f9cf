/*
 * Checks the app's own links in two steps: parseTarvelLink() takes the text apart, and
 * handleTarvelLink() acts on it. The first test compares the parts alone. The second runs whole
 * links against counting hooks and a fresh settings file, so it sees both the calls a link causes
 * and the values it leaves behind. Links that must do nothing are listed beside those that work.
 */
#include "services/TarvelLink.h"

#include "platform/Settings.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(TarvelLink, SplitsSchemeHostAndPathAsWritten)
{
    struct Case {
        const char* text;
        bool parses;
        const char* scheme;
        // Without "//" there is no host: in "tarvelpet:paid" the word is the first path component
        // and the host is nullopt.
        std::optional<QString> host;
        // A path after a host starts with "/" as a component of its own, then the decoded parts:
        // "/ab%20cd" gives "/" and "ab cd". User, port, query and fragment appear nowhere, so
        // "me@work:80/x" leaves "work" and "/", "x".
        QStringList path;
    } cases[] = {
        {"tarvelpet://paid", true, "tarvelpet", QStringLiteral("paid"), {}},
        {"tarvelpet://PAID", true, "tarvelpet", QStringLiteral("PAID"), {}},
        {"tarvelpet://work/abc/def?x=1#y", true, "tarvelpet", QStringLiteral("work"), {"/", "abc", "def"}},
        {"tarvelpet://work/", true, "tarvelpet", QStringLiteral("work"), {"/"}},
        {"tarvelpet://invite/ab%20cd", true, "tarvelpet", QStringLiteral("invite"), {"/", "ab cd"}},
        {"tarvelpet://me@work:80/x", true, "tarvelpet", QStringLiteral("work"), {"/", "x"}},
        {"tarvelpet:paid", true, "tarvelpet", std::nullopt, {"paid"}},
        {"TarvelPet://paid", true, "TarvelPet", QStringLiteral("paid"), {}},
        {"no scheme here", false, "", std::nullopt, {}},
        {"://paid", false, "", std::nullopt, {}},
        {"/home/me/file.png", false, "", std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<TarvelLink> link = parseTarvelLink(QString::fromUtf8(c.text));
        // Has to stop on a mismatch, because the checks below read through `link`.
        ASSERT_EQ(link.has_value(), c.parses);
        if (!link)
            continue;
        EXPECT_EQ(link->scheme, QString::fromUtf8(c.scheme));
        EXPECT_EQ(link->host, c.host);
        EXPECT_EQ(link->pathComponents, c.path);
    }
}

TEST(TarvelLink, EachHostDoesItsOneThingOrNothing)
{
    struct Case {
        const char* text;
        bool handled;
        // Counted, not flagged, so that a hook called twice fails the case.
        int refreshes;
        int cancels;
        // Only the component after the leading "/" is the id: "work/w-17/extra" shows "w-17" and
        // ignores the rest.
        QString work;
        // nullopt means the link left the setting unwritten.
        std::optional<QString> page;
        // The code is stored in capitals without its dashes: "ab-c1" becomes "ABC1". From "--"
        // nothing remains, so that link is not handled.
        std::optional<QString> linkedInvite;
    } cases[] = {
        {"tarvelpet://paid", true, 1, 0, {}, std::nullopt, std::nullopt},
        {"tarvelpet://paid/anything/at/all", true, 1, 0, {}, std::nullopt, std::nullopt},
        {"tarvelpet://PAID", false, 0, 0, {}, std::nullopt, std::nullopt},
        {"tarvelpet://cancel", true, 0, 1, {}, std::nullopt, std::nullopt},
        {"tarvelpet://work", false, 0, 0, {}, std::nullopt, std::nullopt},
        {"tarvelpet://work/", false, 0, 0, {}, std::nullopt, std::nullopt},
        {"tarvelpet://work/w-17/extra", true, 0, 0, "w-17", QStringLiteral("market"), std::nullopt},
        {"tarvelpet://invite/ab-c1", true, 0, 0, {}, QStringLiteral("invite"), QStringLiteral("ABC1")},
        {"tarvelpet://invite/--", false, 0, 0, {}, std::nullopt, std::nullopt},
        {"tarvelpet://invite", false, 0, 0, {}, std::nullopt, std::nullopt},
        {"tarvelpet://pet/123", false, 0, 0, {}, std::nullopt, std::nullopt},
        {"tarvelpet:paid", false, 0, 0, {}, std::nullopt, std::nullopt},
        {"https://paid", false, 0, 0, {}, std::nullopt, std::nullopt},
        {"TarvelPet://paid", false, 0, 0, {}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A new folder for each link, so a page or invite stored by one case cannot show up in the
        // next.
        QTemporaryDir dir;
        Settings settings(dir.filePath(QStringLiteral("t.conf")));
        int refreshes = 0, cancels = 0;
        QString work;
        TarvelLinkEnvironment hooks;
        hooks.refreshAccount = [&] { ++refreshes; };
        hooks.checkoutCancelled = [&] { ++cancels; };
        hooks.showWork = [&](const QString& id) { work = id; };
        EXPECT_EQ(handleTarvelLink(QString::fromUtf8(c.text), settings, hooks, QStringLiteral("tarvel.example")),
                  c.handled);
        EXPECT_EQ(refreshes, c.refreshes);
        EXPECT_EQ(cancels, c.cancels);
        EXPECT_EQ(work, c.work);
        EXPECT_EQ(settings.string(QStringLiteral("page")), c.page);
        EXPECT_EQ(settings.string(linkedInviteKey), c.linkedInvite);
        // A link never redeems an invitation by itself.
        EXPECT_FALSE(settings.contains(QStringLiteral("pendingInvite")));
    }
}
