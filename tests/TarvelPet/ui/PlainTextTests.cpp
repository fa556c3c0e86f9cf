// Text from outside (names, titles, comments, descriptions) is drawn as plain text everywhere: a
// name that looks like markup must never turn bold, grow links or make the app fetch pictures.
// The first half reads every QML file of the module and holds each text item to the rule; the
// second shows the rule at work on the design system's own text pieces, and that nothing a QML
// item is told to load by address reaches the network.
#include "QmlHarness.h"
#include "ui/EngineNetwork.h"
#include "ui/QmlEngineSetup.h"

#include <QDirIterator>
#include <QFile>
#include <QQuickItem>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// ---- a small reader of QML object declarations ------------------------------------------------

struct Binding {
    QString name;
    QString value; // the expression as written, comments removed; "object:<Type>" for an object
};

struct Declaration {
    QString type; // as written: "Text", "T.Label", "MenuItem"
    int line = 0;
    QList<Binding> bindings; // this object's own bindings, not its children's

    std::optional<QString> binding(const QString& name) const
    {
        for (const Binding& b : bindings)
            if (b.name == name)
                return b.value;
        return std::nullopt;
    }
};

// The source without its comments; strings and line breaks kept.
QString withoutComments(const QString& source)
{
    QString out;
    out.reserve(source.size());
    for (qsizetype i = 0; i < source.size(); ++i) {
        const QChar c = source[i];
        if (c == u'"' || c == u'\'' || c == u'`') {
            const qsizetype start = i;
            for (++i; i < source.size() && source[i] != c; ++i)
                if (source[i] == u'\\')
                    ++i;
            out += source.mid(start, i - start + 1);
        } else if (c == u'/' && i + 1 < source.size() && source[i + 1] == u'/') {
            while (i < source.size() && source[i] != u'\n')
                ++i;
            out += u'\n';
        } else if (c == u'/' && i + 1 < source.size() && source[i + 1] == u'*') {
            const qsizetype end = source.indexOf(QStringLiteral("*/"), i + 2);
            const qsizetype stop = end < 0 ? source.size() : end + 2;
            out += QString(source.mid(i, stop - i).count(u'\n'), u'\n');
            i = stop - 1;
        } else {
            out += c;
        }
    }
    return out;
}

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'.';
}

