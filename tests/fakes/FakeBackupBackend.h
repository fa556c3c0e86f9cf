#pragma once

// The saved copies of pets on the fake backend: "set_pet_file" registers a stored file of a pet,
// "update_pet" keeps the pet's details, "my_pets" lists every pet of the caller with its files,
// and "delete_pet" forgets a pet's files and answers them, bucket by bucket as they were
// registered. Installed on a FakeCloud by the tests of the saved copies and by tarvel-fake-cloud.
//
// Each user's pets live here by cloud id. A pet appears on its first registered file or detail
// update; one that `account` holds (with a plan) is listed too, with its plan rights (the plan and
// its packs), so that the account store reads the same list. A deleted pet stays listed with
// status "deleted" and no files, as a real backend keeps the row. A file path outside
// "<caller's id>/" is refused with "bad_path". The storage objects themselves are FakeCloud's
// buckets. Main thread only.

#include "FakeCloud.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <map>
#include <optional>
#include <vector>

class FakeAccountBackend;

class FakeBackupBackend : public QObject {
    Q_OBJECT
public:
    struct File {
        QString kind;  // "package", "portrait", "visitor"
        QString store; // "supabase:<bucket>"
        QString path;
        qint64 bytes = 0;
        std::optional<QString> sha256;
    };

    struct Pet {
        QString code;
        QString name;
        QString status = QStringLiteral("kept");
        std::optional<QString> localObjectId;
        std::optional<QString> species;
        std::optional<QString> breed;
        std::optional<QString> sex; // "male", "female" or "unknown"
        QJsonObject patch;       // the last "p_patch" as sent
        std::vector<File> files; // in registration order; one per kind
    };

    // `account` (may be null) lends its users' plan rights to "my_pets".
    explicit FakeBackupBackend(FakeCloud& cloud, FakeAccountBackend* account = nullptr, QObject* parent = nullptr);

    // Registers the four procedures on the fake (replacing the account's "my_pets").
    void install();

    // The pets of a user by cloud id.
    std::map<QString, Pet>& pets(const QString& userId) { return m_pets[userId]; }
    // The pet (made on first use).
    Pet& pet(const QString& userId, const QString& petId);

    // The "my_pets" element of a pet, as the backend answers it.
    static QJsonObject listed(const QString& petId, const Pet& pet);

signals:
    // A file was registered: the fake's program prints these.
    void fileRegistered(const QString& userId, const QString& petId, const FakeBackupBackend::File& file);
    void petUpdated(const QString& userId, const QString& petId, const QJsonObject& patch);

private:
    FakeCloud& m_cloud;
    FakeAccountBackend* m_account;
    std::map<QString, std::map<QString, Pet>> m_pets;
};
