#pragma once

// The user's notifications.

#include "CloudRecord.h"

#include <QMetaType>

// One notification of the user's inbox (the "items" of "notifications_list"). Its identity is
// `id`. The market store sets `read` on its own copy once the backend was told.
struct CloudNotice {
    Q_GADGET
    Q_PROPERTY(qint64 id MEMBER id)
    Q_PROPERTY(QString kind MEMBER kind)
    Q_PROPERTY(bool read MEMBER read)
    Q_PROPERTY(QDateTime createdAt MEMBER createdAt)
    Q_PROPERTY(QVariantMap payload READ payloadForQml)

public:
    qint64 id = 0;
    QString kind;                            // dotted event word such as "work.liked"
    bool read = false;
    QDateTime createdAt;
    std::map<QString, TarvelKit::JSONValue> payload; // the event's details; keys exactly as sent ("pet_name"), may be empty

    static CloudNotice decode(const TarvelKit::JSONDecoder& d);
    bool operator==(const CloudNotice& other) const;

    // A text detail: the payload's value under exactly `key` when it is a non-empty text; else none.
    std::optional<QString> string(const QString& key) const;
    // A numeric detail: the payload's number under exactly `key` cut toward zero (12.9 -> 12,
    // -3.7 -> -3); none for any other value (a text of digits included), and none for a number that
    // is not finite or whose integer part lies outside the 64-bit range.
    std::optional<qint64> integer(const QString& key) const;

    // The same two readers for QML: undefined where they give none.
    Q_INVOKABLE QVariant detailText(const QString& key) const { return cloudVariant(string(key)); }
    Q_INVOKABLE QVariant detailNumber(const QString& key) const { return cloudVariant(integer(key)); }

    // Read by QML (see CloudModels.h).
    QVariantMap payloadForQml() const { return cloudVariant(payload); }
};