// Every object declaration of a QML file with its own bindings. Good enough for the module's own
// files: an upper-case name right before "{" opens an object, any other "{" a block of script.
QList<Declaration> declarations(const QString& rawSource)
{
    const QString source = withoutComments(rawSource);
    QList<Declaration> done;
    struct Frame {
        bool object = false;
        Declaration declaration;
    };
    QList<Frame> stack;
    int line = 1;
    auto skipString = [&](qsizetype& i) {
        const QChar quote = source[i];
        for (++i; i < source.size() && source[i] != quote; ++i) {
            if (source[i] == u'\\')
                ++i;
            else if (source[i] == u'\n')
                ++line;
        }
    };
    for (qsizetype i = 0; i < source.size(); ++i) {
        const QChar c = source[i];
        if (c == u'\n') {
            ++line;
        } else if (c == u'"' || c == u'\'' || c == u'`') {
            skipString(i);
        } else if (c == u'{') {
            qsizetype end = i - 1;
            while (end >= 0 && source[end].isSpace())
                --end;
            qsizetype start = end;
            while (start >= 0 && isNameChar(source[start]))
                --start;
            const QString name = source.mid(start + 1, end - start);
            const QString last = name.section(u'.', -1);
            Frame frame;
            frame.object = !last.isEmpty() && last[0].isUpper();
            frame.declaration.type = name;
            frame.declaration.line = line;
            stack.append(frame);
        } else if (c == u'}') {
            if (!stack.isEmpty()) {
                Frame frame = stack.takeLast();
                if (frame.object)
                    done.append(frame.declaration);
            }
        } else if (isNameChar(c) && !stack.isEmpty() && stack.last().object
                   && (i == 0 || !isNameChar(source[i - 1]))) {
            // A binding "name: value" at the top level of an object.
            qsizetype j = i;
            while (j < source.size() && isNameChar(source[j]))
                ++j;
            const QString name = source.mid(i, j - i);
            qsizetype k = j;
            while (k < source.size() && (source[k] == u' ' || source[k] == u'\t'))
                ++k;
            if (k >= source.size() || source[k] != u':' || name.isEmpty() || name[0].isDigit()) {
                i = j - 1;
                continue;
            }
            ++k;
            while (k < source.size() && (source[k] == u' ' || source[k] == u'\t'))
                ++k;
            // An object as the value: its declaration is read as any other.
            static const QRegularExpression objectValue(QStringLiteral("^([A-Za-z_][\\w.]*)\\s*\\{"));
            const auto object = objectValue.match(source.mid(k, 200));
            if (object.hasMatch() && object.captured(1).section(u'.', -1)[0].isUpper()) {
                stack.last().declaration.bindings.append({name, QStringLiteral("object:") + object.captured(1)});
                i = k - 1;
                continue;
            }
            // An expression: up to the end of its line or a ";" outside brackets.
            int depth = 0;
            qsizetype e = k;
            for (; e < source.size(); ++e) {
                const QChar d = source[e];
                if (d == u'"' || d == u'\'' || d == u'`') {
                    skipString(e);
                } else if (d == u'(' || d == u'[' || d == u'{') {
                    ++depth;
                } else if (d == u')' || d == u']' || d == u'}') {
                    if (depth == 0)
                        break;
                    --depth;
                } else if (d == u'\n') {
                    if (depth == 0)
                        break;
                    ++line;
                } else if (d == u';' && depth == 0) {
                    break;
                }
            }
            stack.last().declaration.bindings.append({name, source.mid(k, e - k).trimmed()});
            i = e - 1;
        }
    }
    return done;
}

// Whether an expression can only give the app's own words: a translated literal, a string literal,
// or a choice between them.
bool isOwnText(QString value)
{
    static const QRegularExpression literal(
        QStringLiteral(R"re(qsTr\(\s*"(?:[^"\\]|\\.)*"\s*\)|"(?:[^"\\]|\\.)*"|'(?:[^'\\]|\\.)*')re"));
    value.replace(literal, QStringLiteral("\x01"));
    value = value.trimmed();
    while (value.startsWith(u'(') && value.endsWith(u')'))
        value = value.mid(1, value.size() - 2).trimmed();
    if (value == u"\x01")
        return true;
    // condition ? own : own-or-more-choices
    const qsizetype question = value.indexOf(u'?');
    if (question < 0)
        return false;
    const QString branches = value.mid(question + 1).trimmed();
    if (!branches.startsWith(u'\x01'))
        return false;
    const QString rest = branches.mid(1).trimmed();
    return rest.startsWith(u':') && isOwnText(rest.mid(1));
}

bool isPlainFormat(const QString& value)
{
    return value.endsWith(QStringLiteral(".PlainText"));
}

