// The engines' address guard: a file from outside never reaches the QML engine's own picture
// reader (which would decode it without Raster's checks), whatever item is told to show it. The
// app's image providers pass and still show pictures.
#include "ui/QmlEngineSetup.h"

#include "QmlHarness.h"
#include "TempFolder.h"

#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>

TEST(ItemUrlGuard, TellsTheAppsOwnAddressesFromFilesAndData)
{
    const std::pair<const char*, bool> cases[] = {
        {"qrc:/qt/qml/TarvelPet/Ui/Avatar.qml", true},
        {"image://icon/lucide-activity", true},
        {"image://picture/%2Ftmp%2Fa.png", true},
        {"https://example.org/a.png", true}, // the engine's network refuses it
        {"", true},
        {"file:///tmp/a.png", false},
        {"FILE:///tmp/a.png", false},
        {"file:a.png", false},
        {"file:///tmp/no-such-folder/Page.qml", true}, // a component's address
        {"file:///tmp/no-such-folder/hook.js", true},
        {"file:///tmp/no-such-folder/Page.qml.png", false},
        {"data:image/png;base64,iVBORw0KGgo=", false},
        {"image://other/a.png", false},
    };
    for (const auto& [url, allowed] : cases)
        EXPECT_EQ(isAllowedItemUrl(QUrl(QString::fromLatin1(url))), allowed) << url;
}

TEST(ItemUrlGuard, AnEngineMadeByTheAppRefusesAFilePictureAndShowsTheProvidersOne)
{
    TempFolder folder;
    QImage square(10, 10, QImage::Format_ARGB32);
    square.fill(Qt::red);
    const QString path = folder.write(QStringLiteral("outside.png"), pngBytes(square));
    const QString fileUrl = QUrl::fromLocalFile(path).toString();
    const QString pictureUrl =
        QStringLiteral("image://picture/") + QString::fromLatin1(QUrl::toPercentEncoding(path));

    QmlHarness harness;
    const int refusedBefore = refusedItemUrls();
    ASSERT_TRUE(harness.loadText(QStringLiteral(R"(
        import QtQuick
        Item {
            width: 200; height: 100
            Image { objectName: "file"; source: "%1" }
            Image { objectName: "data"; source: "data:image/png;base64,%2" }
            Image { objectName: "provided"; source: "%3"; sourceSize: Qt.size(10, 10) }
            Text { objectName: "rich"; textFormat: Text.RichText; text: "<img src=\"%1\">" }
        }
    )").arg(fileUrl, QString::fromLatin1(pngBytes(square).toBase64()), pictureUrl).toUtf8()))
        << harness.errors().toStdString();

    QObject* provided = harness.find(QStringLiteral("provided"));
    ASSERT_TRUE(QTest::qWaitFor([provided] { return provided->property("status").toInt() == 1; }, 60000))
        << "the picture provider's image is Ready";
    harness.grab();
    // The Image keeps the address it was given, but the engine reads nothing under it: the load
    // ends in the error state with no picture.
    for (const char* name : {"file", "data"}) {
        QObject* refused = harness.find(QString::fromLatin1(name));
        EXPECT_TRUE(QTest::qWaitFor([refused] { return refused->property("status").toInt() == 3; }, 60000))
            << name << ": " << refused->property("status").toInt();
        EXPECT_EQ(refused->property("implicitWidth").toDouble(), 0) << name;
        EXPECT_EQ(refused->property("implicitHeight").toDouble(), 0) << name;
    }
    EXPECT_GE(refusedItemUrls() - refusedBefore, 3) << "the two Images and the rich text's picture";

    // Every way the app makes an engine carries the guard.
    std::unique_ptr<QQmlEngine> own(makeEngine());
    QQmlComponent component(own.get());
    component.setData(QStringLiteral("import QtQuick\nImage { source: \"%1\" }").arg(fileUrl).toUtf8(),
                      QUrl(QStringLiteral("qrc:/test/Own.qml")));
    const int refusedBeforeOwn = refusedItemUrls();
    std::unique_ptr<QObject> image(component.create());
    ASSERT_TRUE(image) << component.errorString().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return image->property("status").toInt() == 3; }, 60000));
    EXPECT_EQ(image->property("implicitWidth").toDouble(), 0);
    EXPECT_GT(refusedItemUrls(), refusedBeforeOwn);
}

TEST(ItemUrlGuard, AComponentFromAFolderLoadsButAPictureNamedLikeOneIsRefused)
{
    TempFolder folder;
    const QString page = folder.write(QStringLiteral("Page.qml"),
                                      "import QtQuick\nRectangle { objectName: \"folderPage\"; width: 10; height: 10 }\n");
    QImage square(10, 10, QImage::Format_ARGB32);
    square.fill(Qt::red);
    const QString disguised = folder.write(QStringLiteral("Disguised.qml"), pngBytes(square));
    EXPECT_TRUE(isAllowedItemUrl(QUrl::fromLocalFile(page)));
    EXPECT_FALSE(isAllowedItemUrl(QUrl::fromLocalFile(disguised))) << "the reader knows a picture by its bytes";

    QmlHarness harness;
    ASSERT_TRUE(harness.loadText(QStringLiteral(R"(
        import QtQuick
        Item {
            width: 200; height: 100
            Loader { objectName: "loader"; source: "%1" }
            Image { objectName: "disguised"; source: "%2" }
        }
    )").arg(QUrl::fromLocalFile(page).toString(), QUrl::fromLocalFile(disguised).toString()).toUtf8()))
        << harness.errors().toStdString();
    QObject* loader = harness.find(QStringLiteral("loader"));
    ASSERT_TRUE(QTest::qWaitFor([loader] { return loader->property("status").toInt() == 1; }, 60000))
        << loader->property("status").toInt();
    EXPECT_TRUE(harness.find(QStringLiteral("folderPage")));
    QObject* image = harness.find(QStringLiteral("disguised"));
    EXPECT_TRUE(QTest::qWaitFor([image] { return image->property("status").toInt() == 3; }, 60000));
    EXPECT_EQ(image->property("implicitWidth").toDouble(), 0);
}
