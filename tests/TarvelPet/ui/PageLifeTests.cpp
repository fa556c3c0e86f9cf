// PageLife as the pages of a window see it: a page, a page opened inside it by a Loader and a
// sheet (a popup) over it each hear that they show when the page comes on screen, that they do
// not when it goes (the sheet too, although it is still open), and that the user changed, with a
// refresh only for those on screen.
#include "QmlHarness.h"
#include "ui/PageLife.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

namespace pagelifetest {

// A page with a part loaded inside it and a sheet; each counts what it heard.
const QByteArray pages = R"(
import QtQuick
import QtQuick.Controls
import TarvelPet
Item {
    width: 200; height: 200
    component Ear: QtObject {
        property int appeared: 0
        property int disappeared: 0
        property int refreshed: 0
        property int users: 0
    }
    property alias pageShown: page.visible
    Item {
        id: page
        objectName: "page"
        anchors.fill: parent
        property Ear ear: Ear {}
        PageLife.onAppeared: ear.appeared++
        PageLife.onDisappeared: ear.disappeared++
        PageLife.onRefresh: ear.refreshed++
        PageLife.onUserChanged: ear.users++
        Loader {
            objectName: "partLoader"
            anchors.fill: parent
            sourceComponent: Item {
                objectName: "part"
                property Ear ear: Ear {}
                PageLife.onAppeared: ear.appeared++
                PageLife.onDisappeared: ear.disappeared++
                PageLife.onRefresh: ear.refreshed++
                PageLife.onUserChanged: ear.users++
            }
        }
        Popup {
            id: sheet
            objectName: "sheet"
            Item {
                objectName: "sheetContent"
                width: 50; height: 50
                property Ear ear: Ear {}
                PageLife.onAppeared: ear.appeared++
                PageLife.onDisappeared: ear.disappeared++
                PageLife.onRefresh: ear.refreshed++
                PageLife.onUserChanged: ear.users++
            }
        }
    }
}
)";

struct Heard {
    int appeared, disappeared, refreshed, users;
    friend bool operator==(const Heard&, const Heard&) = default;
};

std::ostream& operator<<(std::ostream& out, const Heard& h)
{
    return out << "appeared " << h.appeared << ", disappeared " << h.disappeared << ", refreshed " << h.refreshed
               << ", users " << h.users;
}

Heard heard(QObject* item)
{
    QObject* ear = item->property("ear").value<QObject*>();
    return {ear->property("appeared").toInt(), ear->property("disappeared").toInt(), ear->property("refreshed").toInt(),
            ear->property("users").toInt()};
}

bool showing(QQuickItem* item)
{
    auto* life = qobject_cast<PageLife*>(qmlAttachedPropertiesObject<PageLife>(item, false));
    return life && life->showing();
}

} // namespace pagelifetest

using namespace pagelifetest;

TEST(PageLife, PartsAndSheetsOfAPageFollowItsShowingAndTheUser)
{
    PageLife::setUser({});
    QmlHarness harness;
    ASSERT_TRUE(harness.loadText(pages)) << harness.errors().toStdString();
    QQuickItem* page = harness.item(QStringLiteral("page"));
    QQuickItem* part = harness.item(QStringLiteral("part"));
    QObject* sheet = harness.find(QStringLiteral("sheet"));
    ASSERT_TRUE(page && part && sheet);
    QMetaObject::invokeMethod(sheet, "open");
    QQuickItem* content = harness.item(QStringLiteral("sheetContent"));
    ASSERT_TRUE(content);

    // Shown: each heard it once, the sheet once it opened.
    ASSERT_TRUE(QTest::qWaitFor([&] { return showing(page) && showing(part) && showing(content); }));
    for (QQuickItem* item : {page, part, content})
        EXPECT_EQ(heard(item), (Heard{1, 0, 1, 0})) << item->objectName().toStdString();

    struct Step {
        const char* what;
        std::function<void()> act;
        Heard expected; // for each of the three
        bool shown;
    };
    const std::vector<Step> steps = {
        {"the page hides (the sheet stays open)", [&] { harness.root()->setProperty("pageShown", false); }, {1, 1, 1, 0}, false},
        {"another user while hidden", [] { PageLife::setUser(QStringLiteral("user-b")); }, {1, 1, 1, 1}, false},
        {"the same user again", [] { PageLife::setUser(QStringLiteral("user-b")); }, {1, 1, 1, 1}, false},
        {"shown again", [&] { harness.root()->setProperty("pageShown", true); }, {2, 1, 2, 1}, true},
        {"another user while shown", [] { PageLife::setUser({}); }, {2, 1, 3, 2}, true},
        {"the window minimised", [&] { harness.window()->showMinimized(); }, {2, 2, 3, 2}, false},
        {"the window back", [&] { harness.window()->showNormal(); }, {3, 2, 4, 2}, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        for (QQuickItem* item : {page, part, content}) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return showing(item) == step.shown; }))
                << item->objectName().toStdString();
            EXPECT_EQ(heard(item), step.expected) << item->objectName().toStdString();
        }
    }

    // A sheet that closes hides its own content alone.
    QMetaObject::invokeMethod(sheet, "close");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !showing(content); }));
    EXPECT_TRUE(showing(page));
    EXPECT_TRUE(showing(part));
    PageLife::setUser({});
}

