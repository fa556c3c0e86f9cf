// The app's one dialog: Return and Escape as a desktop dialog takes them (a question that throws
// something away answers Return with Cancel), the one-button alert, one `dismissed` per showing,
// a dialog that waits on its caller, the scrim over the window, the panel's rounded corners and
// its place inside a narrow window, and what a screen reader hears.
#include "QmlHarness.h"
#include "UiProbes.h"
#include "platform/AccessibilityDisplay.h"
#include "ui/DS.h"

#include <QAccessible>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using namespace UiProbes;

// The appearance for one case, put back afterwards.
struct QuestionAppearance {
    explicit QuestionAppearance(bool dark) { DS::shared().setDark(dark); }
    ~QuestionAppearance() { DS::shared().setDark(false); }
};

// A page coloured with the page background, a dialog over it; `confirmed`, `alternative` and
// `dismissed` count the dialog's signals.
QByteArray questionPage(const QByteArray& properties, int width = 600, int height = 400)
{
    return QByteArray(R"(
        import QtQuick
        import TarvelPet
        Rectangle {
            id: page
            width: )") + QByteArray::number(width) + "; height: " + QByteArray::number(height) + R"(
            color: DS.color.background
            property int confirmed: 0
            property int alternative: 0
            property int dismissed: 0
            DSDialog {
                id: dialog
                objectName: "dialog"
                title: "Delete Mochi?"
                message: "It goes to the Trash."
                onConfirmed: page.confirmed++
                onAlternative: page.alternative++
                onDismissed: { page.dismissed++; dialog.shown = false }
                )" + properties + R"(
            }
        }
    )";
}

bool questionOpened(QmlHarness& harness)
{
    QObject* dialog = harness.find(QStringLiteral("dialog"));
    return dialog && QTest::qWaitFor([dialog] { return dialog->property("opened").toBool(); }, 60000);
}

bool questionClosed(QmlHarness& harness)
{
    QObject* dialog = harness.find(QStringLiteral("dialog"));
    return dialog && QTest::qWaitFor([dialog] { return !dialog->property("visible").toBool(); }, 60000);
}

int signalCount(QmlHarness& harness, const char* name)
{
    return harness.root()->property(name).toInt();
}

QQuickItem* questionPopupItem(QObject* popup)
{
    auto* content = popup->property("contentItem").value<QQuickItem*>();
    return content ? content->parentItem() : nullptr;
}

} // namespace

