// English counts read right: with the app's plural translator installed, a count of one takes the
// one-form of every counted text, every other count the text as written, and a translation
// installed after it still wins.

#include "settings/SourcePlurals.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

namespace {

// Another language's table for one text, as a loaded translation file would answer.
class OneTextTranslator : public QTranslator {
public:
    QString translate(const char*, const char* source, const char*, int n) const override
    {
        if (QLatin1String(source) != QLatin1String("%n pets"))
            return {};
        return n == 1 ? QStringLiteral("%n Tier") : QStringLiteral("%n Tiere");
    }
    bool isEmpty() const override { return false; }
};

} // namespace

TEST(SourcePlurals, CountsOfOneTakeTheOneForm)
{
    SourcePlurals plurals;
    QCoreApplication::installTranslator(&plurals);
    struct Case {
        const char* context;
        const char* source;
        int n;
        const char* shown;
    } cases[] = {
        {"FriendRow", "%n pets", 1, "1 pet"},
        {"FriendRow", "%n pets", 0, "0 pets"},
        {"FriendRow", "%n pets", 2, "2 pets"},
        {"FriendRow", "%n pets", 21, "21 pets"},
        {"MarketPage", "%n people have it", 1, "1 person has it"},
        {"MarketPage", "%n people have it", 3, "3 people have it"},
        {"Birthdays", "%1's birthday is in %n days", 1, "%1's birthday is in 1 day"},
        {"FriendsPage", "%n days together · %1 to the next heart", 1, "1 day together · %1 to the next heart"},
        {"NoticeRow", "%n kittens were born to %1 and %2. Bring yours home in Friends.", 1,
         "1 kitten was born to %1 and %2. Bring yours home in Friends."},
        {"LitterCard", "%n kittens, born %1", 1, "1 kitten, born %1"},
        {"AuthorStudioModel", "%n comments", 1, "1 comment"},
        // A text that is not counted, or counted without changing, is left as it is.
        {"FriendRow", "Friendship level %1", 1, "Friendship level %1"},
        {"AdoptionHall", "%n adopted so far", 1, "1 adopted so far"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " / " + std::to_string(c.n));
        EXPECT_EQ(QCoreApplication::translate(c.context, c.source, nullptr, c.n), QString::fromUtf8(c.shown));
    }

    // A translation installed afterwards is asked first and keeps its own forms.
    OneTextTranslator german;
    QCoreApplication::installTranslator(&german);
    EXPECT_EQ(QCoreApplication::translate("FriendRow", "%n pets", nullptr, 1), "1 Tier");
    EXPECT_EQ(QCoreApplication::translate("FriendRow", "%n pets", nullptr, 4), "4 Tiere");
    EXPECT_EQ(QCoreApplication::translate("MarketPage", "%n people have it", nullptr, 1), "1 person has it");
    QCoreApplication::removeTranslator(&german);
    QCoreApplication::removeTranslator(&plurals);
    EXPECT_EQ(QCoreApplication::translate("FriendRow", "%n pets", nullptr, 1), "1 pets") << "Qt alone";
}

// Every text the app counts with "%n" has its one-form, so no count of one reads "1 pets".
TEST(SourcePlurals, EveryCountedTextOfTheAppIsKnown)
{
    const QString sources = QStringLiteral(TARVEL_TEST_DATA "/../../TarvelPet");
    const QRegularExpression counted(QStringLiteral(R"re("([^"\n]*%n[^"\n]*)")re"));
    QStringList found;
    QDirIterator files(sources, {QStringLiteral("*.qml"), QStringLiteral("*.cpp")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.fileName().endsWith(QLatin1String("/SourcePlurals.cpp")))
            continue; // the table itself
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        const QString text = QString::fromUtf8(file.readAll());
        for (auto match = counted.globalMatch(text); match.hasNext();) {
            const QString source = match.next().captured(1);
            found.append(source);
            EXPECT_FALSE(SourcePlurals::singular(source).isEmpty())
                << source.toStdString() << " in " << file.fileName().toStdString();
        }
    }
    EXPECT_GT(found.size(), 10) << "the sources were not read";
}