namespace pagelifetest {

// Two pages shown one at a time, as the main window shows its pages. The first holds the app's
// dialog (drawn on the window's overlay, as every sheet is) and a sheet its Loader makes when
// asked, as a page loads the sheets of other areas; the window holds a dialog of its own.
const QByteArray overlaySheets = R"(
import QtQuick
import QtQuick.Controls
import TarvelPet
Item {
    id: root
    width: 400; height: 300
    component Ear: QtObject {
        property int appeared: 0
        property int disappeared: 0
        property int refreshed: 0
        property int users: 0
    }
    component Heard: Item {
        width: 40; height: 20
        property Ear ear: Ear {}
        PageLife.onAppeared: ear.appeared++
        PageLife.onDisappeared: ear.disappeared++
        PageLife.onRefresh: ear.refreshed++
        PageLife.onUserChanged: ear.users++
    }
    property bool firstShown: true
    property bool sheetsOpen: false
    Heard {
        id: first
        objectName: "firstPage"
        anchors.fill: parent
        visible: root.firstShown
        DSDialog {
            objectName: "declaredSheet"
            title: "Rename"
            shown: root.sheetsOpen
            Heard { objectName: "declaredContent" }
        }
        Loader {
            objectName: "sheetLoader"
            active: root.sheetsOpen
            sourceComponent: DSDialog {
                objectName: "loadedSheet"
                title: "Find It a New Home"
                shown: true
                Heard { objectName: "loadedContent" }
            }
        }
    }
    Item {
        objectName: "secondPage"
        anchors.fill: parent
        visible: !root.firstShown
    }
    DSDialog {
        objectName: "windowSheet"
        title: "Start a new Tarvel?"
        shown: root.sheetsOpen
        Heard { objectName: "windowContent" }
    }
}
)";

} // namespace pagelifetest

// A sheet drawn on the window's overlay belongs to the page that made it: it rests while that
// page is hidden, though it stays open, and shows again with the page. One of the window itself
// shows while the window does.
TEST(PageLife, ASheetOnTheOverlayFollowsThePageThatMadeIt)
{
    PageLife::setUser({});
    QmlHarness harness;
    ASSERT_TRUE(harness.loadText(overlaySheets)) << harness.errors().toStdString();
    harness.root()->setProperty("sheetsOpen", true);
    QObject* declared = harness.find(QStringLiteral("declaredSheet"));
    ASSERT_TRUE(declared);
    ASSERT_TRUE(QTest::qWaitFor([&] { return harness.find(QStringLiteral("loadedSheet")) != nullptr; }));
    QObject* loaded = harness.find(QStringLiteral("loadedSheet"));
    for (QObject* sheet : {declared, loaded}) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->property("opened").toBool(); }));
        // Drawn on the overlay, as the app draws every sheet.
        ASSERT_TRUE(sheet->property("parent").value<QQuickItem*>()->inherits("QQuickOverlay"));
    }
    QQuickItem* page = harness.item(QStringLiteral("firstPage"));
    QQuickItem* inDeclared = harness.item(QStringLiteral("declaredContent"));
    QQuickItem* inLoaded = harness.item(QStringLiteral("loadedContent"));
    QQuickItem* inWindow = harness.item(QStringLiteral("windowContent"));
    ASSERT_TRUE(page && inDeclared && inLoaded && inWindow);
    const std::vector<QQuickItem*> ofThePage = {page, inDeclared, inLoaded};
    for (QQuickItem* item : ofThePage)
        ASSERT_TRUE(QTest::qWaitFor([&] { return showing(item); })) << item->objectName().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return showing(inWindow); }));

    // Another page: the page's sheets rest with it, open as they are; the window's does not.
    harness.root()->setProperty("firstShown", false);
    for (QQuickItem* item : ofThePage) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !showing(item); })) << item->objectName().toStdString();
        EXPECT_EQ(heard(item), (Heard{1, 1, 1, 0})) << item->objectName().toStdString();
    }
    EXPECT_TRUE(declared->property("opened").toBool());
    EXPECT_TRUE(loaded->property("opened").toBool());
    EXPECT_TRUE(showing(inWindow));
    EXPECT_EQ(heard(inWindow), (Heard{1, 0, 1, 0}));

    // A change of user while hidden is heard, with no refresh.
    PageLife::setUser(QStringLiteral("user-b"));
    for (QQuickItem* item : ofThePage)
        EXPECT_EQ(heard(item), (Heard{1, 1, 1, 1})) << item->objectName().toStdString();

    // The page again: its sheets with it.
    harness.root()->setProperty("firstShown", true);
    for (QQuickItem* item : ofThePage) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return showing(item); })) << item->objectName().toStdString();
        EXPECT_EQ(heard(item), (Heard{2, 1, 2, 1})) << item->objectName().toStdString();
    }
    EXPECT_EQ(heard(inWindow), (Heard{1, 0, 2, 1}));
    PageLife::setUser({});
}
