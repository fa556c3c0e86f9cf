#pragma once

// Works of the community market.

#include "CloudRecord.h"

#include <QMetaType>
#include <QCoreApplication>

// The author of a work.
struct CloudWorkAuthor {
    Q_GADGET
    Q_PROPERTY(QVariant id READ idForQml)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QVariant avatar READ avatarForQml)
    Q_PROPERTY(QVariant official READ officialForQml)
    Q_PROPERTY(QVariant deleted READ deletedForQml)

public:
    std::optional<QString> id;
    QString name;                            // may be empty
    std::optional<QString> avatar;
    std::optional<bool> official;
    std::optional<bool> deleted;

    static CloudWorkAuthor decode(const TarvelKit::JSONDecoder& d);
    bool operator==(const CloudWorkAuthor& other) const;

    // Read by QML (see CloudModels.h).
    QVariant idForQml() const { return cloudVariant(id); }
    QVariant avatarForQml() const { return cloudVariant(avatar); }
    QVariant officialForQml() const { return cloudVariant(official); }
    QVariant deletedForQml() const { return cloudVariant(deleted); }
};

size_t qHash(const CloudWorkAuthor& value, size_t seed = 0);

// The work another work was adapted from.
struct CloudWorkSource {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString authorName MEMBER authorName)

public:
    QString id;
    QString name;
    QString authorName;

    static CloudWorkSource decode(const TarvelKit::JSONDecoder& d);
    bool operator==(const CloudWorkSource& other) const;
};

size_t qHash(const CloudWorkSource& value, size_t seed = 0);

// The archive of a version.
struct CloudWorkPackage {
    Q_GADGET
    Q_PROPERTY(QString store MEMBER store)
    Q_PROPERTY(QString path MEMBER path)
    Q_PROPERTY(QVariant bytes READ bytesForQml)
    Q_PROPERTY(QVariant sha256 READ sha256ForQml)

public:
    QString store;                           // e.g. "supabase"
    QString path;                            // inside the public bucket "works"
    std::optional<qint64> bytes;
    std::optional<QString> sha256;           // lower-case hex; an archive installs only when it matches exactly

    static CloudWorkPackage decode(const TarvelKit::JSONDecoder& d);
    bool operator==(const CloudWorkPackage& other) const;

    // Read by QML (see CloudModels.h).
    QVariant bytesForQml() const { return cloudVariant(bytes); }
    QVariant sha256ForQml() const { return cloudVariant(sha256); }
};

size_t qHash(const CloudWorkPackage& value, size_t seed = 0);

// One published version of a work.
struct CloudWorkVersion {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(qint64 number MEMBER number)
    Q_PROPERTY(QVariant label READ labelForQml)
    Q_PROPERTY(QString license MEMBER license)
    Q_PROPERTY(QString status MEMBER status)
    Q_PROPERTY(CloudWorkPackage package MEMBER package)
    Q_PROPERTY(QVariant preview READ previewForQml)
    Q_PROPERTY(QStringList capabilities MEMBER capabilities)

public:
    QString id;
    qint64 number = 0;
    std::optional<QString> label;            // e.g. "1.0.0"
    QString license;                         // "open", "attribution", "share_alike", "no_adapt", ...
    QString status;                          // e.g. "active"
    CloudWorkPackage package;
    std::optional<QString> preview;          // picture path inside the bucket "works"
    QStringList capabilities;                // may be empty

    static CloudWorkVersion decode(const TarvelKit::JSONDecoder& d);
    bool operator==(const CloudWorkVersion& other) const;

    // Read by QML (see CloudModels.h).
    QVariant labelForQml() const { return cloudVariant(label); }
    QVariant previewForQml() const { return cloudVariant(preview); }
};

size_t qHash(const CloudWorkVersion& value, size_t seed = 0);

