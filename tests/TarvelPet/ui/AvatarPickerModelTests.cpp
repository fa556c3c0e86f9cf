/*
 * Follows a chosen photo until it is a 512 by 512 JPEG in a private folder, handed to an upload
 * hook and deleted when the upload ends. Some tests call squareJPEG directly and check the place,
 * the permissions and the pixels of what it wrote. Others drive the model through choose(), which
 * reads the photo on a worker, so they run the event loop until the hook is called or working()
 * turns false. Where files are written, XDG_RUNTIME_DIR usually points to a temporary folder, so
 * that leftovers can be listed. The last test loads the control itself and checks which buttons it
 * offers.
 */
#include "pictures/Raster.h"
#include "ui/AvatarPickerModel.h"

#include "ExifJpeg.h"
#include "QmlHarness.h"
#include "ScopedEnv.h"
#include "TempFolder.h"
#include "ui/TarvelIconProvider.h"

#include <QCoreApplication>
#include <QQuickItem>

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// The permission bits alone: a regular file's 0100600 masked with 07777 gives 0600. A path that
// cannot be read gives -1, which equals no real mode, so the comparison fails as it should.
int modeOf(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

// 3000 × 2000, blue side strips outside the middle square, and in the middle square a red disc
// whose corners are transparent.
QImage photoWithTransparentCorners()
{
    QImage image(3000, 2000, QImage::Format_ARGB32);
    // A new QImage has undefined contents, so the parts that nothing is painted on must be cleared
    // to be transparent for certain.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // The middle square is 2000 wide and starts at (3000 - 2000) / 2 = 500, so the two strips fill
    // exactly what a correct cut leaves out.
    painter.fillRect(0, 0, 500, 2000, Qt::blue);
    painter.fillRect(2500, 0, 500, 2000, Qt::blue);
    // Without this the default pen would draw a black line around the disc, right where the tests
    // look near its edge.
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::red);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawEllipse(QRect(500, 0, 2000, 2000));
    return image;
}

// JPEG changes colours slightly, so each channel may be off by up to 23: where 255 is expected,
// 232 still passes and 231 does not.
bool near(const QColor& c, int r, int g, int b)
{
    return std::abs(c.red() - r) < 24 && std::abs(c.green() - g) < 24 && std::abs(c.blue() - b) < 24;
}

} // namespace

// One row for each place the square may be written to. With runtimeDir false the variable has no
// value, and the cache folder has to be used.
struct FolderCase {
    const char* name;
    bool runtimeDir;
};

TEST(AvatarPicker, squareJPEGIsTheMiddleSquareOverWhiteWrittenPrivately)
{
    const FolderCase cases[] = {{"runtime folder", true}, {"cache folder without a runtime folder", false}};
    for (const FolderCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder runtime;
        ScopedEnv env("XDG_RUNTIME_DIR", c.runtimeDir ? std::optional(QFile::encodeName(runtime.path())) : std::nullopt);
        const QString expectedFolder = c.runtimeDir
            ? runtime.file("Tarvel")
            : QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + "/Tarvel-private";
        // The photo lies in the temporary folder itself and not in "Tarvel" below it, so it does
        // not mix with what squareJPEG writes.
        const QString photo = runtime.write("photo.png", pngBytes(photoWithTransparentCorners()));

        const std::optional<QString> jpeg = AvatarPickerModel::squareJPEG(photo);
        ASSERT_TRUE(jpeg);
        const QFileInfo info(*jpeg);
        EXPECT_EQ(info.absolutePath(), QDir(expectedFolder).absolutePath());
        EXPECT_TRUE(QRegularExpression("^tarvel-avatar-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.jpg$")
                        .match(info.fileName()).hasMatch()) << info.fileName().toStdString();
        // Only the owner may read the picture or enter its folder. The folder is checked as well,
        // since the cache folder's own rights may be wider.
        EXPECT_EQ(modeOf(*jpeg), 0600);
        EXPECT_EQ(modeOf(expectedFolder), 0700);

        QImage written(*jpeg, "JPEG");
        ASSERT_FALSE(written.isNull());
        // The 2000 pixel square is scaled down to 512. Had the full width of 3000 been squeezed in
        // instead, each blue strip would be about 85 pixels wide and cover the point (12, 256),
        // which must be red.
        EXPECT_EQ(written.size(), QSize(512, 512));
        // These points lie outside the disc, where the photo is transparent. JPEG has no
        // transparency, so they show which colour was put beneath it.
        for (QPoint corner : {QPoint(3, 3), QPoint(508, 3), QPoint(3, 508), QPoint(508, 508)})
            EXPECT_TRUE(near(written.pixelColor(corner), 255, 255, 255))
                << corner.x() << "," << corner.y() << " " << written.pixelColor(corner).name().toStdString();
        // The disc fills the square's middle and reaches its sides: no blue strip came along.
        for (QPoint inside : {QPoint(256, 256), QPoint(12, 256), QPoint(500, 256), QPoint(256, 12)})
            EXPECT_TRUE(near(written.pixelColor(inside), 255, 0, 0))
                << inside.x() << "," << inside.y() << " " << written.pixelColor(inside).name().toStdString();
        // In the second case the file lies in the cache folder and not in the temporary one, so
        // nothing else would clear it away.
        QFile::remove(*jpeg);
    }
}