// What breaks the rule in one file, one sentence a finding.
QStringList findings(const QString& file, const QString& source)
{
    static const QStringList textTypes{QStringLiteral("Text"), QStringLiteral("Label"), QStringLiteral("TextEdit"),
                                       QStringLiteral("TextArea")};
    // Controls whose style draws `text` (or a Dialog's `title`) with a label that guesses the format.
    static const QStringList styledLabels{
        QStringLiteral("MenuItem"),    QStringLiteral("Button"),         QStringLiteral("CheckBox"),
        QStringLiteral("RadioButton"), QStringLiteral("ToolButton"),     QStringLiteral("TabButton"),
        QStringLiteral("Switch"),      QStringLiteral("ItemDelegate"),   QStringLiteral("CheckDelegate"),
        QStringLiteral("RoundButton"), QStringLiteral("SwitchDelegate"), QStringLiteral("RadioDelegate"),
        QStringLiteral("DelayButton"), QStringLiteral("MenuBarItem")};
    QStringList out;
    for (const Declaration& d : declarations(source)) {
        const QString where = QStringLiteral("%1:%2 %3").arg(file).arg(d.line).arg(d.type);
        const QString type = d.type.section(u'.', -1);
        if (textTypes.contains(type)) {
            const auto format = d.binding(QStringLiteral("textFormat"));
            const auto text = d.binding(QStringLiteral("text"));
            if (!format)
                out << where + QStringLiteral(" leaves its text format to a guess");
            else if (!isPlainFormat(*format) && !(text && isOwnText(*text)))
                out << where + QStringLiteral(" draws text that is not the app's own as ") + *format;
        }
        if (const auto tip = d.binding(QStringLiteral("ToolTip.text")); tip && !isOwnText(*tip))
            out << where + QStringLiteral(" shows \"") + *tip + QStringLiteral("\" in the shared tooltip (use DSToolTip)");
        if (styledLabels.contains(type) && !d.binding(QStringLiteral("contentItem"))) {
            if (const auto text = d.binding(QStringLiteral("text")); text && !isOwnText(*text))
                out << where + QStringLiteral(" lets its style draw \"") + *text + QStringLiteral("\"");
        }
        // The stock fields draw their placeholder with a label of the style that guesses its format;
        // the design system's field (DSFormField) draws it plain.
        if ((type == u"TextField" || type == u"TextArea") && !d.type.startsWith(QStringLiteral("T."))) {
            if (const auto prompt = d.binding(QStringLiteral("placeholderText")); prompt && !isOwnText(*prompt))
                out << where + QStringLiteral(" lets its style draw the placeholder \"") + *prompt + QStringLiteral("\"");
        }
        if ((type == u"Dialog" || type == u"Menu" || type == u"GroupBox" || type == u"Page")
            && !d.binding(QStringLiteral("header"))) {
            if (const auto title = d.binding(QStringLiteral("title")); title && !isOwnText(*title))
                out << where + QStringLiteral(" lets its style draw the title \"") + *title + QStringLiteral("\"");
        }
    }
    return out;
}

