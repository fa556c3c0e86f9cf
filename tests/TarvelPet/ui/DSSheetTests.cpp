// The app's one sheet: the dialog's rounded panel and scrim, and one key handling whoever opened
// it: Escape closes it from any of its items (never twice over with its header's own answer), Return
// presses its default button unless a field or a button takes the key itself, Tab stays inside.
// Bands at its edges follow the rounded corners. And every sheet of the app is made of it.
#include "QmlHarness.h"
#include "UiProbes.h"
#include "ui/DS.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>

namespace {

using namespace UiProbes;

struct SheetAppearance {
    explicit SheetAppearance(bool dark) { DS::shared().setDark(dark); }
    ~SheetAppearance() { DS::shared().setDark(false); }
};

// A page with a sheet on it: a header with its close button, a name field, a default button in a
// band at the bottom; `defaults` counts presses of the default button, `fieldDone` the field's
// own Return, `closes` the sheet's closings.
QByteArray sheetPage(const QByteArray& properties = {}, const QByteArray& inner = {})
{
    return QByteArray(R"(
        import QtQuick
        import TarvelPet
        Rectangle {
            id: page
            width: 640; height: 480
            color: DS.color.background
            property int defaults: 0
            property int fieldDone: 0
            property int closes: 0
            property int inner: 0
            Text { textFormat: Text.PlainText; objectName: "behind"; text: "Behind" }
            DSSheet {
                id: sheet
                objectName: "sheet"
                title: "Bring a picture"
                width: 400
                defaultButton: put
                visible: true
                onClosed: page.closes++
                )") + properties + R"(
                contentItem: Column {
                    )" + inner + R"(
                    SheetHeader {
                        objectName: "header"
                        width: parent.width
                        topRadius: sheet.innerRadius
                        cancelKey: false
                        title: sheet.title
                        closeTitle: "Cancel"
                        onCloseRequested: sheet.close()
                    }
                    Item {
                        width: parent.width
                        height: 120
                        DSFormField {
                            objectName: "field"
                            x: 24; y: 24; width: 200
                            onAccepted: page.fieldDone++
                        }
                        DSButton { objectName: "other"; x: 24; y: 72; kind: DSButton.Secondary; text: "Other" }
                    }
                    DSSheetStrip {
                        objectName: "band"
                        width: parent.width
                        height: 64
                        color: DS.color.surface
                        bottomRadius: sheet.innerRadius
                        DSButton { id: put; objectName: "put"; x: parent.width - width - 16; y: 16; text: "Put"
                                   onClicked: page.defaults++ }
                    }
                }
            }
        }
    )";
}

bool opened(QmlHarness& harness)
{
    QObject* sheet = harness.find(QStringLiteral("sheet"));
    return sheet && QTest::qWaitFor([sheet] { return sheet->property("opened").toBool(); }, 60000);
}

void activate(QmlHarness& harness)
{
    harness.window()->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(harness.window()));
}

int count(QmlHarness& harness, const char* name)
{
    return harness.root()->property(name).toInt();
}

} // namespace

