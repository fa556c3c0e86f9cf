// Return and Enter in the main window as the app composes it, signed out on its invented preview
// data, with the Studio's "Add a Pet" screen ready to go (a photo and a species chosen, so its
// own Return action is armed): Return typed into a text field does that field's job, also with
// the start screen behind a sign-in prompt; a hidden Studio page takes no key typed on another
// page; Enter on a focused button presses that button.
#include "AppStart.h"
#include "ScopedEnv.h"
#include "UiProbes.h"
#include "cloud/AuthGate.h"
#include "cloud/AuthPrompts.h"
#include "platform/Settings.h"
#include "shell/AppComposition.h"
#include "shell/MainWindowModel.h"
#include "shell/WindowScenes.h"
#include "studio/Studio.h"
#include "studio/StudioRoute.h"

#include <QApplication>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>

namespace {

// Signed out: making a pet asks to sign in first.
struct SignedOutPreview {
    ScopedEnv preview{"TARVEL_PREVIEW", QByteArray("out")};
    ScopedEnv route{"TARVEL_PREVIEW_ROUTE", std::nullopt};
};

struct ReturnKeyAppStart : SignedOutPreview, AppStart {};

QQuickItem* named(QQuickItem* scope, const QString& name)
{
    return UiProbes::findItem(scope, name);
}

// The rail's button for a page.
QQuickItem* railButton(QQuickItem* item, const QString& page)
{
    if (!item)
        return nullptr;
    if (item->inherits("QQuickAbstractButton") && item->property("page").toString() == page)
        return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = railButton(child, page))
            return found;
    return nullptr;
}

bool shown(QQuickItem* item)
{
    return item && item->isVisible();
}

} // namespace

