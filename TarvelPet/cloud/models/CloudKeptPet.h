#pragma once

// The pets whose copies are saved in cloud storage ("my_pets").

#include "CloudRecord.h"
#include "CloudPetCard.h"

#include <QMetaType>

// One stored file of a kept pet.
struct CloudKeptPetFile {
    Q_GADGET
    Q_PROPERTY(QString kind MEMBER kind)
    Q_PROPERTY(QString store MEMBER store)
    Q_PROPERTY(QString path MEMBER path)
    Q_PROPERTY(QVariant bytes READ bytesForQml)
    Q_PROPERTY(QString bucket READ bucket)

public:
    QString kind;                            // "package", "portrait", "visitor", ...
    QString store;                           // "supabase:<bucket>" as the saved copies registered it
    QString path;                            // the object's path inside its bucket
    std::optional<qint64> bytes;

    static CloudKeptPetFile decode(const TarvelKit::JSONDecoder& d);
    bool operator==(const CloudKeptPetFile& other) const;

    // The storage bucket named by `store` ("supabase:pet-vault" -> "pet-vault").
    QString bucket() const { return storageBucket(store); }

    // Read by QML (see CloudModels.h).
    QVariant bytesForQml() const { return cloudVariant(bytes); }
};

// A pet whose copy is saved in cloud storage: one "my_pets" element as the saved copies read it.
// Its identity is `id`.
struct CloudKeptPet {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString code MEMBER code)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QVariant species READ speciesForQml)
    Q_PROPERTY(QVariant localObjectId READ localObjectIdForQml)
    Q_PROPERTY(QString status MEMBER status)
    Q_PROPERTY(QVariantList files READ filesForQml)
    Q_PROPERTY(QVariant packageFile READ packageFileForQml)

public:
    using File = CloudKeptPetFile;

    QString id;                              // the pet's cloud identifier
    QString code;
    QString name;
    std::optional<QString> species;
    std::optional<QString> localObjectId;    // the piece identifier on the computer that registered it
    QString status;                          // the copy's state word ("deleted" is not listed)
    std::vector<CloudKeptPetFile> files;     // may be empty

    static CloudKeptPet decode(const TarvelKit::JSONDecoder& d);
    bool operator==(const CloudKeptPet& other) const;

    // The first file, in list order, of kind exactly "package"; none when there is none.
    std::optional<CloudKeptPetFile> packageFile() const;
    QVariant packageFileForQml() const { return cloudVariant(packageFile()); }

    // Read by QML (see CloudModels.h).
    QVariant speciesForQml() const { return cloudVariant(species); }
    QVariant localObjectIdForQml() const { return cloudVariant(localObjectId); }
    QVariantList filesForQml() const { return cloudVariant(files); }
};