// A camera stores a photo as the sensor saw it and says in its orientation tag how to turn it:
// the square is cut from the photo as the user sees it, never sideways or upside down.
TEST(AvatarPicker, squareJPEGTurnsAPhotoTheWayItsTagSays)
{
    TempFolder runtime;
    ScopedEnv env("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    // As seen: portrait, red above, green below.
    QImage seen(800, 1200, QImage::Format_RGB32);
    seen.fill(Qt::red);
    // The middle square of 800 by 1200 runs from y = 200 to 1000, so the colours meet at its
    // centre, at 256 of 512. Rows 100 and 412 therefore lie well inside red and green.
    QPainter(&seen).fillRect(0, 600, 800, 600, Qt::green);

    // The stored turn and the turn the tag asks for add up to a full circle. Tag 6 asks for 90
    // degrees clockwise when shown, so the picture is stored turned by 270.
    struct Case {
        quint16 orientation;
        int storedTurn; // degrees clockwise from the picture as seen to the picture as stored
    } cases[] = {{1, 0}, {3, 180}, {6, 270}, {8, 90}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        // With 90 or 270 the stored picture is 1200 by 800, so sizes taken before the turn would
        // not fit the picture as seen.
        const QImage stored = seen.transformed(QTransform().rotate(c.storedTurn));
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(stored.save(&buffer, "JPEG", 95));
        const QString photo = runtime.write(QStringLiteral("photo-%1.jpg").arg(c.orientation),
                                            withExifOrientation(jpeg, c.orientation));

        const std::optional<QString> square = AvatarPickerModel::squareJPEG(photo);
        ASSERT_TRUE(square);
        const QImage written(*square, "JPEG");
        ASSERT_EQ(written.size(), QSize(512, 512));
        // Two points in each half, left and right: a square left sideways would have its colours
        // side by side and fail at one of them, and one upside down would fail at both.
        for (QPoint top : {QPoint(100, 100), QPoint(412, 100)})
            EXPECT_TRUE(near(written.pixelColor(top), 255, 0, 0)) << top.x() << "," << top.y();
        for (QPoint bottom : {QPoint(100, 412), QPoint(412, 412)})
            EXPECT_TRUE(near(written.pixelColor(bottom), 0, 255, 0)) << bottom.x() << "," << bottom.y();
        QFile::remove(*square);
    }
}

TEST(AvatarPicker, uploadsThePreparedFileAndRemovesItWhenTheUploadEnds)
{
    TempFolder runtime;
    ScopedEnv env("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    const QString photo = runtime.write("photo.png", pngBytes(photoWithTransparentCorners()));

    struct Case {
        const char* name;
        bool succeeds;
        QString problem;
    };
    const Case cases[] = {
        {"upload succeeds", true, ""},
        {"upload fails with the store's sentence", false, "Sign in to your account."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString uploaded;
        bool existedDuringUpload = false;
        // Holds the model's callback, so the upload stays unfinished until the test ends it and
        // the state in between can be checked.
        AvatarEnvironment::Done finishUpload;
        // The file is looked at inside the hook, because it has to be complete when the hook is
        // called. The variables it writes to are declared before the model and so outlive it.
        AvatarPickerModel model(AvatarEnvironment{.upload = [&](const QString& path, AvatarEnvironment::Done done) {
            uploaded = path;
            existedDuringUpload = QFileInfo::exists(path) && QImage(path).size() == QSize(512, 512);
            finishUpload = std::move(done);
        }, .remove = {}});
        EXPECT_TRUE(model.canUpload());
        EXPECT_FALSE(model.canRemove());

        // The count is read before the choice, so an equal count afterwards means that this photo
        // was not decoded on the main thread.
        const qint64 decodedHere = Raster::mainThreadDecodes();
        model.choose(QUrl::fromLocalFile(photo));
        // Read on a worker: working at once, the upload once the square is written.
        EXPECT_TRUE(model.working());
        // The hook setting the path is the sign that the worker is done and the square is written.
        // Until then the event loop must run, or the worker's result could not reach the model.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !uploaded.isEmpty(); }, 60000));
        EXPECT_EQ(Raster::mainThreadDecodes(), decodedHere);
        EXPECT_TRUE(existedDuringUpload);
        EXPECT_TRUE(model.working());
        EXPECT_TRUE(QFileInfo::exists(uploaded)); // still there while the upload runs

        finishUpload(c.succeeds, c.succeeds ? QString() : c.problem);
        // Deleted at once when the callback is called, whether the upload succeeded or failed, so
        // no wait is needed here.
        EXPECT_FALSE(QFileInfo::exists(uploaded));
        EXPECT_FALSE(model.working());
        EXPECT_EQ(model.problem(), c.problem);
        // The folder must be empty and not just lack the uploaded file, so a file left
        // half-written under another name would be noticed too.
        EXPECT_TRUE(QDir(runtime.file("Tarvel")).entryList(QDir::Files).isEmpty());
    }
}

TEST(AvatarPicker, anUnreadableFileShowsTheSentenceAndLeavesNothingBehind)
{
    TempFolder runtime;
    ScopedEnv env("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    // The name says PNG but the content is plain text, so it is the reading that has to fail and
    // not a check of the name.
    const QString notAPicture = runtime.write("notes.png", "hello");
    int uploads = 0;
    AvatarPickerModel model(AvatarEnvironment{.upload = [&](const QString&, AvatarEnvironment::Done) { ++uploads; }, .remove = {}});
    model.choose(QUrl::fromLocalFile(notAPicture));
    // choose() sets working() before it returns, so false here means the attempt is over and not
    // that it has yet to begin.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.working(); }, 60000));
    EXPECT_EQ(uploads, 0);
    EXPECT_EQ(model.problem(), "That file could not be read as a picture.");
    // The list is also empty when the folder was never made, so the test holds whether or not the
    // failure came before that.
    EXPECT_TRUE(QDir(runtime.file("Tarvel")).entryList(QDir::Files).isEmpty());
}

TEST(AvatarPicker, withoutHooksNothingRunsAndTheButtonsAreOff)
{
    TempFolder runtime;
    ScopedEnv env("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    const QString photo = runtime.write("photo.png", pngBytes(photoWithTransparentCorners()));
    // Made without an environment, so both hooks are empty. choose() and remove() must then do
    // nothing instead of calling an empty function, which would throw.
    AvatarPickerModel model;
    EXPECT_FALSE(model.canUpload());
    EXPECT_FALSE(model.canRemove());
    model.choose(QUrl::fromLocalFile(photo));
    model.remove();
    // Checked without a wait: working() would already be true here if choose() had started a
    // worker.
    EXPECT_FALSE(model.working());
    EXPECT_TRUE(QDir(runtime.file("Tarvel")).entryList(QDir::Files).isEmpty());
}

TEST(AvatarPicker, theControlOffersOnlyWhatItsHooksAndTheAccountAllow)
{
    struct Case {
        const char* name;
        bool hasPicture;
    };
    for (const Case& c : {Case{"no picture on the account", false}, Case{"a picture on the account", true}}) {
        SCOPED_TRACE(c.name);
        QmlHarness harness;
        // Registered before the QML is loaded, because the control may ask for its icons as soon
        // as it is created.
        registerIconProvider(harness.engine());
        ASSERT_TRUE(harness.loadText(QStringLiteral(R"(
import QtQuick
import TarvelPet
Item { width: 400; height: 120
    AvatarPicker { objectName: "picker"; x: 8; y: 8; width: 380; hasPicture: %1 }
}
)").arg(c.hasPicture ? "true" : "false").toUtf8())) << harness.errors().toStdString();
        QQuickItem* choose = harness.item("avatarChooseButton");
        // The button is found even when it is hidden, so the checks below can tell a hidden button
        // from one that does not exist.
        QQuickItem* remove = harness.item("avatarRemoveButton");
        ASSERT_TRUE(choose && remove);
        EXPECT_TRUE(choose->isVisible());
        EXPECT_FALSE(choose->isEnabled()); // no upload hook yet
        // Being visible follows the account's picture, while being enabled needs a hook. With a
        // picture but no remove hook the button is shown and stays off.
        EXPECT_EQ(remove->isVisible(), c.hasPicture);
        EXPECT_FALSE(remove->isEnabled());
        EXPECT_FALSE(harness.item("avatarWorking")->isVisible());
        EXPECT_FALSE(harness.item("avatarProblem")->isVisible());
        // Saved beside the test program, one picture for each case, to be looked at by eye;
        // nothing here compares it.
        harness.grab(QCoreApplication::applicationDirPath()
                     + QStringLiteral("/avatar-picker-%1.png").arg(c.hasPicture));
    }
}
