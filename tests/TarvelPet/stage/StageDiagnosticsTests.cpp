// The stage log: record format, rotation, permissions and write failures.
#include "TempFolder.h"
#include "stage/StageDiagnostics.h"

#include "Error.h"
#include "Files.h"
#include "JSONValue.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <QFile>
#include <QRegularExpression>

#include <QLoggingCategory>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Gives the permission bits together with the set-id and sticky bits, without the file type. If
// stat() fails, the zeroed struct gives mode 0, so the caller's comparison fails too instead of
// reading leftover memory.
mode_t modeOf(const QString& path)
{
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_mode & 07777;
}

// A file that can't be opened gives an empty list. The last newline is taken off before the split,
// so "a\nb\n" gives two lines and not a third, empty one; a file that ends without a newline fails
// the test, since a record was then cut short.
QList<QByteArray> linesOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray all = file.readAll();
    EXPECT_TRUE(all.endsWith('\n'));
    all.chop(1);
    return all.split('\n');
}

// Captures what the stage logs to its logging category.
struct StageLogCapture {
    // Static because Qt takes a plain function as message handler, which can't carry an object.
    // Two captures at once would share these lists.
    static inline QStringList infos, errors;
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        // Messages of other categories are dropped here, not passed on to the previous handler,
        // for as long as the capture lives.
        if (QByteArrayView(context.category) != "com.mivato.tarvel.stage")
            return;
        (type == QtCriticalMsg ? errors : infos).append(message);
    }
    QtMessageHandler previous;
    StageLogCapture()
    {
        // The lists outlive each capture, so they are emptied before the handler can add to them.
        infos.clear();
        errors.clear();
        // Records reach the console only when the category's info level is switched on.
        QLoggingCategory::setFilterRules(QStringLiteral("com.mivato.tarvel.stage.info=true"));
        previous = qInstallMessageHandler(&handler);
    }
    ~StageLogCapture()
    {
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QString());
    }
};

TEST(StageDiagnostics, FirstRecordsMakeTheFolderAndFileOwnerOnly)
{
    TempFolder temp;
    // Neither level of this path has been made by the test, so the log has to create the parent as
    // well.
    const QString directory = temp.file(QStringLiteral("state/Tarvel"));
    const mode_t mask = ::umask(0); // the modes must not depend on the umask
    {
        StageDiagnostics log(directory);
        log.record(QStringLiteral("stage_start"));
        log.record(QStringLiteral("dock_refresh"), {{QStringLiteral("reason"), QStringLiteral("a/b")},
                                                    {QStringLiteral("alpha"), QStringLiteral("1")}});
        // Records are certain to be in the file only after flush(). The mask is process-wide and
        // is put back after this call and not before, since the folder and file may not be made
        // until then.
        log.flush();
        ::umask(mask);

        EXPECT_EQ(modeOf(directory), 0700u);
        EXPECT_EQ(modeOf(directory + "/stage.jsonl"), 0600u);
        // One line for each record. The fields are written in the order of their names, alpha
        // before reason although reason was given first, and a slash is written as \/.
        const auto lines = linesOf(directory + "/stage.jsonl");
        ASSERT_EQ(lines.size(), 2);
        EXPECT_TRUE(lines[0].startsWith(R"({"event":"stage_start","fields":{},"pid":)")) << lines[0].toStdString();
        EXPECT_TRUE(lines[1].startsWith(R"({"event":"dock_refresh","fields":{"alpha":"1","reason":"a\/b"},"pid":)"))
            << lines[1].toStdString();
        // Starts at 0, so the first record is checked for a negative uptime and the second for
        // running backwards.
        double lastUptime = 0;
        for (const auto& line : lines) {
            const auto value = TarvelKit::JSONValue::parse(line);
            ASSERT_TRUE(value.object());
            // The seven are event, fields, pid, schema, session, time and uptime; a new key has to
            // be counted here.
            EXPECT_EQ(value.object()->size(), 7u);
            EXPECT_EQ(value.member(QStringLiteral("schema"))->number(), 1.0);
            EXPECT_EQ(value.member(QStringLiteral("pid"))->number(), double(QCoreApplication::applicationPid()));
            EXPECT_EQ(value.member(QStringLiteral("session"))->string(), log.session());
            EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$)"))
                            .match(*value.member(QStringLiteral("time"))->string())
                            .hasMatch());
            const double uptime = *value.member(QStringLiteral("uptime"))->number();
            EXPECT_GE(uptime, lastUptime);
            lastUptime = uptime;
        }
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
                        .match(log.session())
                        .hasMatch());
    }
}

TEST(StageDiagnostics, RotatesOnlyWhenTheLineWouldPassOneMebibyte)
{
    struct Case {
        qint64 existing;
        qint64 line;
        bool rotates;
    };
    // The rule is existing + line > 1,048,576, and only for a file that already holds something.
    // 1,048,500 + 77 is one byte over and rotates, as is 1 + 1,048,576; two mebibytes into an
    // empty file stay there.
    const Case cases[] = {
        {1'048'500, 76, false}, // exactly 1,048,576 afterwards
        {1'048'500, 77, true},
        {0, 2 * 1'048'576, false}, // an empty file never rotates
        {1, 1'048'576, true},
    };
    for (const auto& c : cases) {
        TempFolder temp;
        const QString current = temp.file(QStringLiteral("stage.jsonl"));
        temp.write(QStringLiteral("stage.jsonl"), QByteArray(c.existing, 'x'));
        // The newline is part of the line's length, hence one 'y' fewer than c.line.
        const QByteArray line = QByteArray(c.line - 1, 'y') + '\n';
        StageDiagnostics::append(temp.path(), line);
        if (c.rotates) {
            // The old file moves aside whole and the line starts the new one, so no record is
            // split between two files.
            EXPECT_EQ(QFileInfo(temp.file(QStringLiteral("stage.1.jsonl"))).size(), c.existing);
            EXPECT_EQ(QFileInfo(current).size(), c.line);
            // The file made by a rotation has to get its owner-only mode again; it does not come
            // with the name.
            EXPECT_EQ(modeOf(current), 0600u);
        } else {
            EXPECT_FALSE(QFileInfo::exists(temp.file(QStringLiteral("stage.1.jsonl"))));
            EXPECT_EQ(QFileInfo(current).size(), c.existing + c.line);
        }
    }
}

