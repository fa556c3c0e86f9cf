// The engines' address guard: a file from outside never reaches the QML engine's own picture
// reader (which would decode it without Raster's checks), whatever item is told to show it. The
// app's image providers pass and still show pictures.
#include "ui/QmlEngineSetup.h"

#include "QmlHarness.h"
#include "TempFolder.h"

#include <QImage>
#include <QStringList>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>

namespace {

QImage redSquare(int side)
{
    QImage square(side, side, QImage::Format_ARGB32);
    square.fill(Qt::red);
    return square;
}

int redPixels(const QImage& image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    for (int y = 0; y < argb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            count += row[x] == qRgb(255, 0, 0) ? 1 : 0;
    }
    return count;
}

QString dataUrl(const QImage& image)
{
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(pngBytes(image).toBase64());
}

} // namespace

TEST(ItemUrlGuard, TellsTheAppsOwnAddressesFromFilesAndData)
{
    struct Case {
        const char* url;
        bool item;     // an item's source
        bool richText; // a rich text's <img>
    };
    const Case cases[] = {
        {"qrc:/qt/qml/TarvelPet/Ui/Avatar.qml", true, true},
        {"image://icon/lucide-activity", true, true},
        {"image://picture/%2Ftmp%2Fa.png", true, true},
        {"https://example.org/a.png", true, false}, // an item's: the engine's network refuses it
        {"", true, false},
        {"file:///tmp/a.png", false, false},
        {"FILE:///tmp/a.png", false, false},
        {"file:a.png", false, false},
        {"file:///tmp/no-such-folder/Page.qml", true, false}, // a component's address
        {"file:///tmp/no-such-folder/hook.js", true, false},
        {"file:///tmp/no-such-folder/Page.qml.png", false, false},
        {"data:image/png;base64,iVBORw0KGgo=", false, false},
        {"image://other/a.png", false, false},
        {"/tmp/a.png", true, false}, // a document reads a path with no scheme from the disk
        {"a.png", true, false},
    };
    for (const auto& [url, item, richText] : cases) {
        EXPECT_EQ(isAllowedItemUrl(QUrl(QString::fromLatin1(url))), item) << url;
        EXPECT_EQ(isAllowedTextResourceUrl(QUrl(QString::fromLatin1(url))), richText) << url;
    }
}

// Every item that loads a picture by address is handed an outside one, each its own, and the
// app's picture provider draws one 10 × 10 red square. Each outside address must be refused by
// name, and the window must hold exactly the provider's 100 red pixels.
TEST(ItemUrlGuard, AnEngineMadeByTheAppRefusesEveryOutsidePictureAndShowsTheProvidersOne)
{
    TempFolder folder;
    const auto outside = [&](const QString& name, int side) {
        return QUrl::fromLocalFile(folder.write(name, pngBytes(redSquare(side)))).toString();
    };
    const QString imageFile = outside(QStringLiteral("image.png"), 10);
    const QString animatedFile = outside(QStringLiteral("animated.png"), 10);
    const QString borderFile = outside(QStringLiteral("border.png"), 10);
    const QString richFile = outside(QStringLiteral("rich.png"), 10);
    const QString markdownFile = outside(QStringLiteral("markdown.png"), 10);
    const QString editFile = outside(QStringLiteral("edit.png"), 10);
    // Sizes no other test uses, so that each data address is this item's own.
    const QString imageData = dataUrl(redSquare(13));
    const QString richData = dataUrl(redSquare(14));
    const QString provided = outside(QStringLiteral("provided.png"), 10);
    const QString pictureUrl = QStringLiteral("image://picture/")
                               + QString::fromLatin1(QUrl::toPercentEncoding(QUrl(provided).toLocalFile()));

    QmlHarness harness;
    ASSERT_TRUE(harness.loadText(QStringLiteral(R"qml(
        import QtQuick
        Rectangle {
            width: 400; height: 200; color: "white"
            Flow {
                anchors.fill: parent; spacing: 4
                Image { objectName: "imageFile"; source: "%1" }
                Image { objectName: "imageData"; source: "%2" }
                AnimatedImage { objectName: "animatedFile"; source: "%3" }
                BorderImage { objectName: "borderFile"; source: "%4"; width: 20; height: 20 }
                Text { textFormat: Text.RichText; text: "<img src=\"%5\"><img src=\"%6\">" }
                Text { textFormat: Text.MarkdownText; text: "![a](%7)" }
                TextEdit { textFormat: TextEdit.RichText; text: "<img src=\"%8\">" }
                Image { objectName: "provided"; source: "%9"; sourceSize: Qt.size(10, 10) }
            }
        }
    )qml")
                                              .arg(imageFile, imageData, animatedFile, borderFile, richFile, richData,
                                                   markdownFile, editFile, pictureUrl)
                                              .toUtf8()))
        << harness.errors().toStdString();

    QObject* picture = harness.find(QStringLiteral("provided"));
    ASSERT_TRUE(QTest::qWaitFor([picture] { return picture->property("status").toInt() == 1; }, 60000))
        << "the picture provider's image is Ready";
    // An item keeps the address it was given, but the engine reads nothing under it: the load
    // ends in the error state with no picture.
    for (const char* name : {"imageFile", "imageData", "animatedFile", "borderFile"}) {
        QObject* refused = harness.find(QString::fromLatin1(name));
        EXPECT_TRUE(QTest::qWaitFor([refused] { return refused->property("status").toInt() == 3; }, 60000))
            << name << ": " << refused->property("status").toInt();
        EXPECT_LE(refused->property("implicitWidth").toDouble(), 0) << name;
    }
    const QStringList refused = refusedItemAddresses();
    for (const QString& address :
         {imageFile, imageData, animatedFile, borderFile, richFile, richData, markdownFile, editFile})
        EXPECT_TRUE(refused.contains(QUrl(address).toString())) << address.left(60).toStdString();
    EXPECT_FALSE(refused.contains(QUrl(pictureUrl).toString()));
    EXPECT_EQ(redPixels(harness.grab()), 100) << "the provider's square alone";
}

// Every way the app makes an engine carries the guard.
TEST(ItemUrlGuard, AnEngineOfItsOwnRefusesAFilePicture)
{
    TempFolder folder;
    const QString fileUrl =
        QUrl::fromLocalFile(folder.write(QStringLiteral("own.png"), pngBytes(redSquare(10)))).toString();
    std::unique_ptr<QQmlEngine> own(makeEngine());
    QQmlComponent component(own.get());
    component.setData(QStringLiteral("import QtQuick\nImage { source: \"%1\" }").arg(fileUrl).toUtf8(),
                      QUrl(QStringLiteral("qrc:/test/Own.qml")));
    std::unique_ptr<QObject> image(component.create());
    ASSERT_TRUE(image) << component.errorString().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return image->property("status").toInt() == 3; }, 60000));
    EXPECT_EQ(image->property("implicitWidth").toDouble(), 0);
    EXPECT_TRUE(refusedItemAddresses().contains(fileUrl));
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
