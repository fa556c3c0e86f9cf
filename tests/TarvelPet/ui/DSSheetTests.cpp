// The app's one sheet: the dialog's rounded panel and scrim, and one key handling whoever opened
// it: Escape closes it from any of its items (never twice over with its header's own answer), Return
// presses its default button unless a field or a button takes the key itself, Tab stays inside.
// Bands at its edges follow the rounded corners. And every sheet of the app is made of it.
#include "QmlHarness.h"
#include "UiProbes.h"
#include "ui/DS.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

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
    return sheet && QTest::qWaitFor([sheet] { return sheet->property("opened").toBool(); }, 5000);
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

// Every sheet of the app stands in the app's sheet: no pop-up outside the design system draws its
// own frame, scrim or keys. Pickers and menus that drop from a control are not sheets.
TEST(DSSheet, EverySheetOfTheAppIsTheAppsSheet)
{
    static const QStringList notSheets{QStringLiteral("DayPicker.qml"), QStringLiteral("PaperDatePicker.qml")};
    static const QRegularExpression popup(QStringLiteral(R"((^|[^\w.])(T\.)?Popup\s*\{)"));
    QStringList files;
    QDirIterator it(QStringLiteral(":/qt/qml/TarvelPet"), {QStringLiteral("*.qml")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    ASSERT_GT(files.size(), 150);
    QStringList own;
    for (const QString& path : files) {
        const QString name = QFileInfo(path).fileName();
        if (path.contains(QStringLiteral("/Ui/")) || notSheets.contains(name))
            continue;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QString line = lines[i].section(QStringLiteral("//"), 0, 0);
            if (popup.match(line).hasMatch())
                own << QStringLiteral("%1:%2").arg(name).arg(i + 1);
        }
    }
    EXPECT_TRUE(own.isEmpty()) << "pop-ups of their own: " << own.join(u' ').toStdString();
}
