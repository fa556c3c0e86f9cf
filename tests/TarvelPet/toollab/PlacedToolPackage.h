/*
 * Writes a complete object package under a library folder and returns it: one solid-colour picture
 * serves as both the still and the only pose, and the optional arguments decide whether a screen
 * file and a motion are added.
 */
#pragma once

// A local tool's package on disk for the placed-tool tests: a real still picture (a solid
// colour), optionally a screen ("surfaces.json") and motion.

#include "ObjectPackage.h"
#include "TempFolder.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QRectF>
#include <optional>

inline TarvelKit::ObjectPackage writePlacedTool(const QString& library, const QString& id,
                                                std::optional<QRectF> screen, bool moves,
                                                QColor still = QColor(40, 160, 90), QSize stillSize = QSize(40, 40))
{
    using namespace TarvelKit;
    // Slashes in the id become double underscores, so "local/lamp" gives the single folder
    // "local__lamp"; the manifest keeps the id unchanged.
    const QString folder = library + u'/' + QString(id).replace(u'/', QStringLiteral("__"));
    QDir().mkpath(folder + QStringLiteral("/look"));
    QImage picture(stillSize, QImage::Format_ARGB32);
    picture.fill(still);
    picture.save(folder + QStringLiteral("/look/still.png"));
    // QImage::save does not create folders, so each one has to exist before its picture is
    // written.
    QDir().mkpath(folder + QStringLiteral("/look/poses"));
    picture.save(folder + QStringLiteral("/look/poses/stand.png"));
    ObjectManifest manifest = ObjectManifest::pet(ObjectID(id), LocalizedText{{QStringLiteral("en"), id}},
                                                  QStringLiteral("stand"), 1, 0);
    manifest.tags = {QStringLiteral("local-tool")};
    manifest.version = QStringLiteral("0.1.7");
    manifest.look.still = QStringLiteral("look/still.png");
    manifest.look.motion.clear();
    if (moves)
        manifest.look.motion.push_back(Motion::breathe);
    // Position and size, not two corners: QRectF(1, 2, 30, 20) is written as [1, 2, 30, 20].
    if (screen)
        writeTestFile(folder + QStringLiteral("/surfaces.json"),
                      QStringLiteral(R"({"screen": [%1, %2, %3, %4]})")
                          .arg(screen->x()).arg(screen->y()).arg(screen->width()).arg(screen->height())
                          .toUtf8());
    ObjectPackage package(folder, manifest);
    package.save();
    return package;
}