// Escape from wherever the focus is in the sheet closes it once; Return presses the default button
// unless the focus is on a field (its own Return) or another button (that button).
TEST(DSSheet, OneKeyHandlingWhereverTheFocusIs)
{
    struct Case {
        const char* name;
        const char* focused; // nullptr: the sheet itself
        Qt::Key key;
        int closes;
        int defaults;
        int fieldDone;
    };
    const Case cases[] = {
        {"Escape, the sheet focused", nullptr, Qt::Key_Escape, 1, 0, 0},
        {"Escape on the header's close button", "sheetClose", Qt::Key_Escape, 1, 0, 0},
        {"Escape in the field", "field", Qt::Key_Escape, 1, 0, 0},
        {"Return, the sheet focused", nullptr, Qt::Key_Return, 0, 1, 0},
        {"keypad Enter, the sheet focused", nullptr, Qt::Key_Enter, 0, 1, 0},
        {"Return in the field is the field's", "field", Qt::Key_Return, 0, 0, 1},
        {"Return on another button presses it, not the default", "other", Qt::Key_Return, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QmlHarness harness;
        ASSERT_TRUE(harness.loadText(sheetPage())) << harness.errors().toStdString();
        activate(harness);
        ASSERT_TRUE(opened(harness));
        if (c.focused) {
            QQuickItem* item = harness.item(QString::fromLatin1(c.focused));
            ASSERT_TRUE(item);
            item->forceActiveFocus(Qt::TabFocusReason);
            ASSERT_TRUE(item->hasActiveFocus());
        }
        QTest::keyClick(harness.window(), c.key, c.key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        QCoreApplication::processEvents();
        EXPECT_EQ(count(harness, "closes"), c.closes);
        EXPECT_EQ(count(harness, "defaults"), c.defaults);
        EXPECT_EQ(count(harness, "fieldDone"), c.fieldDone);
    }
}

// A sheet whose content answers Escape itself (a sign-in prompt over it) leaves the key to it;
// the header inside a sheet never answers it a second time.
TEST(DSSheet, EscapeIsAnsweredOnce)
{
    QmlHarness harness;
    ASSERT_TRUE(harness.loadText(sheetPage("escapeCloses: false", R"(
        Shortcut { sequence: "Escape"; onActivated: page.inner++ }
    )"))) << harness.errors().toStdString();
    activate(harness);
    ASSERT_TRUE(opened(harness));
    QObject* sheet = harness.find(QStringLiteral("sheet"));
    EXPECT_FALSE(sheet->property("escapeArmed").toBool());
    QTest::keyClick(harness.window(), Qt::Key_Escape);
    EXPECT_EQ(count(harness, "inner"), 1) << "the inner answer was drowned";
    EXPECT_EQ(count(harness, "closes"), 0);
    sheet->setProperty("escapeCloses", true);
    EXPECT_TRUE(sheet->property("escapeArmed").toBool());
}

// Tab goes round the sheet's items and never reaches the page behind it.
TEST(DSSheet, TabStaysInside)
{
    QmlHarness harness;
    ASSERT_TRUE(harness.loadText(sheetPage(R"(
        DSButton { objectName: "pageButton"; parent: page; text: "Page" }
    )"))) << harness.errors().toStdString();
    activate(harness);
    ASSERT_TRUE(opened(harness));
    QQuickItem* pageButton = harness.item(QStringLiteral("pageButton"));
    ASSERT_TRUE(pageButton);
    for (int i = 0; i < 8; ++i) {
        QTest::keyClick(harness.window(), Qt::Key_Tab);
        EXPECT_FALSE(pageButton->hasActiveFocus()) << "Tab " << i + 1 << " reached the page behind";
    }
}

// The dialog's look: the scrim over the window, the panel of radius 16 with its corners cut round,
// and a band at the bottom whose corners follow the panel's instead of sticking out.
TEST(DSSheet, RoundedPanelOnTheScrim)
{
    for (const bool dark : {false, true}) {
        SheetAppearance appearance(dark);
        SCOPED_TRACE(dark ? "dark" : "light");
        QmlHarness harness;
        ASSERT_TRUE(harness.loadText(sheetPage())) << harness.errors().toStdString();
        ASSERT_TRUE(opened(harness));
        QObject* sheet = harness.find(QStringLiteral("sheet"));
        EXPECT_EQ(sheet->property("radius").toReal(), ds::radius::xl);
        QQuickItem* panel = harness.item(QStringLiteral("sheetBackground"));
        QQuickItem* band = harness.item(QStringLiteral("band"));
        ASSERT_TRUE(panel && band);
        const QImage shot = harness.grab(shotPath(QStringLiteral("screenshots/sheet"),
                                                  QStringLiteral("sheet-%1").arg(dark ? "dark" : "light")));
        const QColor dimmed = ds::toColor(ds::over(ds::resolve(ds::ColorToken::scrim, dark),
                                                   ds::resolve(ds::ColorToken::background, dark)));
        EXPECT_TRUE(near(shot.pixelColor(3, 3), dimmed)) << describe(shot.pixelColor(3, 3)).toStdString();
        const QRectF rect = panel->mapRectToScene(QRectF(0, 0, panel->width(), panel->height()));
        // The header's corner and the band's corner are cut round: the scrim shows there.
        for (const QPoint corner : {QPoint(int(rect.left()) + 1, int(rect.top()) + 1),
                                    QPoint(int(rect.right()) - 2, int(rect.top()) + 1),
                                    QPoint(int(rect.left()) + 1, int(rect.bottom()) - 2),
                                    QPoint(int(rect.right()) - 2, int(rect.bottom()) - 2)}) {
            EXPECT_TRUE(near(shot.pixelColor(corner), dimmed, 12))
                << "corner at " << corner.x() << "," << corner.y() << " is " << describe(shot.pixelColor(corner)).toStdString();
        }
        // Inside, the band keeps its own fill.
        const QPointF inBand = band->mapToScene(QPointF(band->width() / 2, band->height() - 4));
        EXPECT_TRUE(near(shot.pixelColor(inBand.toPoint()), token(ds::ColorToken::surface, dark)));
    }
}

namespace {

// A line of QML without its comment (a "//" outside any string).
QString withoutComment(const QString& line)
{
    QChar quote;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (!quote.isNull()) {
            if (c == u'\\')
                ++i;
            else if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'/' && i + 1 < line.size() && line[i + 1] == u'/') {
            return line.left(i);
        }
    }
    return line;
}

// The lines (from 1) of a QML text that make an overlay of their own, comments left out: a pop-up,
// dialog or drawer of Qt Quick's controls, whatever its module is called here; a dimmer styled for
// one; the design system's scrim; or a scrim of its own: an object that fills its parent, square,
// with a see-through black or near-black, be it a colour with an alpha of its own or one made
// see-through by the object's opacity (a see-through black badge or a round button face is no
// scrim). Grouped properties ("anchors { fill: parent }") are read as the dotted ones they are.
QList<int> ownOverlays(const QString& qml)
{
    static const QRegularExpression popup(QStringLiteral(R"((^|[^\w.])(\w+\.)?(Popup|Dialog|Drawer)\s*\{)"));
    static const QRegularExpression dimmer(QStringLiteral(R"(\bOverlay\.(modal|modeless)\s*:)"));
    static const QRegularExpression scrim(QStringLiteral(R"(\bDS\.color\.scrim\b)"));
    static const QRegularExpression colour(QStringLiteral(R"(^(color|border\.color)\s*:\s*(.*)$)"));
    static const QRegularExpression rgba(QStringLiteral(
        R"(^Qt\.rgba\(\s*([0-9.]+)\s*,\s*([0-9.]+)\s*,\s*([0-9.]+)\s*,\s*([0-9.]+)\s*\)$)"));
    static const QRegularExpression hex(QStringLiteral(R"(^["']#([0-9a-fA-F]{3,8})["']$)"));
    static const QRegularExpression opacity(QStringLiteral(R"(^opacity\s*:\s*([0-9.]+)$)"));
    static const QRegularExpression fills(QStringLiteral(R"(^anchors\.fill\s*:\s*parent$)"));
    static const QRegularExpression rounded(QStringLiteral(R"(^radius\s*:)"));
    static const QRegularExpression group(QStringLiteral(R"(^[a-z]\w*(\.[a-z]\w*)*$)"));
    const auto seeThrough = [](double alpha) { return alpha > 0 && alpha < 1; };
    // Dark enough to dim what lies under it: no channel above a fifth.
    const auto nearBlack = [](double r, double g, double b) { return r <= 0.2 && g <= 0.2 && b <= 0.2; };
    // A colour's alpha when it is black or near-black, else nothing.
    const auto darkAlpha = [&](const QString& value) -> std::optional<double> {
        if (value == QLatin1String("\"black\"") || value == QLatin1String("'black'"))
            return 1.0;
        if (const auto m = rgba.match(value); m.hasMatch()) {
            if (nearBlack(m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble()))
                return m.captured(4).toDouble();
            return std::nullopt;
        }
        if (const auto h = hex.match(value); h.hasMatch()) {
            QString digits = h.captured(1);
            if (digits.size() == 3 || digits.size() == 4) {
                QString wide;
                for (const QChar d : digits)
                    wide += QString(2, d);
                digits = wide;
            }
            if (digits.size() == 6)
                digits.prepend(QStringLiteral("ff"));
            if (digits.size() != 8)
                return std::nullopt;
            const auto channel = [&](int at) { return digits.mid(at, 2).toInt(nullptr, 16) / 255.0; };
            if (nearBlack(channel(2), channel(4), channel(6)))
                return channel(0);
        }
        return std::nullopt;
    };

    QList<int> found;
    const auto add = [&](int line) {
        if (!found.contains(line))
            found << line;
    };
    // The objects open at the point read, with what each says of itself so far; a grouped
    // property's braces open a group that speaks for the object around it.
    struct Object {
        QString group;     // "anchors" for "anchors {": not an object of its own
        int darkLine = 0;  // a see-through dark fill
        int blackLine = 0; // an opaque dark fill
        bool faded = false;
        bool fills = false;
        bool rounded = false;
    };
    QList<Object> open{Object{}};
    const QStringList lines = qml.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = withoutComment(lines[i]);
        const int number = int(i) + 1;
        if (popup.match(line).hasMatch() || dimmer.match(line).hasMatch() || scrim.match(line).hasMatch())
            add(number);
        // The object's own statements, read piece by piece between the braces and semicolons.
        QString piece;
        const auto judge = [&] {
            QString said = piece.trimmed();
            piece.clear();
            qsizetype owner = open.size() - 1;
            QString prefix;
            for (; owner > 0 && !open[owner].group.isEmpty(); --owner)
                prefix.prepend(open[owner].group + u'.');
            said.prepend(prefix);
            Object& object = open[owner];
            if (const auto c = colour.match(said); c.hasMatch() && c.captured(1) == QLatin1String("color")) {
                if (const std::optional<double> alpha = darkAlpha(c.captured(2).trimmed())) {
                    if (seeThrough(*alpha))
                        object.darkLine = number;
                    else if (*alpha >= 1)
                        object.blackLine = number;
                }
            } else if (const auto o = opacity.match(said); o.hasMatch() && seeThrough(o.captured(1).toDouble())) {
                object.faded = true;
            } else if (fills.match(said).hasMatch()) {
                object.fills = true;
            } else if (rounded.match(said).hasMatch()) {
                object.rounded = true;
            }
        };
        for (const QChar c : line) {
            if (c != u'{' && c != u'}' && c != u';') {
                piece += c;
                continue;
            }
            const QString head = piece.trimmed();
            judge();
            if (c == u'{') {
                open << Object{.group = group.match(head).hasMatch() ? head : QString()};
            } else if (c == u'}' && open.size() > 1) {
                const Object closed = open.takeLast();
                const int dark = closed.darkLine ? closed.darkLine : closed.faded ? closed.blackLine : 0;
                if (closed.group.isEmpty() && dark && closed.fills && !closed.rounded)
                    add(dark);
            }
        }
        judge();
    }
    std::sort(found.begin(), found.end());
    return found;
}

// The design system's own overlays: the one sheet, the one dialog, the menu and the picker's list.
// Every other file, in the design system's folder too, makes none of its own.
const QStringList designSystemOverlays{QStringLiteral("DSSheet.qml"), QStringLiteral("DSDialog.qml"),
                                       QStringLiteral("DSMenu.qml"), QStringLiteral("DSPicker.qml")};

// Whether the QML file at `path` (in the module's resources) may make an overlay of its own.
bool mayMakeOverlays(const QString& path)
{
    static const QStringList notSheets{QStringLiteral("DayPicker.qml"), QStringLiteral("PaperDatePicker.qml"),
                                       QStringLiteral("DropTarget.qml"), QStringLiteral("Onboarding.qml")};
    const QString name = QFileInfo(path).fileName();
    if (notSheets.contains(name))
        return true;
    return path.contains(QStringLiteral("/Ui/")) && designSystemOverlays.contains(name);
}

} // namespace

// The scan finds an overlay however it is made, and nothing else.
TEST(DSSheet, TheOverlayScanFindsEveryWayToMakeOne)
{
    struct Case {
        const char* name;
        const char* qml;
        QList<int> lines;
    };
    const Case cases[] = {
        {"a pop-up", "Item {\n    Popup { modal: true }\n}", {2}},
        {"a template pop-up", "T.Popup {\n    modal: true\n}", {1}},
        {"a pop-up of a module named otherwise", "Item {\n    W.Popup {\n    }\n}", {2}},
        {"a dialog", "Dialog { title: \"Sure?\" }", {1}},
        {"a qualified dialog", "Item {\n    QQC2.Dialog {}\n}", {2}},
        {"a drawer", "Drawer {\n    edge: Qt.LeftEdge\n}", {1}},
        {"a dimmer styled for a pop-up", "Item {\n    Overlay.modal: Item {}\n}", {2}},
        {"the design system's scrim", "Item {\n    Rectangle {\n        anchors.fill: parent\n        color: DS.color.scrim\n    }\n}", {4}},
        {"see-through black by rgba", "Rectangle {\n    anchors.fill: parent\n    color: Qt.rgba(0, 0, 0, 0.35)\n}", {3}},
        {"see-through black by rgba with fractions", "Rectangle { anchors.fill: parent; color: Qt.rgba(0.0, 0.0, 0.0, .5) }", {1}},
        {"see-through black by hex, the fill last", "Rectangle {\n    color: \"#59000000\"\n    anchors.fill: parent\n}", {2}},
        {"black faded by the object's opacity", "Item {\n    Rectangle {\n        anchors.fill: parent\n        color: \"black\"\n        opacity: 0.4\n    }\n}", {4}},
        {"black faded, the opacity first", "Rectangle {\n    opacity: 0.5\n    anchors.fill: parent\n    MouseArea { anchors.fill: parent }\n    color: \"#000000\"\n}", {5}},
        {"black faded on one line", "Item {\n    Rectangle { anchors.fill: parent; color: \"black\"; opacity: 0.3 }\n}", {2}},
        {"the sign-in prompt as it was", "Item {\n    Rectangle {\n        id: backdrop\n        anchors.fill: parent\n        color: DS.color.scrim\n        MouseArea { anchors.fill: parent }\n    }\n    Loader {}\n}", {5}},
        {"a comment after a link", "Rectangle {\n    Image { source: \"image://icon/x\" } // no brace lost\n    anchors.fill: parent\n    color: \"black\"\n    opacity: 0.5\n}", {4}},
        {"the app's sheet", "DSSheet {\n    title: \"Bring a picture\"\n}", {}},
        {"the app's dialog", "DSDialog { title: \"Sure?\" }", {}},
        {"the system's file picker", "FileDialog { title: \"Pick\" }", {}},
        {"a pop-up named in a comment", "Item {\n    // a Popup { would draw its own frame\n}", {}},
        {"a surface fill", "Rectangle { anchors.fill: parent; color: DS.color.surface }", {}},
        {"opaque black", "Rectangle {\n    anchors.fill: parent\n    color: \"black\"\n}", {}},
        {"opaque black by hex", "Rectangle { anchors.fill: parent; color: \"#ff000000\" }", {}},
        {"black at full opacity", "Rectangle {\n    anchors.fill: parent\n    color: \"black\"\n    opacity: 1\n}", {}},
        {"a faded fill that is not black", "Rectangle {\n    anchors.fill: parent\n    color: DS.color.accent\n    opacity: 0.4\n    Rectangle { color: \"black\" }\n}", {}},
        {"a see-through colour that is not black", "Rectangle { anchors.fill: parent; color: Qt.rgba(1, 1, 1, 0.5) }", {}},
        {"a see-through black badge", "Rectangle {\n    anchors.right: parent.right\n    radius: height / 2\n    color: Qt.rgba(0, 0, 0, 0.45)\n}", {}},
        {"a round see-through black face", "Item {\n    Rectangle { anchors.fill: parent; radius: width / 2; color: Qt.rgba(0, 0, 0, 0.45) }\n}", {}},
        {"a see-through black border", "Rectangle {\n    anchors.fill: parent\n    color: \"transparent\"\n    border.color: Qt.rgba(0, 0, 0, 0.1)\n}", {}},
        {"a colour kept in a property", "Item {\n    readonly property color glass: Qt.rgba(0, 0, 0, 0.2)\n}", {}},
        // Grouped properties, and near-black.
        {"the fill grouped", "Rectangle {\n    anchors { fill: parent }\n    color: Qt.rgba(0, 0, 0, 0.4)\n}", {3}},
        {"the fill grouped over lines, black faded", "Rectangle {\n    anchors {\n        fill: parent\n    }\n    color: \"black\"\n    opacity: 0.5\n}", {5}},
        {"the fill grouped on one line with the colour", "Rectangle { anchors { fill: parent } color: \"#66000000\" }", {1}},
        {"a near-black by rgba", "Rectangle { anchors.fill: parent; color: Qt.rgba(0.05, 0.05, 0.08, 0.5) }", {1}},
        {"a near-black by hex", "Rectangle {\n    anchors.fill: parent\n    color: \"#80101418\"\n}", {3}},
        {"a near-black in short hex, faded", "Rectangle { anchors.fill: parent; color: \"#111\"; opacity: 0.6 }", {1}},
        {"a near-black in six digits, faded", "Rectangle {\n    anchors.fill: parent\n    color: '#1a1a1a'\n    opacity: 0.45\n}", {3}},
        {"a grouped fill of the surface", "Rectangle { anchors { fill: parent } color: DS.color.surface }", {}},
        {"a grey that dims nothing", "Rectangle { anchors.fill: parent; color: Qt.rgba(0.5, 0.5, 0.5, 0.5) }", {}},
        {"a see-through black grouped border", "Rectangle {\n    anchors.fill: parent\n    color: \"transparent\"\n    border { color: Qt.rgba(0, 0, 0, 0.3) }\n}", {}},
        {"a grouped fill, rounded", "Rectangle { anchors { fill: parent } radius: 8; color: Qt.rgba(0, 0, 0, 0.4) }", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<int> found = ownOverlays(QString::fromUtf8(c.qml));
        QStringList numbers;
        for (const int line : found)
            numbers << QString::number(line);
        EXPECT_EQ(found, c.lines) << "found on lines " << numbers.join(u',').toStdString();
    }
}

// The rule skips no folder: only the design system's own overlays, by name, and the pickers and
// pictures that are no sheets; a pop-up added anywhere else, the design system's folder too, is read.
TEST(DSSheet, TheOverlayRuleLeavesNoFolderOut)
{
    const std::pair<const char*, bool> cases[] = {
        {":/qt/qml/TarvelPet/Ui/DSSheet.qml", true},
        {":/qt/qml/TarvelPet/Ui/DSDialog.qml", true},
        {":/qt/qml/TarvelPet/Ui/DSOwnPopup.qml", false},
        {":/qt/qml/TarvelPet/Ui/Deeper/Popups.qml", false},
        {":/qt/qml/TarvelPet/Market/View/ShareSheet.qml", false},
        {":/qt/qml/TarvelPet/Market/View/DSSheet.qml", false},
        {":/qt/qml/TarvelPet/Shell/DropTarget.qml", true},
    };
    for (const auto& [path, may] : cases)
        EXPECT_EQ(mayMakeOverlays(QString::fromLatin1(path)), may) << path;
}

// Every sheet of the app stands in the app's sheet: no overlay outside the design system draws its
// own frame, scrim or keys. Pickers that drop from a control are not sheets, nor is the picture
// shown while files are dragged over the window, which takes no key and no click. The first-run
// tour lies over the whole window before anything else can open and keeps the keys on its card
// itself (the main window's tests walk it with Tab, Return and Escape).
TEST(DSSheet, EverySheetOfTheAppIsTheAppsSheet)
{
    QStringList files;
    QDirIterator it(QStringLiteral(":/qt/qml/TarvelPet"), {QStringLiteral("*.qml")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    ASSERT_GT(files.size(), 150);
    QStringList own;
    for (const QString& path : files) {
        const QString name = QFileInfo(path).fileName();
        if (mayMakeOverlays(path))
            continue;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        for (const int line : ownOverlays(QString::fromUtf8(file.readAll())))
            own << QStringLiteral("%1:%2").arg(name).arg(line);
    }
    EXPECT_TRUE(own.isEmpty()) << "overlays of their own: " << own.join(u' ').toStdString();
}
