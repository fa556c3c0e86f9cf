/*
 * Checks both ends of a handover file: reading one adds its values to a keychain without replacing
 * what is there, and writing leaves no file at the default path. The reading cases share one loop,
 * which seeds a fresh fake keychain, reads the file and compares the whole keychain afterwards.
 */
#include "ScopedEnv.h"
#include "TempFolder.h"
#include "platform/FakeKeychain.h"
#include "platform/KeychainStore.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

struct HandoverCase {
    const char* name;
    QByteArray file = {}; // empty: no file
    // Both maps go from account to value.
    QMap<QString, QString> before = {};
    QMap<QString, QString> after = {};
};

} // namespace

TEST(KeychainHandover, ReadingConsumesTheFile)
{
    // With a foreign team, "cloud.session" stays "mine" though the file says "theirs", while the
    // absent "tool.authoring.openai" gains "k".
    const QMap<QString, QString> existing{{"cloud.session", "mine"}};
    const HandoverCase cases[] = {
        {.name = "no file", .before = existing, .after = existing},
        {.name = "same team (none): nothing copied",
         .file = R"({"team":"","values":{"cloud.session":"theirs","tool.x":"k"}})", .before = existing, .after = existing},
        {.name = "other team fills only missing accounts",
         .file = R"({"team":"ABCDE12345","values":{"cloud.session":"theirs","tool.authoring.openai":"k"}})",
         .before = existing, .after = {{"cloud.session", "mine"}, {"tool.authoring.openai", "k"}}},
        {.name = "not JSON", .file = "{oops", .before = existing, .after = existing},
        {.name = "wrong shape", .file = R"({"team":"T","values":{"a":1}})", .before = {}, .after = {}},
        {.name = "no team", .file = R"({"values":{"a":"b"}})", .before = {}, .after = {}},
    };
    for (const HandoverCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const QString path = folder.file(".keychain-handover.json");
        if (!c.file.isEmpty())
            folder.write(".keychain-handover.json", c.file);
        FakeKeychain keychain;
        // set() takes the value first and the account second, the reverse of the map's order.
        for (auto it = c.before.begin(); it != c.before.end(); ++it)
            keychain.set(it.value(), it.key());
        KeychainHandover::read(keychain, path);
        EXPECT_EQ(keychain.items(), c.after);
        // Rejected content must go too: "{oops" changes no account, yet its file is removed.
        EXPECT_FALSE(QFile::exists(path));
    }
}

TEST(KeychainHandover, WritingLeavesNoClearTextCopy)
{
    TempFolder folder;
    // Set before write() and defaultPath() run, so that the path resolves inside the temporary
    // folder.
    const ScopedEnv data("TARVEL_DATA_DIR", folder.path().toUtf8());
    FakeKeychain keychain;
    keychain.set("secret", "cloud.session");
    KeychainHandover::write();
    EXPECT_EQ(KeychainHandover::defaultPath(), folder.file(".keychain-handover.json"));
    EXPECT_FALSE(QFile::exists(KeychainHandover::defaultPath()));
}