TEST(StageDiagnostics, KeepsAtMostThreeFiles)
{
    TempFolder temp;
    // 700,001 bytes with the newline: one line fits into the limit, but two make 1,400,002, so
    // each append after the first has to rotate.
    const QByteArray big = QByteArray(700'000, 'z') + '\n';
    auto head = [&](const QString& name) { return TarvelKit::readFile(temp.file(name)).left(1); };
    // The first byte marks which append a file came from. After c the files hold c, b and a; the
    // append of d moves c and b one place on and drops a.
    for (char mark : {'a', 'b', 'c', 'd'}) {
        QByteArray line = big;
        line[0] = mark;
        StageDiagnostics::append(temp.path(), line);
    }
    // Each append but the first rotated: d is current, c previous, b oldest, a deleted.
    EXPECT_EQ(head(QStringLiteral("stage.jsonl")), "d");
    EXPECT_EQ(head(QStringLiteral("stage.1.jsonl")), "c");
    EXPECT_EQ(head(QStringLiteral("stage.2.jsonl")), "b");
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::Files).size(), 3);
}

TEST(StageDiagnostics, AFileFailureIsToldOnceAndLaterRecordsTryAgain)
{
    TempFolder temp;
    const QString directory = temp.file(QStringLiteral("Tarvel"));
    // With a plain file in the folder's place, making the folder fails for any user, even one whom
    // permission bits would not stop.
    temp.write(QStringLiteral("Tarvel"), "a file where the folder belongs");
    // Installed before the log is made, so that nothing the log says is missed.
    StageLogCapture capture;
    StageDiagnostics log(directory);
    for (int i = 0; i < 3; ++i)
        log.record(QStringLiteral("stage_health"), {{QStringLiteral("n"), QString::number(i)}});
    // The capture's lists are read only after the flush, when the three records have been dealt
    // with.
    log.flush();
    EXPECT_EQ(StageLogCapture::infos.size(), 3); // every record still reaches the log
    ASSERT_EQ(StageLogCapture::errors.size(), 1);
    EXPECT_TRUE(StageLogCapture::errors[0].startsWith(QStringLiteral("Stage diagnostic file unavailable: ")));

    // With the obstacle gone, the same log object makes the folder and writes again. The three
    // records that failed are not written afterwards: the file holds just the new one.
    QFile::remove(directory);
    log.record(QStringLiteral("stage_recovered"));
    log.flush();
    const auto lines = linesOf(directory + "/stage.jsonl");
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(R"({"event":"stage_recovered")"));
    EXPECT_EQ(StageLogCapture::errors.size(), 1);
}

TEST(StageDiagnostics, RecordsLandInPostingOrderByFlush)
{
    TempFolder temp;
    StageDiagnostics log(temp.path());
    for (int i = 0; i < 200; ++i)
        log.record(QStringLiteral("tick"), {{QStringLiteral("n"), QString::number(i)}});
    // One flush covers all the records posted before it, so the 200 lines can be counted right
    // away.
    log.flush();
    const auto lines = linesOf(temp.file(QStringLiteral("stage.jsonl")));
    ASSERT_EQ(lines.size(), 200);
    // The pattern includes the closing quote, so record 1 is not matched by the text of record 10
    // or 100.
    for (int i = 0; i < 200; ++i)
        EXPECT_TRUE(lines[i].contains(QStringLiteral(R"("n":"%1")").arg(i).toUtf8())) << i;
}

TEST(StageDiagnostics, ValueTexts)
{
    // Rectangles are written as origin and size, with whole numbers left bare: 1920 here, where
    // numberText() would give "1920.0".
    EXPECT_EQ(StageDiagnostics::rectText(QRectF(0, 0, 1920, 1080)), "{{0, 0}, {1920, 1080}}");
    EXPECT_EQ(StageDiagnostics::rectText(QRectF(460, 5.5, 1000, 64)), "{{460, 5.5}, {1000, 64}}");
    // Decimals: the shortest text that reads back exactly; whole numbers keep ".0".
    const std::pair<double, const char*> numbers[] = {
        {-0.25, "-0.25"}, {1, "1.0"}, {0, "0.0"}, {-0.0, "-0.0"}, {1016, "1016.0"}, {-42, "-42.0"},
        {0.1, "0.1"}, {0.52 - 0.5, "0.020000000000000018"}, {2.5, "2.5"}, {1e16, "1e+16"}, {5e-05, "5e-05"},
    };
    // The value is told on failure because several rows differ only in details such as the sign of
    // -0.0 or the last digits of 0.52 - 0.5, which has to read back as that very double and not as
    // 0.02.
    for (const auto& [value, text] : numbers)
        EXPECT_EQ(StageDiagnostics::numberText(value), QString::fromLatin1(text)) << value;
}

} // namespace
