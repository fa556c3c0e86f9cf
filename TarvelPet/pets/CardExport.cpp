/*
 * Turns an identity card into a PNG and passes it to a chosen file or to the share menu, reaching
 * dialog, renderer and analytics through the callbacks of a CardExportEnvironment. Saving and
 * sharing both render first, so a null image ends the work before anything is asked or written.
 * Both build the file name the same way and send their usage event last, after the step before it
 * succeeded.
 */
#include "pets/CardExport.h"

#include "base/AppLanguage.h"
#include "base/Composed.h"
#include "pets/CardPainter.h"
#include "pictures/Raster.h"
#include "platform/SharePicker.h"
#include "base/Analytics.h"
#include "ui/PrivateFiles.h"

#include "Error.h"
#include "Files.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QWindow>
#include <set>

Q_LOGGING_CATEGORY(lcCardExport, "com.mivato.tarvel.card")

namespace {

// The files shared in this run, removed when the app quits.
void removeAtQuit(const QString& path)
{
    // Created on the first call and never deleted, so the quit handler finds it whatever the order
    // of static destruction. There is no lock, so calls must stay on one thread.
    static std::set<QString>* shared = nullptr;
    if (!shared) {
        shared = new std::set<QString>;
        // Connected once, together with the set; later calls only add a path. The application
        // object must exist by then.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] {
            for (const QString& file : *shared)
                QFile::remove(file);
            shared->clear();
        });
    }
    shared->insert(path);
}

} // namespace

std::optional<QString> CardExport::writeShared(const QString& name, const QByteArray& bytes)
{
    // An earlier share of the same name gives way (the private folder never writes through an
    // existing file).
    if (const std::optional<QString> folder = PrivateFiles::folder())
        QFile::remove(*folder + u'/' + name);
    const std::optional<QString> path = PrivateFiles::write(name, bytes);
    if (path)
        removeAtQuit(*path);
    return path;
}

CardExportEnvironment CardExportEnvironment::app()
{
    return Composed<CardExportEnvironment>::instance();
}

namespace CardExport {

QString fileName(const TarvelKit::ObjectPackage& package, const QStringList& languages)
{
    const QString name = package.manifest.name.resolved(languages);
    const QString fallback = package.manifest.id.safeFolderName().value_or(QString());
    // The ending is joined on after the cleaning and stays as written: a cleaned name of "Rex"
    // gives "Rex · TarvelPet.png".
    return TarvelKit::fileNameComponent(name, fallback) + QStringLiteral(" \u00B7 TarvelPet.png");
}

std::optional<QString> save(const PetIDCard& card, const CardExportEnvironment& environment)
{
    // render and chooseLocation are called unchecked and must be set; languages and capture may be
    // left empty.
    const QImage picture = environment.render(card);
    if (picture.isNull())
        return std::nullopt;
    const QStringList languages = environment.languages ? environment.languages() : QStringList();
    const std::optional<QString> path = environment.chooseLocation(fileName(card.package, languages));
    if (!path || path->isEmpty())
        return std::nullopt;
    try {
        Raster::writePNG(picture, *path);
    } catch (const TarvelKit::Error& error) {
        qCWarning(lcCardExport) << "cannot save the card to" << *path << ":" << error.describe();
        // The only exit that returns a text: none means there is nothing to report, not that a
        // file exists.
        return QCoreApplication::translate("PetIDCard", "The picture could not be saved. Try another location.");
    }
    if (environment.capture)
        environment.capture(QStringLiteral("pet_card_saved"));
    return std::nullopt;
}

void share(const PetIDCard& card, const CardExportEnvironment& environment)
{
    const QImage picture = environment.render(card);
    if (picture.isNull())
        return;
    // A missing hasActiveWindow callback counts as no active window.
    if (!environment.hasActiveWindow || !environment.hasActiveWindow() || !environment.picker)
        return;
    const QStringList languages = environment.languages ? environment.languages() : QStringList();
    QByteArray bytes;
    // Encoding in memory comes before writeTemporary, so a failure here leaves an earlier share of
    // that name untouched.
    try {
        bytes = Raster::pngData(picture);
    } catch (const TarvelKit::Error& error) {
        qCWarning(lcCardExport) << "cannot encode the card:" << error.describe();
        return;
    }
    const std::optional<QString> path = environment.writeTemporary(fileName(card.package, languages), bytes);
    if (!path) {
        qCWarning(lcCardExport) << "cannot write the card for sharing";
        return;
    }
    // show runs first, and the event is sent only when it returns true. Without a pointer callback
    // the menu gets the point (0, 0).
    if (environment.picker->show({{*path}, {}}, environment.pointer ? environment.pointer() : QPoint()) && environment.capture)
        environment.capture(QStringLiteral("pet_card_shared"));
}

std::optional<QString> chooseSaveLocation(const QString& proposedName)
{
    return askSaveLocation(QCoreApplication::translate("PetIDCard", "Save Image"), QStandardPaths::PicturesLocation,
                           QCoreApplication::translate("PetIDCard", "PNG image (*.png)"), QStringLiteral("png"),
                           proposedName);
}

std::optional<QString> askSaveLocation(const QString& title, QStandardPaths::StandardLocation location,
                                       const QString& filter, const QString& suffix,
                                       const QString& proposedName)
{
    QString folder = QStandardPaths::writableLocation(location);
    // Qt may answer an empty string or a folder that does not exist; both fall back to the home
    // folder.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    QFileDialog dialog(nullptr, title, folder, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(suffix);
    dialog.selectFile(proposedName);
    dialog.setWindowModality(Qt::ApplicationModal);
    if (QWindow* window = QGuiApplication::focusWindow()) {
        window->raise();
        window->requestActivate();
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    QString path = dialog.selectedFiles().first();
    if (path.isEmpty())
        return std::nullopt;
    // Covers a name that comes back bare despite the default suffix: with "png", "Rex" becomes
    // "Rex.png" and "Rex.jpg" stays.
    if (QFileInfo(path).suffix().isEmpty())
        path += u'.' + suffix;
    return path;
}

} // namespace CardExport
