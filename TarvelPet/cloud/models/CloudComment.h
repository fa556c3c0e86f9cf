#pragma once

// Comments on a work.

#include "CloudRecord.h"

#include <QMetaType>

// The writer of a comment.
struct CloudCommentAuthor {
    Q_GADGET
    Q_PROPERTY(QVariant id READ idForQml)
    Q_PROPERTY(QString name MEMBER name)

public:
    std::optional<QString> id;
    QString name;

    static CloudCommentAuthor decode(const TarvelKit::JSONDecoder& d);
    bool operator==(const CloudCommentAuthor& other) const;

    // Read by QML (see CloudModels.h).
    QVariant idForQml() const { return cloudVariant(id); }
};

// One comment on a work ("comments_list"); its identity is `id`.
struct CloudComment {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QVariant parentId READ parentIdForQml)
    Q_PROPERTY(QDateTime createdAt MEMBER createdAt)
    Q_PROPERTY(CloudCommentAuthor author MEMBER author)
    Q_PROPERTY(QString lang MEMBER lang)
    Q_PROPERTY(QString text MEMBER text)
    Q_PROPERTY(bool translated MEMBER translated)
    Q_PROPERTY(qint64 likes MEMBER likes)
    Q_PROPERTY(bool mine MEMBER mine)

public:
    using Author = CloudCommentAuthor;

    QString id;
    std::optional<QString> parentId;         // the comment this one answers
    QDateTime createdAt;
    CloudCommentAuthor author;
    QString lang;                            // language tag of `text`
    QString text;
    bool translated = false;                 // `text` is a translation
    qint64 likes = 0;
    bool mine = false;                       // the signed-in user wrote it

    static CloudComment decode(const TarvelKit::JSONDecoder& d);
    bool operator==(const CloudComment& other) const;

    // Read by QML (see CloudModels.h).
    QVariant parentIdForQml() const { return cloudVariant(parentId); }
};