TEST(PageReturnKey, TextFieldsAndButtonsTakeReturnAndHiddenPagesTakeNone)
{
    ReturnKeyAppStart start;
    if (!start.own())
        GTEST_SKIP() << AppStart::notOwn;
    start.settings.setValue(QStringLiteral("onboarded"), true);
    start.settings.setValue(mainWindowPageKey, QStringLiteral("studio"));
    AppComposition app(*qApp, start.engine, start.settings, start.instance);
    ASSERT_EQ(app.launch({QStringLiteral("tarvelpet")}), std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.scenes().window(QStringLiteral("main")) != nullptr; }, 30000));
    QQuickWindow* window = app.scenes().window(QStringLiteral("main"));
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    auto* model = window->property("model").value<MainWindowModel*>();
    ASSERT_TRUE(model);
    QQuickItem* root = window->contentItem();
    Studio& studio = Studio::shared();
    AuthGate& gate = AuthGate::shared();

    // "Add a Pet" with a photo and a species: its Return starts making the pet.
    const QString photo = start.home.file(QStringLiteral("face.jpg"));
    QImage picture(96, 96, QImage::Format_RGB32);
    picture.fill(QColor(120, 80, 40));
    ASSERT_TRUE(picture.save(photo, "JPG"));
    studio.openPetFlow();
    ASSERT_TRUE(studio.setPhoto(photo, StudioSlot::face));
    studio.setSpecies(QStringLiteral("cat"));
    QQuickItem* armed = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        armed = named(root, QStringLiteral("petStartReturn"));
        return shown(named(root, QStringLiteral("petStartGo"))) && named(root, QStringLiteral("petStartGo"))->isEnabled()
               && shown(named(root, QStringLiteral("whatItIsAddLook"))) && armed && armed->property("armed").toBool();
    }, 60000)) << "the start screen never got ready to go";

    // Nothing was started and nobody was asked to sign in.
    const auto untouched = [&] {
        EXPECT_EQ(studio.route(), StudioRoute::petStart());
        EXPECT_FALSE(gate.prompting());
    };
    const auto type = [&](QQuickItem* field, const QString& text) {
        ASSERT_TRUE(shown(field));
        field->forceActiveFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(field->hasActiveFocus());
        QMetaObject::invokeMethod(field, "clear");
        for (const QChar c : text)
            QTest::keyClick(window, c.toLatin1());
        ASSERT_EQ(field->property("text").toString(), text);
    };

    {
        SCOPED_TRACE("Return in the look-word field adds the word");
        QQuickItem* field = named(root, QStringLiteral("whatItIsAddLook"));
        type(field, QStringLiteral("fluffy"));
        QTest::keyClick(window, Qt::Key_Return);
        QCoreApplication::processEvents();
        const QStringList looks = named(root, QStringLiteral("whatItIs"))->property("store").value<QObject*>()
                                      ->property("looks").toStringList();
        EXPECT_TRUE(looks.contains(QStringLiteral("fluffy"))) << looks.join(u',').toStdString();
        EXPECT_EQ(field->property("text").toString(), QString()) << "the field empties once the word is added";
        untouched();
    }

    // The sign-in prompt over the start screen, at its code step (as after a code was mailed),
    // then at its address step: the field's Return checks the code or sends the address.
    {
        ScopedEnv route{"TARVEL_PREVIEW_ROUTE", QByteArray("code")};
        gate.requireSignIn(AuthPromptTexts{QStringLiteral("Sign In"), QStringLiteral("To make a pet."), QString()}, {});
        QQuickItem* dialog = named(root, QStringLiteral("authDialog"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown(named(dialog, QStringLiteral("authCodeField"))); }, 60000));
    }
    QQuickItem* dialog = named(root, QStringLiteral("authDialog"));
    auto* panelModel = named(dialog, QStringLiteral("authPanel"))->property("model").value<QObject*>();
    ASSERT_TRUE(panelModel);
    struct PromptCase {
        const char* name;
        const char* field;
        QString typed;
    };
    const PromptCase prompts[] = {
        {"Return in the sign-in code field checks the code", "authCodeField", QStringLiteral("123456")},
        {"Return in the sign-in e-mail field sends the code", "authEmailField", QStringLiteral("ana@example.org")},
    };
    for (const PromptCase& c : prompts) {
        SCOPED_TRACE(c.name);
        if (QString::fromLatin1(c.field) == QLatin1String("authEmailField")) {
            QMetaObject::invokeMethod(panelModel, "useAnotherAddress");
            ASSERT_TRUE(QTest::qWaitFor([&] { return shown(named(dialog, QStringLiteral("authEmailField"))); }, 60000));
        }
        QQuickItem* field = named(dialog, QString::fromLatin1(c.field));
        QSignalSpy working(panelModel, SIGNAL(workingChanged()));
        type(field, c.typed);
        QTest::keyClick(window, Qt::Key_Return);
        EXPECT_TRUE(QTest::qWaitFor([&] { return working.count() >= 1; }, 60000)) << "the field's Return did nothing";
        EXPECT_TRUE(QTest::qWaitFor([&] { return !panelModel->property("working").toBool(); }, 60000));
        EXPECT_EQ(studio.route(), StudioRoute::petStart());
    }
    gate.cancel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown(dialog); }, 60000));

    // The Studio page hidden behind the Market: Return typed into the market's search field, or
    // with the focus nowhere, leaves the start screen alone.
    model->showPage(QStringLiteral("market"));
    QQuickItem* search = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        search = named(named(named(root, QStringLiteral("pageLoader")), QStringLiteral("marketSearch")),
                       QStringLiteral("searchInput"));
        return shown(search);
    }, 60000));
    ASSERT_FALSE(armed->property("armed").toBool()) << "the hidden start screen still takes Return";
    {
        SCOPED_TRACE("Return in another page's field, the Studio hidden");
        type(search, QStringLiteral("cat"));
        QTest::keyClick(window, Qt::Key_Return);
        QCoreApplication::processEvents();
        untouched();
    }
    {
        SCOPED_TRACE("Return with the focus nowhere, the Studio hidden");
        root->forceActiveFocus();
        QTest::keyClick(window, Qt::Key_Return);
        QTest::keyClick(window, Qt::Key_Enter, Qt::KeypadModifier);
        QCoreApplication::processEvents();
        untouched();
    }

    // Back on the Studio, Enter on a focused rail button presses that button.
    model->showPage(QStringLiteral("studio"));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        named(root, QStringLiteral("petStartScreen"))->forceActiveFocus();
        return armed->property("armed").toBool();
    }, 60000));
    {
        SCOPED_TRACE("Enter on a focused button presses it");
        QQuickItem* ledge = railButton(root, QStringLiteral("ledge"));
        ASSERT_TRUE(shown(ledge));
        ledge->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(window, Qt::Key_Enter, Qt::KeypadModifier);
        EXPECT_TRUE(QTest::qWaitFor([&] { return model->page() == QStringLiteral("ledge"); }, 60000));
        untouched();
    }
    {
        SCOPED_TRACE("Return with the focus on the shown start screen starts making the pet");
        model->showPage(QStringLiteral("studio"));
        // The rail button pressed keeps the focus, and with it the key, until the focus moves on.
        EXPECT_FALSE(armed->property("armed").toBool());
        named(root, QStringLiteral("petStartScreen"))->forceActiveFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return armed->property("armed").toBool(); }, 60000));
        QTest::keyClick(window, Qt::Key_Return);
        // Signed out, making a pet asks to sign in first.
        EXPECT_TRUE(QTest::qWaitFor([&] { return gate.prompting(); }, 60000));
        gate.cancel();
    }
}