QString moduleSource(const QString& name)
{
    QFile file(moduleFilePath(name));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

// The reader and the rule on small pieces: each case must be judged as its name says, so the scan
// of the module below cannot pass by reading nothing.
TEST(PlainText, TheRuleTellsOwnTextFromOutsideText)
{
    struct Case {
        const char* name;
        const char* qml;
        int findings;
    };
    const Case cases[] = {
        {.name = "a text with no format", .qml = "Item {\n Text {\n  text: model.name\n }\n}", .findings = 1},
        {.name = "a plain text", .qml = "Item {\n Text {\n  textFormat: Text.PlainText\n  text: model.name\n }\n}",
         .findings = 0},
        {.name = "a one-line plain label",
         .qml = "Item { Label { textFormat: Text.PlainText; text: modelData.name; font: DS.font.body } }", .findings = 0},
        {.name = "a one-line label with no format", .qml = "Item { Label { text: modelData.name; color: \"red\" } }",
         .findings = 1},
        {.name = "rich text of outside words",
         .qml = "Item {\n Text {\n  textFormat: Text.RichText\n  text: qsTr(\"By %1\").arg(author)\n }\n}", .findings = 1},
        {.name = "styled text of the app's own words",
         .qml = "Item {\n Text {\n  textFormat: Text.StyledText\n  text: qsTr(\"<b>Hello</b>\")\n }\n}", .findings = 0},
        {.name = "a format in a comment does not count",
         .qml = "Item {\n Text {\n  // textFormat: Text.PlainText\n  text: name\n }\n}", .findings = 1},
        {.name = "a child's format is not its parent's",
         .qml = "Item {\n Text {\n  text: name\n  Text { textFormat: Text.PlainText }\n }\n}", .findings = 1},
        {.name = "a content item and a component",
         .qml = "Control {\n contentItem: Text {\n  text: control.text\n }\n component Row: Label {\n  "
                "textFormat: Label.PlainText\n }\n}",
         .findings = 1},
        {.name = "a read-only text edit", .qml = "Item { TextEdit { readOnly: true; text: pet.code } }", .findings = 1},
        {.name = "the shared tooltip with a name", .qml = "Item {\n ToolTip.text: card.title\n}", .findings = 1},
        {.name = "the shared tooltip with the app's words",
         .qml = "Item {\n ToolTip.text: open ? qsTr(\"Hide\") : qsTr(\"Show\")\n}", .findings = 0},
        {.name = "a menu entry with a name", .qml = "Menu {\n MenuItem {\n  text: modelData.name\n }\n}", .findings = 1},
        {.name = "a menu entry with the app's words", .qml = "Menu {\n MenuItem { text: qsTr(\"Delete\") }\n}",
         .findings = 0},
        {.name = "a dialog titled with a name",
         .qml = "Dialog {\n title: qsTr(\"Remove %1?\").arg(friend.name)\n}", .findings = 1},
        {.name = "a dialog titled with a name under its own header",
         .qml = "Dialog {\n id: d\n title: qsTr(\"Remove %1?\").arg(friend.name)\n header: DSDialogTitle { text: d.title }\n}",
         .findings = 0},
        {.name = "a stock field prompting with a name",
         .qml = "Item {\n TextField {\n  placeholderText: store.namePrompt\n }\n}", .findings = 1},
        {.name = "a stock field prompting with the app's words",
         .qml = "Item {\n TextField { placeholderText: qsTr(\"Search\") }\n}", .findings = 0},
        {.name = "the design system's field prompting with a name",
         .qml = "Item {\n DSFormField {\n  placeholderText: store.namePrompt\n }\n}", .findings = 0},
        {.name = "script blocks and strings with braces",
         .qml = "Item {\n function f() { if (a) { return \"{ Text {\" } }\n Text {\n  textFormat: Text.PlainText\n  text: "
                "\"}\"\n }\n}",
         .findings = 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList found = findings(QStringLiteral("case"), QString::fromUtf8(c.qml));
        EXPECT_EQ(found.size(), c.findings) << found.join(u'\n').toStdString();
    }
}

// Every QML file of the app: each text item draws plain text (or the app's own words), and names
// reach no tooltip, menu entry, button or dialog title whose style would guess their format.
TEST(PlainText, EveryTextItemOfTheAppIsPlain)
{
    QStringList files;
    QDirIterator it(QStringLiteral(":/qt/qml/TarvelPet"), {QStringLiteral("*.qml")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        files << it.fileName();
    }
    // The module is all there: the files named for showing names and titles among them.
    ASSERT_GT(files.size(), 150);
    for (const char* named : {"ShelfCard.qml", "SheetHeader.qml", "DSButton.qml", "WorkComments.qml",
                              "FriendsDetail.qml", "FriendsColumn.qml", "FriendsPage.qml", "LitterSheet.qml"})
        EXPECT_TRUE(files.contains(QString::fromLatin1(named))) << named;
    int textItems = 0;
    QStringList all;
    for (const QString& file : files) {
        const QString source = moduleSource(file);
        ASSERT_FALSE(source.isEmpty()) << file.toStdString();
        for (const Declaration& d : declarations(source))
            textItems += QStringList{QStringLiteral("Text"), QStringLiteral("Label"), QStringLiteral("TextEdit")}.contains(
                d.type.section(u'.', -1));
        all << findings(file, source);
    }
    EXPECT_GT(textItems, 400);
    EXPECT_TRUE(all.isEmpty()) << all.size() << " finding(s):\n" << all.join(u'\n').toStdString();
}

namespace {

// A web server that only counts the connections it is offered.
class CountingServer {
public:
    CountingServer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                ++m_connections;
                socket->deleteLater();
            }
        });
    }
    QString url(const char* path) const
    {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_server.serverPort()).arg(QLatin1String(path));
    }
    int connections() const { return m_connections; }

