// What an inspection page may tell its inspector, and where it may go: only its own service's
// main frame, with a report for this inspection that is a JSON array of objects.

#include "toollab/ToolScreenInspector.h"

#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

// Builds the message shape the table starts from: a type, an id and a report, each of them text.
// The report is a string that holds JSON, not a nested array, so a row can also carry broken JSON
// such as "[{". The id defaults to the i-1 that the loop passes as the expected inspection.
QJsonObject inspectionBody(const QString& report, const QString& id = QStringLiteral("i-1"))
{
    return {{QStringLiteral("type"), QStringLiteral("inspection")}, {QStringLiteral("id"), id},
            {QStringLiteral("report"), report}};
}

TEST(ToolScreenInspectorRules, ReportMessageTable)
{
    const QUrl page(QStringLiteral("http://127.0.0.1:4711/?token=t&inspection=i-1"));
    const QUrl origin(QStringLiteral("http://127.0.0.1:4711/?token=t&inspection=i-1"));
    // Each of these bodies starts from an accepted one and breaks a single thing, so a refusal can
    // be put down to that change. This one keeps the three text fields intact and only adds a
    // number beside them.
    QJsonObject withNumber = inspectionBody(QStringLiteral("[]"));
    withNumber.insert(QStringLiteral("extra"), 3);
    QJsonObject wrongType = inspectionBody(QStringLiteral("[]"));
    wrongType.insert(QStringLiteral("type"), QStringLiteral("job"));
    QJsonObject noReport = inspectionBody(QStringLiteral("[]"));
    noReport.remove(QStringLiteral("report"));
    struct Row {
        const char* what;
        QUrl page;
        QUrl origin;
        bool mainFrame;
        QJsonValue body;
        int reports; // -1: refused
    };
    // In the last two rows page and origin are the same address, so their refusal comes from the
    // missing port or host and not from a mismatch between the two.
    const Row rows[] = {
        {"an empty report", page, origin, true, inspectionBody(QStringLiteral("[]")), 0},
        {"two objects", page, origin, true, inspectionBody(QStringLiteral(R"([{"a":1},{}])")), 2},
        {"an object, not an array", page, origin, true, inspectionBody(QStringLiteral(R"({"a":1})")), -1},
        {"an array holding a number", page, origin, true, inspectionBody(QStringLiteral(R"([{},1])")), -1},
        {"not JSON", page, origin, true, inspectionBody(QStringLiteral("[{")), -1},
        {"another inspection", page, origin, true, inspectionBody(QStringLiteral("[]"), QStringLiteral("i-2")), -1},
        {"another type", page, origin, true, wrongType, -1},
        {"no report", page, origin, true, noReport, -1},
        {"a value that is not text", page, origin, true, withNumber, -1},
        {"a body that is not an object", page, origin, true, QJsonValue(QStringLiteral("[]")), -1},
        {"an inner frame", page, origin, false, inspectionBody(QStringLiteral("[]")), -1},
        {"another port", page, QUrl(QStringLiteral("http://127.0.0.1:4712/")), true, inspectionBody(QStringLiteral("[]")), -1},
        {"localhost", page, QUrl(QStringLiteral("http://localhost:4711/")), true, inspectionBody(QStringLiteral("[]")), -1},
        {"no origin", page, QUrl(), true, inspectionBody(QStringLiteral("[]")), -1},
        {"a page without a port takes nothing", QUrl(QStringLiteral("http://127.0.0.1/")),
         QUrl(QStringLiteral("http://127.0.0.1/")), true, inspectionBody(QStringLiteral("[]")), -1},
        {"a page without a host takes nothing", QUrl(QStringLiteral("file:///tmp/x.html")),
         QUrl(QStringLiteral("file:///tmp/x.html")), true, inspectionBody(QStringLiteral("[]")), -1},
    };
    for (const Row& row : rows) {
        const auto accepted
            = ToolScreenInspector::acceptedReport(row.page, QStringLiteral("i-1"), row.origin, row.mainFrame, row.body);
        // Mapping a refusal to -1 keeps it apart from an accepted report with no entries: "[]"
        // gives 0, "[{" gives -1, and two objects give 2.
        EXPECT_EQ(accepted ? int(accepted->size()) : -1, row.reports) << row.what;
    }
}

TEST(ToolScreenInspectorRules, NavigationTable)
{
    const QUrl page(QStringLiteral("http://127.0.0.1:4711/?inspection=i-1"));
    // Each row holds the target, whether the main frame navigates, and the expected answer. The
    // https address appears twice with only the frame flag changed, which shows that the host and
    // port rule binds the main frame alone.
    const std::tuple<const char*, bool, bool> rows[] = {
        {"http://127.0.0.1:4711/other", true, true},
        {"http://127.0.0.1:4712/", true, false},
        {"http://localhost:4711/", true, false},
        {"https://example.org/", true, false},
        {"https://example.org/", false, true}, // the tool's own frame is the service's business
    };
    for (const auto& [target, mainFrame, allowed] : rows)
        EXPECT_EQ(ToolScreenInspector::allowsNavigation(page, QUrl(QString::fromLatin1(target)), mainFrame), allowed)
            << target;
    // Two absent ports count as equal, an absent and a given one do not.
    EXPECT_TRUE(ToolScreenInspector::allowsNavigation(QUrl("http://127.0.0.1/"), QUrl("http://127.0.0.1/x"), true));
    // QUrl reports -1 for an absent port and keeps a written one, so even http's default port,
    // once spelled out, counts as a different port.
    EXPECT_FALSE(ToolScreenInspector::allowsNavigation(QUrl("http://127.0.0.1/"), QUrl("http://127.0.0.1:80/x"), true));
}

} // namespace
