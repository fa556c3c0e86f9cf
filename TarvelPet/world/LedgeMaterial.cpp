/*
 * Supplies the built-in glass material and picks names and language codes from preference lists.
 * Material names go through localizedName(), which accepts prefixes, while currentAppLanguage()
 * accepts only whole codes.
 */
#include "world/LedgeMaterial.h"

#include "world/MaterialSection.h"
#include "base/AppLanguage.h"

#include <QLocale>

const LedgeMaterial& LedgeMaterial::glass()
{
    // Built once at the first call and then shared, so the returned reference stays valid. Its
    // photo is left unset, which makes LedgePhoto::faceImage() return nothing for it.
    static const LedgeMaterial material = [] {
        LedgeMaterial glass;
        glass.id = QStringLiteral("glass");
        glass.names = {{QStringLiteral("en"), QStringLiteral("Liquid Glass")},
                       {QStringLiteral("zh"), QStringLiteral("液态玻璃")}};
        glass.section = QStringLiteral("glass");
        glass.tile = 3.0;
        glass.front = QColor(0, 0, 0, 0);
        glass.back = QColor(0, 0, 0, 0);
        glass.roughness = 0.05;
        glass.specular = 0.55;
        glass.specularTint = QColor(255, 255, 255);
        glass.fresnel = 0.6;
        glass.occlusion = 0;
        glass.isGlass = true;
        return glass;
    }();
    return material;
}

QString LedgeMaterial::displayName() const
{
    return localizedName(names, id);
}

QString localizedName(const QMap<QString, QString>& names, const QString& fallback, const QStringList& languages)
{
    for (const QString& language : languages) {
        // The outer loop makes the user's order win over the map's. QMap walks its keys in
        // ascending order, so with both "zh" and "zh-Hans" present, "zh-Hans-CN" takes the "zh"
        // name.
        for (auto entry = names.begin(); entry != names.end(); ++entry) {
            if (language.startsWith(entry.key(), Qt::CaseSensitive))
                return entry.value();
        }
    }
    const auto english = names.constFind(QStringLiteral("en"));
    if (english != names.constEnd())
        return english.value();
    if (!names.isEmpty())
        return names.first();
    return fallback;
}

QString currentAppLanguage()
{
    return currentAppLanguage(QStringList{appLanguageTag()});
}

QString currentAppLanguage(const QStringList& languages)
{
    // Taken by value because the separator is rewritten: "zh_Hans" is looked up as "zh-Hans".
    for (QString language : languages) {
        language.replace(u'_', u'-');
        if (supportedLanguages().contains(language))
            return language;
    }
    return QStringLiteral("en");
}

#include "moc_LedgeMaterial.cpp"
