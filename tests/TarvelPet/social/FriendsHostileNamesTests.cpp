// Names from other users on the Friends page, straight from the stand-in backend: markup, a picture
// tag pointing at a local server, a right-to-left override and 64 KiB of text, as a friend's
// name and as a stranger's friend request. Every text item that shows such a name shows it as plain
// text, whole, and the picture is never asked for.

#include "FriendsPageRig.h"

#include "ui/EngineNetwork.h"

#include <QQmlComponent>
#include <QTcpServer>
#include <QTest>

namespace {

// Every text item in the window (the page and its pop-ups) whose text holds `marker`.
QList<QQuickItem*> textsHolding(QQuickWindow* window, const QString& marker)
{
    QList<QQuickItem*> out;
    for (QQuickItem* item : window->contentItem()->findChildren<QQuickItem*>())
        if (item->inherits("QQuickText") && item->property("text").toString().contains(marker))
            out << item;
    return out;
}

} // namespace

TEST(FriendsPageHostileNames, NamesShowAsPlainTextAndFetchNothing)
{
    QTcpServer web;
    ASSERT_TRUE(web.listen(QHostAddress::LocalHost, 0));
    int connections = 0;
    QObject::connect(&web, &QTcpServer::newConnection, &web, [&] {
        while (QTcpSocket* socket = web.nextPendingConnection()) {
            ++connections;
            socket->deleteLater();
        }
    });
    const QString picture = QStringLiteral("http://127.0.0.1:%1/cat.png").arg(web.serverPort());
    struct Case {
        const char* name;
        QString text;
        QString marker; // a part of the name that any text showing it holds
    };
    const Case cases[] = {
        {"markup", QStringLiteral("<b>Bold</b> Bo"), QStringLiteral("<b>Bold</b>")},
        {"a picture tag", QStringLiteral("<img src=\"%1\" width=9000 height=9000>Bo").arg(picture), QStringLiteral("<img src=")},
        {"a link", QStringLiteral("<a href=\"https://example.org\">Open</a>"), QStringLiteral("<a href=")},
        {"a right-to-left override", QStringLiteral("\u202Eob the cat"), QStringLiteral("\u202Eob")},
        {"64 KiB", QStringLiteral("<i>") + QString(1 << 16, u'B'), QStringLiteral("<i>BBBB")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FriendsPageRig rig;
        const QString me = rig.social.signIn();
        rig.social.social.addUser(QStringLiteral("user-evil"), c.text);
        rig.social.social.befriend(me, QStringLiteral("user-evil"));
        rig.social.social.addUser(QStringLiteral("user-stranger"), c.text);
        rig.social.social.addRequest(QStringLiteral("user-stranger"), me);
        run(rig.social.store->loadFriends());
        ASSERT_EQ(rig.social.store->friends().size(), 1u);
        ASSERT_EQ(rig.social.store->friends().front().name, c.text);
        const qint64 refusedBefore = EngineNetwork::refusedCount();
        ASSERT_TRUE(rig.load()) << rig.harness.errors().toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return rig.shown("friendsColumn"); }, 5000));
        ASSERT_FALSE(rig.harness.grab().isNull());

        // The friend's row, the request's row and the friend's detail show the name.
        const QList<QQuickItem*> texts = textsHolding(rig.harness.window(), c.marker);
        EXPECT_GE(texts.size(), 2);
        for (QQuickItem* text : texts) {
            SCOPED_TRACE(text->objectName().toStdString());
            EXPECT_EQ(text->property("textFormat").toInt(), int(Qt::PlainText));
            // Whole, or whole inside a sentence of ours.
            EXPECT_TRUE(text->property("text").toString().contains(c.text));
        }

        // A picture the engine is asked for after the page was drawn is the only one it refused:
        // nothing the names point at was asked for.
        QQmlComponent sentinel(&rig.harness.engine());
        sentinel.setData(QStringLiteral("import QtQuick\nImage { source: \"%1\" }").arg(picture + QStringLiteral("?after")).toUtf8(), QUrl());
        std::unique_ptr<QObject> after(sentinel.create());
        ASSERT_TRUE(after);
        ASSERT_TRUE(QTest::qWaitFor([&] { return after->property("status").toInt() == 3; }, 5000));
        EXPECT_EQ(EngineNetwork::refusedCount(), refusedBefore + 1);
        EXPECT_EQ(connections, 0);
    }
}
