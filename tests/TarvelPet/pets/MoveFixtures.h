#pragma once

// A pet package on disk with two clips cut from one 64 × 16 sheet of four coloured 16 × 16 frames
// (red, green, blue, yellow): "hop" loops at 10 fps over all four, "bow" plays them once; "hop2"
// shows the same frames from a copy of the sheet under another path.

#include "TempFolder.h"

#include "ObjectManifest.h"
#include "ObjectPackage.h"

#include <QColor>
#include <QDir>
#include <QImage>

namespace MoveFixtures {

inline const QColor frameColors[4] = {QColor(220, 40, 40), QColor(40, 200, 60), QColor(40, 60, 220),
                                      QColor(230, 210, 30)};

inline TarvelKit::Clip sheetClip(const QString& sheet, TarvelKit::Clip::Span span, double fps = 10)
{
    using TarvelKit::FrameRect;
    return TarvelKit::Clip(sheet, {FrameRect(0, 0, 16, 16), FrameRect(16, 0, 16, 16), FrameRect(32, 0, 16, 16),
                                   FrameRect(48, 0, 16, 16)},
                           std::nullopt, std::nullopt, fps, span, std::nullopt, std::nullopt, std::nullopt, false,
                           std::nullopt);
}

struct MovePackage {
    TempFolder folder;
    QString root = folder.file(QStringLiteral("Pet"));
    std::optional<TarvelKit::ObjectPackage> package;

    MovePackage()
    {
        QDir().mkpath(root + QStringLiteral("/look"));
        QImage sheet(64, 16, QImage::Format_ARGB32);
        for (int i = 0; i < 4; ++i)
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x)
                    sheet.setPixelColor(16 * i + x, y, frameColors[i]);
        sheet.save(root + QStringLiteral("/look/moves.png"), "PNG");
        sheet.save(root + QStringLiteral("/look/moves-2.png"), "PNG");
        TarvelKit::Look look;
        look.still = QStringLiteral("look/moves.png");
        look.clips[QStringLiteral("hop")] =
            sheetClip(QStringLiteral("look/moves.png"), TarvelKit::Clip::Span::loop(QStringLiteral("stand")));
        look.clips[QStringLiteral("bow")] =
            sheetClip(QStringLiteral("look/moves.png"), TarvelKit::Clip::Span::once(QStringLiteral("stand")));
        look.clips[QStringLiteral("hop2")] =
            sheetClip(QStringLiteral("look/moves-2.png"), TarvelKit::Clip::Span::loop(QStringLiteral("stand")));
        package.emplace(root, TarvelKit::ObjectManifest(TarvelKit::ObjectID(QStringLiteral("me/tom")),
                                                        TarvelKit::LocalizedText{{QStringLiteral("en"), QStringLiteral("Tom")}},
                                                        look));
        package->save();
    }
};

} // namespace MoveFixtures
