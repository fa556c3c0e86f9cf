#pragma once

// The open dialogs for pictures: the photo of a pet being made and the Studio's "Bring a picture".
// Both list one filter covering everything they take first, then one filter per kind of file with
// no pattern listed twice, and open in the user's Pictures folder. Main thread.

#include <QString>
#include <QStringList>
#include <optional>

namespace PictureDialogs {

// The dialog's filters for a photo: "All pictures (…)" first, then one per kind.
QStringList photoFilters();
// The dialog's filters for "Bring a picture": "All pictures and videos (…)" first, then
// "All pictures (…)" and "Videos (…)".
QStringList uploadFilters();
// Where both dialogs open: the Pictures folder, the home folder when there is none.
QString startFolder();

// Shows the dialog with those filters; the chosen file, none on cancel.
std::optional<QString> pick(const QString& title, const QStringList& filters);

} // namespace PictureDialogs