TEST(DSDialog, ReturnAndEscapeAnswerAsADesktopDialogDoes)
{
    struct Case {
        const char* name;
        QByteArray properties;
        Qt::Key key;
        int confirmed; // after the key
    };
    const Case cases[] = {
        {"a question: Return confirms", "shown: true; confirmText: 'Adopt'", Qt::Key_Return, 1},
        {"keypad Enter confirms too", "shown: true; confirmText: 'Adopt'", Qt::Key_Enter, 1},
        {"a deleting question: Return cancels", "shown: true; confirmText: 'Delete'; confirmKind: DSButton.Destructive",
         Qt::Key_Return, 0},
        {"Escape cancels a question", "shown: true; confirmText: 'Adopt'", Qt::Key_Escape, 0},
        {"an alert: Return is its OK", "shown: true; alert: true", Qt::Key_Return, 1},
        {"Escape closes an alert unanswered", "shown: true; alert: true", Qt::Key_Escape, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QmlHarness harness;
        ASSERT_TRUE(harness.loadText(questionPage(c.properties))) << harness.errors().toStdString();
        harness.window()->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(harness.window()));
        ASSERT_TRUE(questionOpened(harness));
        QTest::keyClick(harness.window(), c.key, c.key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        ASSERT_TRUE(questionClosed(harness));
        EXPECT_EQ(signalCount(harness, "confirmed"), c.confirmed);
        // Closed once, however it was closed.
        EXPECT_EQ(signalCount(harness, "dismissed"), 1);
        EXPECT_EQ(signalCount(harness, "alternative"), 0);
    }
}

TEST(DSDialog, EachButtonAnswersOnceAndCloses)
{
    struct Case {
        const char* button;
        int confirmed;
        int alternative;
    };
    const Case cases[] = {{"dialogConfirm", 1, 0}, {"dialogAlternative", 0, 1}, {"dialogCancel", 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        QmlHarness harness;
        ASSERT_TRUE(harness.loadText(questionPage("shown: true; confirmText: 'Remove Friend'; alternativeText: 'Block'")))
            << harness.errors().toStdString();
        ASSERT_TRUE(questionOpened(harness));
        ASSERT_TRUE(harness.click(QString::fromLatin1(c.button)));
        ASSERT_TRUE(questionClosed(harness));
        EXPECT_EQ(signalCount(harness, "confirmed"), c.confirmed);
        EXPECT_EQ(signalCount(harness, "alternative"), c.alternative);
        EXPECT_EQ(signalCount(harness, "dismissed"), 1);
    }
}

// An alert has its one button and no Cancel; a question without a second action shows no middle
// button.
TEST(DSDialog, AnAlertHasOneButton)
{
    struct Case {
        QByteArray properties;
        bool cancel;
        bool alternative;
        const char* confirmText;
    };
    const Case cases[] = {
        {"shown: true; alert: true", false, false, "OK"},
        {"shown: true; confirmText: 'Adopt'", true, false, "Adopt"},
        {"shown: true; confirmText: 'Remove'; alternativeText: 'Block'", true, true, "Remove"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.properties.toStdString());
        QmlHarness harness;
        ASSERT_TRUE(harness.loadText(questionPage(c.properties))) << harness.errors().toStdString();
        ASSERT_TRUE(questionOpened(harness));
        QQuickItem* cancel = harness.item(QStringLiteral("dialogCancel"));
        QQuickItem* alternative = harness.item(QStringLiteral("dialogAlternative"));
        QQuickItem* confirm = harness.item(QStringLiteral("dialogConfirm"));
        ASSERT_TRUE(cancel && alternative && confirm);
        EXPECT_EQ(cancel->isVisible(), c.cancel);
        EXPECT_EQ(alternative->isVisible(), c.alternative);
        EXPECT_TRUE(confirm->isVisible());
        EXPECT_EQ(confirm->property("text").toString(), QString::fromLatin1(c.confirmText));
    }
}

// A dialog that waits on its caller (a name the store may refuse) stays open after its action
// until the caller lets it go.
TEST(DSDialog, ADialogThatWaitsStaysOpenUntilTheCallerClosesIt)
{
    QmlHarness harness;
    ASSERT_TRUE(harness.loadText(questionPage("shown: true; confirmText: 'Save'; closesOnConfirm: false")))
        << harness.errors().toStdString();
    ASSERT_TRUE(questionOpened(harness));
    ASSERT_TRUE(harness.click(QStringLiteral("dialogConfirm")));
    EXPECT_EQ(signalCount(harness, "confirmed"), 1);
    QObject* dialog = harness.find(QStringLiteral("dialog"));
    EXPECT_TRUE(dialog->property("visible").toBool());
    EXPECT_EQ(signalCount(harness, "dismissed"), 0);
    dialog->setProperty("shown", false);
    ASSERT_TRUE(questionClosed(harness));
    EXPECT_EQ(signalCount(harness, "dismissed"), 1);
}

// The scrim dims the whole window behind the dialog, in the scrim token of each appearance; the
// panel is the raised surface with rounded corners, centred, and keeps inside a narrow window.
TEST(DSDialog, ScrimPanelAndPlace)
{
    struct Case {
        const char* name;
        int width;
        double panelWidth;
    };
    const Case cases[] = {{"wide", 600, ds::size::dialogWidth}, {"narrow", 320, 320 - 2 * ds::space::xl2}};
    for (const bool dark : {false, true}) {
        QuestionAppearance appearance(dark);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (dark ? " dark" : " light"));
            QmlHarness harness;
            ASSERT_TRUE(harness.loadText(questionPage("shown: true", c.width, 400))) << harness.errors().toStdString();
            ASSERT_TRUE(questionOpened(harness));
            QQuickItem* panel = harness.item(QStringLiteral("dialogPanel"));
            ASSERT_TRUE(panel);
            const QRectF rect = panel->mapRectToScene(QRectF(0, 0, panel->width(), panel->height()));
            EXPECT_EQ(rect.width(), c.panelWidth);
            EXPECT_NEAR(rect.center().x(), c.width / 2.0, 1);
            EXPECT_GE(rect.top(), 0);
            EXPECT_LE(rect.bottom(), 400);
            const QImage shot = harness.grab(shotPath(QStringLiteral("screenshots/dialog"),
                                                      QStringLiteral("dialog-%1-%2").arg(QLatin1String(c.name), dark ? "dark" : "light")));
            // Outside the panel: the page under the scrim.
            const QColor page = token(ds::ColorToken::background, dark);
            const QColor scrim = token(ds::ColorToken::scrim, dark);
            const QColor dimmed = ds::toColor(ds::over(ds::resolve(ds::ColorToken::scrim, dark),
                                                       ds::resolve(ds::ColorToken::background, dark)));
            EXPECT_TRUE(near(shot.pixelColor(3, 3), dimmed)) << "scrim " << describe(scrim).toStdString();
            EXPECT_FALSE(near(shot.pixelColor(3, 3), page));
            // Inside: the raised surface; the very corner is cut round, so the scrim shows there.
            EXPECT_TRUE(near(shot.pixelColor(rect.center().toPoint().x(), int(rect.top()) + 8),
                             token(ds::ColorToken::surfaceRaised, dark)));
            EXPECT_FALSE(near(shot.pixelColor(int(rect.left()) + 1, int(rect.top()) + 1),
                              token(ds::ColorToken::surfaceRaised, dark)));
        }
    }
}

// A screen reader hears the dialog named by its question, the question as a heading, and its
// message; the message is plain text even when it looks like markup.
TEST(DSDialog, ReadAsADialogNamedByItsQuestion)
{
    QmlHarness harness;
    ASSERT_TRUE(harness.loadText(questionPage("shown: true"))) << harness.errors().toStdString();
    ASSERT_TRUE(questionOpened(harness));
    QObject* popup = harness.find(QStringLiteral("dialog"));
    popup->setProperty("message", QStringLiteral("<b>Mochi</b> goes."));
    QQuickItem* sheet = questionPopupItem(popup);
    ASSERT_TRUE(sheet);
    QAccessibleInterface* dialog = QAccessible::queryAccessibleInterface(sheet);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->role(), QAccessible::Dialog);
    EXPECT_EQ(dialog->text(QAccessible::Name), QStringLiteral("Delete Mochi?"));
    QQuickItem* title = harness.item(QStringLiteral("dialogTitle"));
    ASSERT_TRUE(title);
    QAccessibleInterface* heading = QAccessible::queryAccessibleInterface(title);
    ASSERT_TRUE(heading);
    EXPECT_EQ(heading->role(), QAccessible::Heading);
    QQuickItem* message = harness.item(QStringLiteral("dialogMessage"));
    ASSERT_TRUE(message);
    EXPECT_EQ(message->property("textFormat").toInt(), 0 /* Text.PlainText */);
    EXPECT_TRUE(UiProbes::readsEveryText(harness.window(), sheet));
}