private:
    QTcpServer m_server;
    int m_connections = 0;
};

} // namespace

// Hostile names in the design system's text pieces: each shows the name exactly as it came, as
// plain text, and nothing the name points at is fetched.
TEST(PlainText, HostileNamesShowAsTheyCameInTheDesignSystemsPieces)
{
    CountingServer web;
    const QString img = QStringLiteral("<img src=\"%1\" width=4000 height=4000>").arg(web.url("cat.png"));
    const QString names[] = {
        QStringLiteral("<b>Miso</b>"),
        img + QStringLiteral("Miso"),
        QStringLiteral("<a href=\"https://example.com\">Open</a>"),
        QStringLiteral("\u202Eosim\u202C the cat"),
        QString(1 << 16, u'M'),
    };
    QmlHarness harness;
    const qint64 refusedBefore = EngineNetwork::refusedCount();
    ASSERT_TRUE(harness.loadText(R"(
        import QtQuick
        import QtQuick.Controls
        import TarvelPet
        Item {
            id: root
            width: 480; height: 320
            property string name
            ShelfCard { objectName: "card"; width: 160; height: 200; title: root.name }
            SheetHeader { objectName: "header"; y: 210; width: 480; title: root.name }
            DSButton { objectName: "button"; y: 270; text: root.name }
            DSToolTip { objectName: "tip"; text: root.name; visible: true }
            Dialog { id: dialog; objectName: "dialog"; title: root.name; header: DSDialogTitle { text: dialog.title } }
            Image { objectName: "after" }
        }
    )")) << harness.errors().toStdString();
    for (const QString& name : names) {
        SCOPED_TRACE(name.left(60).toStdString());
        harness.root()->setProperty("name", name);
        QMetaObject::invokeMethod(harness.find(QStringLiteral("dialog")), "open");
        // The card's title, the header's title, the button's label, the tooltip's text and the
        // dialog's title: each shows the name whole and as plain text.
        QObject* const texts[] = {
            harness.find(QStringLiteral("card"))->findChild<QObject*>(QStringLiteral("title")),
            harness.find(QStringLiteral("header"))->findChild<QObject*>(QStringLiteral("sheetTitle")),
            harness.find(QStringLiteral("button"))->property("contentItem").value<QObject*>(),
            harness.find(QStringLiteral("tip"))->property("contentItem").value<QObject*>(),
            harness.find(QStringLiteral("dialog"))->property("header").value<QObject*>(),
        };
        for (QObject* text : texts) {
            ASSERT_NE(text, nullptr);
            EXPECT_TRUE(text->inherits("QQuickText")) << text->metaObject()->className();
            EXPECT_EQ(text->property("text").toString(), name) << text->objectName().toStdString();
            EXPECT_EQ(text->property("textFormat").toInt(), int(Qt::PlainText)) << text->objectName().toStdString();
        }
        QMetaObject::invokeMethod(harness.find(QStringLiteral("dialog")), "close");
    }
    harness.grab();
    // The picture the names point at was never asked for: a picture asked for after them is the
    // one address the engine refused.
    QObject* after = harness.find(QStringLiteral("after"));
    after->setProperty("source", web.url("after.png"));
    ASSERT_TRUE(QTest::qWaitFor([after] { return after->property("status").toInt() == 3; }, 60000));
    EXPECT_EQ(EngineNetwork::refusedCount(), refusedBefore + 1);
    EXPECT_EQ(web.connections(), 0);
}

// An address a QML item is told to load is refused: an Image's by the engine's own network, an
// <img> in text drawn as rich text already by the address guard. The server never hears from the app.
TEST(PlainText, TheEngineFetchesNoAddress)
{
    CountingServer web;
    QmlHarness harness;
    const qint64 refusedBefore = EngineNetwork::refusedCount();
    ASSERT_TRUE(harness.loadText(QStringLiteral(R"(
        import QtQuick
        Item {
            width: 200; height: 100
            Image { objectName: "picture"; source: "%1" }
            Text { objectName: "rich"; textFormat: Text.RichText; text: "<img src=\"%2\">" }
        }
    )").arg(web.url("a.png"), web.url("b.png")).toUtf8()))
        << harness.errors().toStdString();
    QObject* picture = harness.find(QStringLiteral("picture"));
    // The Image ends in its error state once its request is refused.
    ASSERT_TRUE(QTest::qWaitFor([picture] { return picture->property("status").toInt() == 3; }, 60000))
        << picture->property("status").toInt();
    ASSERT_TRUE(QTest::qWaitFor([&] { return EngineNetwork::refusedCount() >= refusedBefore + 1; }, 60000))
        << EngineNetwork::refusedCount() - refusedBefore;
    EXPECT_TRUE(refusedItemAddresses().contains(QUrl(web.url("b.png")).toString()));
    EXPECT_EQ(web.connections(), 0);
}

namespace {

// Where an engine is made in C++ source: `new QQmlEngine`, an engine held by value or in a smart
// pointer, a QQmlApplicationEngine, a QQuickView or QQuickWidget made without an engine handed in
// (they make their own). Comments are left out.
QStringList enginesMadeIn(const QString& file, const QString& source)
{
    static const QRegularExpression made(QStringLiteral(
        R"((new\s+QQmlEngine\b)|(make_(unique|shared)\s*<\s*QQml(Application)?Engine\s*>)|)"
        R"((\bQQml(Application)?Engine\s+\w+\s*[;({])|(new\s+QQmlApplicationEngine\b)|)"
        R"((new\s+QQuick(View|Widget)\s*\(\s*(\)|[^)]*QUrl|[^)]*QWindow\s*\*|[^)]*QWidget\s*\*|nullptr|parent|this))|)"
        R"((\bQQuick(View|Widget)\s+\w+\s*[;({]))"));
    QStringList out;
    int line = 1;
    qsizetype at = 0;
    const QString code = withoutComments(source);
    for (auto it = made.globalMatch(code); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        line += int(code.mid(at, m.capturedStart() - at).count(u'\n'));
        at = m.capturedStart();
        out << QStringLiteral("%1:%2: %3").arg(file).arg(line).arg(m.captured().simplified());
    }
    return out;
}

} // namespace

// The rule reads engines made in each way, and passes over the names that only mention one.
TEST(PlainText, TheEngineRuleFindsEveryWayToMakeOne)
{
    const std::pair<const char*, int> cases[] = {
        {"auto* engine = new QQmlEngine;", 1},
        {"auto* engine = new QQmlEngine(this);", 1},
        {"m_own = std::make_unique<QQmlEngine>();", 1},
        {"QQmlApplicationEngine engine;", 1},
        {"QQmlEngine engine;", 1},
        {"auto e = std::make_unique<QQmlApplicationEngine>();", 1},
        {"auto* view = new QQuickView();", 1},
        {"auto* view = new QQuickView(QUrl(x));", 1},
        {"auto* widget = new QQuickWidget(parent);", 1},
        {"QQuickView view;", 1},
        {"QQmlEngine::setObjectOwnership(x, QQmlEngine::CppOwnership);", 0},
        {"QPointer<QQmlEngine> engine = qmlEngine(item);", 0},
        {"std::unique_ptr<QQmlEngine> m_ownEngine;", 0},
        {"auto* view = new QQuickView(engine, nullptr);", 0},
        {"QQuickView* view = makeQuickView();", 0},
        {"// an old note: new QQmlEngine", 0},
    };
    for (const auto& [code, count] : cases)
        EXPECT_EQ(enginesMadeIn(QStringLiteral("case"), QString::fromLatin1(code)).size(), count) << code;
}

// Every QML engine of the app is made by the one set-up (ui/QmlEngineSetup.cpp), so each refuses
// the network: the app's sources make none any other way.
TEST(PlainText, EveryEngineIsMadeByTheOneSetUp)
{
    const QString root = QStringLiteral(TARVEL_TEST_DATA "/../../TarvelPet");
    QStringList found;
    int files = 0;
    QDirIterator it(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(root).relativeFilePath(path);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << relative.toStdString();
        ++files;
        if (relative == QStringLiteral("ui/QmlEngineSetup.cpp"))
            continue;
        found << enginesMadeIn(relative, QString::fromUtf8(file.readAll()));
    }
    EXPECT_GT(files, 300);
    EXPECT_TRUE(found.isEmpty()) << found.join(u'\n').toStdString();
}

namespace {

// Whether `source` calls the backend (a co_await on a client's call).
bool callsTheBackend(const QString& source)
{
    static const QRegularExpression call(QStringLiteral(R"(co_await\s+[\w.>\-]*[cC]lient\w*\s*(\.|->)\s*\w+\s*\()"));
    return call.match(withoutComments(source)).hasMatch();
}

// The places in `source` where a text is taken out of a JSON value (`string()` of the kit's
// JSONValue, a decode as QString) on a line that does not fold it (cloudText, cloudParagraphs).
// Comments are left out.
QStringList unfoldedTextReads(const QString& file, const QString& source)
{
    static const QRegularExpression read(
        QStringLiteral(R"((->|\.)\s*string\s*\(\s*\)|decode\s*<\s*QString\s*>|JSONCodec\s*<\s*QString\s*>)"));
    static const QRegularExpression fold(QStringLiteral(R"(\bcloud(Text|Paragraphs)\s*\()"));
    QStringList out;
    const QStringList lines = withoutComments(source).split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (read.match(lines[i]).hasMatch() && !fold.match(lines[i]).hasMatch())
            out << QStringLiteral("%1:%2: %3").arg(file).arg(i + 1).arg(lines[i].simplified());
    return out;
}

} // namespace

// The rule sees a text taken from a reply without the fold, and passes over folded reads, checks
// of a value's kind and notes.
TEST(PlainText, TheTextFoldRuleFindsUnfoldedReads)
{
    const std::pair<const char*, int> cases[] = {
        {"out.name = *name->string();", 1},
        {"list.append(*tag.string());", 1},
        {"const QString s = d.decode<QString>();", 1},
        {"return TarvelKit::JSONCodec<QString>::decode(d);", 1},
        {"out.name = cloudText(*name->string());", 0},
        {"out.description = cloudParagraphs(*description->string());", 0},
        {"if (!name || !name->isString())", 0},
        {"const QString id = r.required<QString>(QStringLiteral(\"id\"));", 0},
        {"// an old note: *name->string()", 0},
    };
    for (const auto& [code, count] : cases)
        EXPECT_EQ(unfoldedTextReads(QStringLiteral("case"), QString::fromLatin1(code)).size(), count) << code;
    EXPECT_TRUE(callsTheBackend(QStringLiteral("const QByteArray b = co_await m_client.function(name, body);")));
    EXPECT_TRUE(callsTheBackend(QStringLiteral("co_await client->post(path, body, token);")));
    EXPECT_FALSE(callsTheBackend(QStringLiteral("co_await reply;")));
}

// Every text of the backend's enters through the one fold (CloudCodec<QString>, cloudText,
// cloudParagraphs in cloud/models/CloudRecord): the sources that call the backend take no text out
// of a reply any other way.
TEST(PlainText, EveryTextOfTheBackendGoesThroughTheFold)
{
    const QString root = QStringLiteral(TARVEL_TEST_DATA "/../../TarvelPet");
    QStringList found;
    int callers = 0;
    QDirIterator it(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(root).relativeFilePath(path);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << relative.toStdString();
        const QString source = QString::fromUtf8(file.readAll());
        if (relative.startsWith(QStringLiteral("cloud/models/CloudRecord.")) || !callsTheBackend(source))
            continue;
        ++callers;
        found << unfoldedTextReads(relative, source);
    }
    EXPECT_GT(callers, 5);
    EXPECT_TRUE(found.isEmpty()) << found.join(u'\n').toStdString();
}