// The counters of a work.
struct CloudWorkStats {
    Q_GADGET
    Q_PROPERTY(qint64 installs MEMBER installs)
    Q_PROPERTY(qint64 likes MEMBER likes)
    Q_PROPERTY(qint64 favorites MEMBER favorites)
    Q_PROPERTY(qint64 adaptations MEMBER adaptations)
    Q_PROPERTY(qint64 comments MEMBER comments)

public:
    qint64 installs = 0;
    qint64 likes = 0;
    qint64 favorites = 0;
    qint64 adaptations = 0;
    qint64 comments = 0;

    static CloudWorkStats decode(const TarvelKit::JSONDecoder& d);
    bool operator==(const CloudWorkStats& other) const;
};

size_t qHash(const CloudWorkStats& value, size_t seed = 0);

// The signed-in user's own marks on a work.
struct CloudWorkMine {
    Q_GADGET
    Q_PROPERTY(bool liked MEMBER liked)
    Q_PROPERTY(bool favorited MEMBER favorited)
    Q_PROPERTY(bool installed MEMBER installed)
    Q_PROPERTY(bool author MEMBER author)

public:
    bool liked = false;
    bool favorited = false;
    bool installed = false;
    bool author = false;                     // the user is its author

    static CloudWorkMine decode(const TarvelKit::JSONDecoder& d);
    bool operator==(const CloudWorkMine& other) const;
};

size_t qHash(const CloudWorkMine& value, size_t seed = 0);

// One work of the community market ("market_list", "my_works", "my_reactions", "market_work",
// "market/publish"). Its identity is `id`; equal and hashed over all fourteen fields.
struct CloudWork {
    Q_GADGET
    Q_DECLARE_TR_FUNCTIONS(CloudWork)
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString kind MEMBER kind)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString description MEMBER description)
    Q_PROPERTY(QString sourceLang MEMBER sourceLang)
    Q_PROPERTY(QString status MEMBER status)
    Q_PROPERTY(QStringList tags MEMBER tags)
    Q_PROPERTY(QDateTime createdAt MEMBER createdAt)
    Q_PROPERTY(CloudWorkAuthor author MEMBER author)
    Q_PROPERTY(QVariant adaptedFrom READ adaptedFromForQml)
    Q_PROPERTY(QVariant version READ versionForQml)
    Q_PROPERTY(CloudWorkStats stats MEMBER stats)
    Q_PROPERTY(CloudWorkMine mine MEMBER mine)
    Q_PROPERTY(QVariant category READ categoryForQml)
    // The name shown for the author.
    Q_PROPERTY(QString authorName READ authorName)

public:
    using Author = CloudWorkAuthor;
    using Source = CloudWorkSource;
    using Version = CloudWorkVersion;
    using Package = CloudWorkPackage;
    using Stats = CloudWorkStats;
    using Mine = CloudWorkMine;

    QString id;
    QString kind;                            // "object", "tool", ...
    QString name;
    QString description;
    QString sourceLang;                      // language tag of name and description
    QString status;                          // "listed", "disabled", ...
    QStringList tags;                        // may be empty
    QDateTime createdAt;
    CloudWorkAuthor author;
    std::optional<CloudWorkSource> adaptedFrom;
    std::optional<CloudWorkVersion> version; // the version published now
    CloudWorkStats stats;
    CloudWorkMine mine;
    std::optional<QString> category;

    static CloudWork decode(const TarvelKit::JSONDecoder& d);
    bool operator==(const CloudWork& other) const;

    // "Official" for an official author (even a deleted one); the author's name while the account
    // exists and the name is not empty; else "Deleted user".
    QString authorName() const;

    // Read by QML (see CloudModels.h).
    QVariant adaptedFromForQml() const { return cloudVariant(adaptedFrom); }
    QVariant versionForQml() const { return cloudVariant(version); }
    QVariant categoryForQml() const { return cloudVariant(category); }
};

size_t qHash(const CloudWork& value, size_t seed = 0);
