#pragma once

// Pets as other users see them, and references to stored files.

#include "CloudRecord.h"

#include <QMetaType>

// The bucket of a file record's store: the store with every "supabase:" removed
// ("supabase:pet-media" and "pet-media" name the same bucket).
inline QString storageBucket(QString store)
{
    return store.remove(QStringLiteral("supabase:"));
}

// A reference to a stored file.
struct CloudPetCardFile {
    Q_GADGET
    Q_PROPERTY(QString store MEMBER store)
    Q_PROPERTY(QString path MEMBER path)
    Q_PROPERTY(QVariant bytes READ bytesForQml)
    Q_PROPERTY(QString bucket READ bucket)

public:
    QString store;                           // "supabase:<bucket>" as recorded when saved
    QString path;                            // inside the bucket
    std::optional<qint64> bytes;

    static CloudPetCardFile decode(const TarvelKit::JSONDecoder& d);
    bool operator==(const CloudPetCardFile& other) const;

    // The storage bucket named by `store`.
    QString bucket() const { return storageBucket(store); }

    // Read by QML (see CloudModels.h).
    QVariant bytesForQml() const { return cloudVariant(bytes); }
};

size_t qHash(const CloudPetCardFile& value, size_t seed = 0);

// The public card of a pet inside other replies; its identity is `id`.
struct CloudPetCard {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString code MEMBER code)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QVariant species READ speciesForQml)
    Q_PROPERTY(QVariant breed READ breedForQml)
    Q_PROPERTY(QVariant sex READ sexForQml)
    Q_PROPERTY(QVariant birthday READ birthdayForQml)
    Q_PROPERTY(QVariant portrait READ portraitForQml)
    Q_PROPERTY(QVariant visitor READ visitorForQml)

public:
    using File = CloudPetCardFile;

    QString id;                              // the pet's cloud identifier
    QString code;
    QString name;
    std::optional<QString> species;
    std::optional<QString> breed;
    std::optional<QString> sex;
    std::optional<QString> birthday;         // as text, not read as a date
    std::optional<CloudPetCardFile> portrait;
    std::optional<CloudPetCardFile> visitor; // the package a friend's app downloads when the pet visits

    static CloudPetCard decode(const TarvelKit::JSONDecoder& d);
    bool operator==(const CloudPetCard& other) const;

    // Read by QML (see CloudModels.h).
    QVariant speciesForQml() const { return cloudVariant(species); }
    QVariant breedForQml() const { return cloudVariant(breed); }
    QVariant sexForQml() const { return cloudVariant(sex); }
    QVariant birthdayForQml() const { return cloudVariant(birthday); }
    QVariant portraitForQml() const { return cloudVariant(portrait); }
    QVariant visitorForQml() const { return cloudVariant(visitor); }
};

size_t qHash(const CloudPetCard& value, size_t seed = 0);
