#pragma once

#include <QMap>
#include <QMetaType>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

// One app of the maker's catalogue, as decoded; rows of the More Apps section read it.
struct MoreAppsEntry {
    Q_GADGET
    QML_VALUE_TYPE(moreAppsEntry)
    Q_PROPERTY(QString id MEMBER id)               // keys the icon and names its cached file
    Q_PROPERTY(QString bundleID MEMBER bundleID)   // the app's desktop-file id ("org.example.App")
    Q_PROPERTY(QString name MEMBER name)           // shown as read: folded (MoreApps::decode)
    Q_PROPERTY(QUrl icon MEMBER icon)
    Q_PROPERTY(QUrl page MEMBER page)              // its web page, opened by "Get"
    Q_PROPERTY(QString localizedTagline MEMBER localizedTagline) // the tagline in the app's language

public:
    QString id;
    QString bundleID;
    QString name;
    QUrl icon;
    QUrl page;
    QMap<QString, QString> tagline; // language → text
    QString localizedTagline;

    // The tagline for `language`, else for "en", else "" (no step from "de-AT" to "de").
    QString taglineFor(const QString& language) const
    {
        if (auto found = tagline.constFind(language); found != tagline.cend())
            return *found;
        return tagline.value(QStringLiteral("en"));
    }

    bool operator==(const MoreAppsEntry&) const = default;
};
Q_DECLARE_METATYPE(MoreAppsEntry)
