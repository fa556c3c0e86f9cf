#pragma once

// Who made a pet on this computer: the person signed in when it was brought home, kept inside the
// pet's own package as "source/maker.json", so it moves with the package. A package brought in from
// outside records its bringer the same way (cloud/BroughtIn.h), and a drop over a pet keeps that
// pet's maker. A pet made while nobody was signed in, or before makers were recorded, has no such
// file and is this computer's. Once the pet is registered, its cloud record
// names its owner, and that record answers instead (CloudAccount::ownsPackage).

#include <JSONCoding.h>
#include <ObjectPackage.h>

#include <QString>
#include <optional>

struct PetMaker {
    QString person; // the maker's user id

    bool operator==(const PetMaker&) const = default;

    // "person", a required string; other keys are ignored.
    static PetMaker decode(const TarvelKit::JSONDecoder& d);
    TarvelKit::JSONValue encode() const;

    // The file inside a package folder.
    static QString fileName() { return QStringLiteral("source/maker.json"); }

    // The maker the package names; none when the file is missing, unreadable or does not decode.
    static std::optional<PetMaker> read(const TarvelKit::ObjectPackage& package);
    // Whether the package holds the file at all, readable or not.
    static bool hasFile(const TarvelKit::ObjectPackage& package);
    // Writes the record atomically into <folder>/source/maker.json, making "source" first (a
    // drawn pet's folder before it is installed). Throws TarvelKit::FileError.
    static void write(const PetMaker& maker, const QString& folder);
    // Takes the record out of a package folder staged from outside (a dropped folder or archive, a
    // Market download): a maker is only ever recorded here (when a pet is made or brought in),
    // never taken from a file, which could otherwise name anyone. Throws TarvelKit::FileError when
    // it cannot.
    static void forgetIn(const QString& folder);
};
