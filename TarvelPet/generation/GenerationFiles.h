#pragma once

// Where the generation engine keeps its files. Inside a pet package (paths relative to the package
// folder, "/" as separator): the photos the pet was made from, one plate and one canvas picture a
// pose, the canvas and cloud records, the cut-version stamp, history pictures, and the look's
// still, pose pictures and clip sheets. Outside it: the kept move videos, one folder a pet under
// the data folder's "Videos". Every path of the engine is spelled here and nowhere else.

#include <QString>
#include <QStringList>

namespace GenerationFiles {

inline const QString photo = QStringLiteral("source/photo.png");
inline const QString secondPhoto = QStringLiteral("source/photo-2.png");
inline const QString platesFolder = QStringLiteral("source/plates");
inline const QString canvasFolder = QStringLiteral("source/canvas");
inline const QString canvasRecord = QStringLiteral("source/canvas.json");
inline const QString cloudRecord = QStringLiteral("source/cloud.json");
inline const QString cutVersion = QStringLiteral("source/cut-version");
// What "source/cut-version" holds once a pet's moves are cut by this version (UTF-8, no line end).
inline const QByteArray currentCutVersion = QByteArrayLiteral("10");
inline const QString historyFolder = QStringLiteral("source/history");
inline const QString still = QStringLiteral("look/still.png");
inline const QString lookFolder = QStringLiteral("look");
// Where kept move videos travel inside a pet backup archive (never in an installed package).
inline const QString backupVideosFolder = QStringLiteral("source/videos");
// The folder of kept move videos inside the data folder.
inline const QString videosFolderName = QStringLiteral("Videos");

// The generator's picture of a pose, cut out, before it is placed on the canvas.
inline QString plate(const QString& pose) { return platesFolder + u'/' + pose + QStringLiteral(".png"); }
// A pose placed on the 1904 × 1088 canvas.
inline QString canvasPicture(const QString& pose) { return canvasFolder + u'/' + pose + QStringLiteral(".png"); }
// A copy of the still kept at a history event; `lowerCaseUuid` names it.
inline QString historyPicture(const QString& lowerCaseUuid) { return historyFolder + u'/' + lowerCaseUuid + QStringLiteral(".png"); }
inline QString posePicture(const QString& pose) { return QStringLiteral("look/poses/") + pose + QStringLiteral(".png"); }
inline QString clipSheet(const QString& clip) { return QStringLiteral("look/clips/") + clip + QStringLiteral(".png"); }
// A kept video inside a backup archive.
inline QString backupVideo(const QString& move) { return backupVideosFolder + u'/' + move + QStringLiteral(".mp4"); }
// A kept video relative to the videos folder: the pet's folder name (its id with "/" as "__"),
// then the move.
inline QString keptVideo(const QString& petFolderName, const QString& move)
{
    return petFolderName + u'/' + move + QStringLiteral(".mp4");
}

// The four items of a drawn look, swapped as one when a look is drawn again, in this order.
inline QStringList lookItems() { return {lookFolder, platesFolder, canvasFolder, canvasRecord}; }

} // namespace GenerationFiles
