#pragma once

// A series pack: a named, ordered list of piece ids (market works and starter pieces) put together
// by one author, and the one key under which every sheet compares those ids.

#include "cloud/models/CloudRecord.h"

#include <QMetaType>

struct WorkSeries {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString description MEMBER description)
    Q_PROPERTY(QVariant authorId READ authorIdForQml)
    Q_PROPERTY(QString authorName MEMBER authorName)
    Q_PROPERTY(QString sourceLang MEMBER sourceLang)
    Q_PROPERTY(QVariant coverWork READ coverWorkForQml)
    Q_PROPERTY(QStringList workIds MEMBER workIds)
    Q_PROPERTY(QDateTime createdAt MEMBER createdAt)
    Q_PROPERTY(bool mine MEMBER mine)

public:
    QString id;
    QString name;
    QString description;
    std::optional<QString> authorId;
    QString authorName;
    QString sourceLang;
    std::optional<QString> coverWork; // a piece id
    QStringList workIds;              // piece ids in order
    QDateTime createdAt;
    bool mine = false;                // the signed-in user made it

    static WorkSeries decode(const TarvelKit::JSONDecoder& d);
    bool operator==(const WorkSeries& other) const;

    QVariant authorIdForQml() const { return cloudVariant(authorId); }
    QVariant coverWorkForQml() const { return cloudVariant(coverWork); }
};

size_t qHash(const WorkSeries& value, size_t seed = 0);

// The key piece ids are compared by: every lower-case "tarvel/" removed, then "_" read as "-",
// then lower-cased. A prefix written with capitals is not removed, so it never matches.
QString seriesPieceKey(const QString& id);
bool sameSeriesPiece(const QString& a, const QString& b);
// Whether the series lists `pieceId` under any spelling of its key.
bool seriesHolds(const WorkSeries& series, const QString& pieceId);
