#pragma once

// The pet being made in the Studio, kept on disk between runs: the folder "PetCreation" of the data
// folder holds the record "draft.json", copies of the chosen photos in "photos" and the folder of
// the current generation attempt ("attempt-<generationID>"), where the pet generator keeps its work
// so that a later try continues the generation it started.
//
// draft.json is one compact JSON object (sorted keys); "demo" and "expectedObjectID" are left out
// while absent; the card's dates are numbers of seconds since 2001-01-01 00:00:00 UTC. Every key
// but those two is required, unknown keys are ignored. A record that reads but fails a consistency
// check (generationID not a UUID, a photo key other than "face"/"side", a photo value that is not a
// bare file name, a named photo that is not a file in "photos" or is larger than photoByteLimit) is
// refused as a whole.
//
// Failures are TarvelKit::FileError: a record that cannot be decoded or fails a check carries
// EBADMSG (the "not in the correct format" sentence of creationErrorSentence), a write that fails
// the system's error. Synchronous, on the caller's thread: the main thread, but for storePhoto.

#include <ObjectID.h>
#include <PetCard.h>

#include <QByteArray>
#include <QString>
#include <QUuid>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <vector>

class PetCreationStore {
public:
    struct Saved {
        std::map<QString, QString> photos; // "face"/"side" -> file name in "photos"
        TarvelKit::PetCard card = emptyCard();
        QString name;
        std::vector<QString> preset; // carried from reading to writing as it is
        bool editedSpecies = false;
        bool editedBreed = false;
        bool editedLooks = false;
        std::optional<bool> demo; // absent until making starts
        QString generationID;
        bool making = false;
        std::optional<TarvelKit::ObjectID> expectedObjectID;

        // A fresh record: nothing chosen, the given attempt id.
        static Saved fresh(const QUuid& generationID);
        static TarvelKit::PetCard emptyCard();

        bool operator==(const Saved&) const = default;
    };

    // The file operations the store uses, replaceable so that tests can make them fail (tests run
    // as root, where permissions do not). Each throws TarvelKit::FileError; empty: the real one.
    struct Operations {
        std::function<void(const QString& path, const QByteArray& bytes)> writeFile; // atomic
        std::function<void(const QString& from, const QString& to)> copyFile;
        std::function<void(const QString& path)> removeTree;
        std::function<void(const QString& from, const QString& to)> moveAside; // never replaces
    };

    explicit PetCreationStore(QString root, Operations operations = {});

    const QString& root() const { return m_root; }
    QString draftPath() const;
    QString photosFolder() const;
    QString attemptFolder(const QString& generationID) const;

    // The kept record; none when there is no "draft.json". Throws FileError.
    std::optional<Saved> load() const;
    // Writes the record atomically, making the folder first. Throws FileError.
    void save(const Saved& saved) const;
    // The most a photo's file may hold: a photo is kept as the person gave it, and no photo a
    // camera or a phone takes comes near it. A larger file is refused before anything is written.
    static constexpr qint64 photoByteLimit = qint64(64) << 20;
    // Whether the open file `opened` holds more than photoByteLimit (or cannot be measured).
    static bool overPhotoBound(int opened);
    // Copies a photo into "photos" as "<name>.<the source's extension as it is>" ("<name>." for a
    // source without one) and answers the copy's path. Throws FileError: EFBIG, naming the source,
    // for a file over photoByteLimit (found by its size before copying, or by what it gives while
    // it is read: nothing past the bound is written, nor is the part copied kept). Any thread:
    // the Studio copies on a worker.
    QString storePhoto(const QString& source, const QUuid& name) const;
    // The same from the file already opened: `opened` is a descriptor of `source`, read from its
    // start (the path is not opened again); -1: the path is opened.
    QString storePhoto(const QString& source, const QUuid& name, int opened) const;
    // Removes the whole folder; nothing when it does not exist. Throws FileError.
    void remove() const;
    // Moves the whole folder aside to "<root>.unreadable-<id>" and answers that path; none when
    // there was no folder. Throws FileError.
    std::optional<QString> setAside(const QUuid& id) const;
    // Removes a folder, ignoring failures (an abandoned attempt).
    void removeQuietly(const QString& path) const;

    // The record's JSON bytes and back (decoding failures throw FileError as load does).
    static QByteArray encode(const Saved& saved);
    static Saved decode(const QByteArray& bytes, const QString& path);

private:
    QString m_root;
    Operations m_operations;
};

// The sentence a failure of the creation store (or of the making's saves) shows the user.
QString creationErrorSentence(const std::exception& error);
QString creationErrorSentence(const std::exception_ptr& error);
