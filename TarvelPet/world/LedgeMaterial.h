#pragma once

#include "base/AppLanguage.h"

#include <QColor>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <optional>

// One material the ledge can be drawn in: a tiled photo of a surface with a few lighting values,
// or the built-in glass look. Equal when every field is equal.
struct LedgeMaterial {
    Q_GADGET
    QML_VALUE_TYPE(ledgeMaterial)
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString section MEMBER section)
    Q_PROPERTY(double tile MEMBER tile)
    Q_PROPERTY(QColor front MEMBER front)
    Q_PROPERTY(QColor back MEMBER back)
    Q_PROPERTY(bool isGlass MEMBER isGlass)
    // The display name for the preferred languages (the id when the material has no names).
    Q_PROPERTY(QString name READ displayName)
    Q_PROPERTY(QString photo READ photoPath)

public:
    QString id;
    QMap<QString, QString> names;    // display name per language code
    QString section;                 // a material section's raw value, or any other text
    std::optional<QString> photo;    // path of the colour photo tiled over the ledge's face
    double tile = 3.0;               // one repeat of the photo, in Dock heights
    QColor front;                    // bottom of the face's base gradient
    QColor back;                     // top of the face's base gradient
    double roughness = 0;            // 0 polished … 1 matt
    double specular = 0;             // highlight along the rim
    QColor specularTint;             // colour of the highlight and of the sheen
    double fresnel = 0;              // sheen over the face
    double occlusion = 0;            // contact shadow along the seam
    bool isGlass = false;
    std::optional<QString> author;
    std::optional<QString> license;
    std::optional<QUrl> source;

    bool operator==(const LedgeMaterial&) const = default;

    // The glass material: the default of the world settings and the answer for an id that names
    // no material.
    static const LedgeMaterial& glass();

    QString displayName() const;
    QString photoPath() const { return photo.value_or(QString()); }
};

// The name of a language-code map to show: the first key that begins one of the preferred
// languages (in their order; a plain, case-sensitive prefix test, so "zh-Hans-CN" matches "zh-Hans"
// and "zh"), else the "en" name, else any name, else `fallback`.
QString localizedName(const QMap<QString, QString>& names, const QString& fallback,
                      const QStringList& languages = appLanguages());

// The language the app's texts are in, as one of the 16 supported codes: the loaded translation's
// (appLanguageTag), else "en".
QString currentAppLanguage();
// The first of `languages` that is exactly one of the 16 supported codes once "_" reads as "-";
// else "en".
QString currentAppLanguage(const QStringList& languages);
