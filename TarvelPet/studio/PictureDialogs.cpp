/*
 * Builds the name filters for the Studio's open dialogs and runs the dialog. One table of picture
 * kinds feeds both filter lists, so a kind added there reaches both. The caller hands either list
 * to pick, which blocks until the dialog closes.
 */
#include "PictureDialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <vector>

namespace {

// The title stays untranslated source text until photoFilters passes it to tr.
struct Kind {
    const char* title;
    QStringList patterns;
};

// One entry per kind of picture, each pattern in one kind only.
std::vector<Kind> pictureKinds()
{
    return {
        {QT_TRANSLATE_NOOP("PictureDialogs", "JPEG pictures"), {"*.jpg", "*.jpeg"}},
        {QT_TRANSLATE_NOOP("PictureDialogs", "PNG pictures"), {"*.png"}},
        {QT_TRANSLATE_NOOP("PictureDialogs", "HEIC pictures"), {"*.heic", "*.heif"}},
        {QT_TRANSLATE_NOOP("PictureDialogs", "WebP pictures"), {"*.webp"}},
        {QT_TRANSLATE_NOOP("PictureDialogs", "GIF pictures"), {"*.gif"}},
        {QT_TRANSLATE_NOOP("PictureDialogs", "TIFF pictures"), {"*.tif", "*.tiff"}},
        {QT_TRANSLATE_NOOP("PictureDialogs", "BMP pictures"), {"*.bmp"}},
    };
}

const QStringList videoPatterns = {QStringLiteral("*.mp4"), QStringLiteral("*.m4v"), QStringLiteral("*.mov")};

// The context must match the one in the QT_TRANSLATE_NOOP marks, or the lookup falls back to the
// source text.
QString tr(const char* text)
{
    return QCoreApplication::translate("PictureDialogs", text);
}

// "PNG pictures" with "*.png" gives "PNG pictures (*.png)"; Qt takes the patterns from the
// parentheses.
QString filter(const QString& title, const QStringList& patterns)
{
    return title + QStringLiteral(" (") + patterns.join(u' ') + u')';
}

QStringList allPicturePatterns(bool animated)
{
    QStringList patterns;
    for (const Kind& kind : pictureKinds())
        patterns += kind.patterns;
    // No kind in the table lists this pattern, so only the upload filters offer it.
    if (animated)
        patterns.push_back(QStringLiteral("*.apng"));
    return patterns;
}

} // namespace

namespace PictureDialogs {

QStringList photoFilters()
{
    QStringList filters{filter(tr("All pictures"), allPicturePatterns(false))};
    for (const Kind& kind : pictureKinds())
        filters.push_back(filter(tr(kind.title), kind.patterns));
    return filters;
}

QStringList uploadFilters()
{
    const QStringList pictures = allPicturePatterns(true);
    return {filter(tr("All pictures and videos"), pictures + videoPatterns), filter(tr("All pictures"), pictures),
            filter(tr("Videos"), videoPatterns)};
}

QString startFolder()
{
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // Qt can name a Pictures folder that does not exist, hence the check on disk.
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir())
        return pictures;
    return QDir::homePath();
}

std::optional<QString> pick(const QString& title, const QStringList& filters)
{
    QFileDialog dialog(nullptr, title, startFolder());
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(filters);
    // The covering filter must stay first to be preselected; value(0) gives an empty string for an
    // empty list.
    dialog.selectNameFilter(filters.value(0));
    dialog.setWindowModality(Qt::ApplicationModal);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

} // namespace PictureDialogs
