#pragma once

// `tarvelpet --render-cards <folder>`: for every pet the world store holds (templates tagged
// "pet", in the order of their ids) an identity card, "<name>-<language>.png" (1284 × 810), and a
// picture of the pet standing in its little room, "<name>-room.png" (468 × 468), written into the
// folder; then the process ends. Other options:
//   --pets <names>  only pets whose manifest name is in the comma-separated list (exactly;
//                   empty pieces dropped);
//   --name <text>   this name printed on every card (the files keep the manifest names);
//   --sample        missing card details filled in for the pictures only: breed "Domestic
//                   Shorthair", sex female, born about three years ago (card.json is untouched).
// For --pets and --name the first occurrence counts; one given as the last argument is absent.
//
// File names are the manifest names made into safe file-name components: a pet named "../evil"
// writes "-evil-en.png" inside the folder, never outside it. Every file that cannot be drawn
// or written is a failure; the run goes on with the next file and the launch hook prints one line
// per failure and ends the process with status 1. No pets at all is not a failure.
//
// Runs headless on the main thread at launch, before the stage, the account or the network.

#include "pets/PetIDCard.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

class Shelf;
class World;

struct RenderOptions {
    std::optional<QStringList> pets; // --pets, empty pieces dropped
    std::optional<QString> name;     // --name
    bool sample = false;             // --sample

    static RenderOptions parse(const QStringList& arguments);
    bool operator==(const RenderOptions&) const = default;
};

struct RenderFailure {
    QString file;   // the path that was not written
    QString reason; // in plain words
    bool operator==(const RenderFailure&) const = default;
};

struct RenderEnvironment {
    Shelf* shelf = nullptr;          // the templates
    World* world = nullptr;          // the daylight of the room pictures (none: the shared world)
    CardContext context;             // languages, locale, time
    std::function<TarvelKit::PetCard(const TarvelKit::ObjectPackage&)> card;              // petCard
    std::function<std::optional<QDateTime>(const TarvelKit::ObjectPackage&)> joined;      // joinedDate

    static RenderEnvironment app();
};

// The language part of the file names: the first two characters of the first preferred language;
// "en" when there is none or it is the C locale ("C", "POSIX").
QString renderLanguageTag(const QStringList& languages);

// The card of a pet with --sample: missing breed, sex and birthday filled in.
TarvelKit::PetCard sampleCard(TarvelKit::PetCard card, const QDateTime& now, const QTimeZone& zone);

// The room picture of a package: GroundedPreview without a life, 210 × 210 with 12 points around
// it, at scale 2. Null when it cannot be drawn.
QImage renderRoom(const TarvelKit::ObjectPackage& package, World* world = nullptr);

// Renders into `folder` (which exists) with the options in `arguments`; the files that failed.
std::vector<RenderFailure> renderPetCards(const QString& folder, const QStringList& arguments,
                                          const RenderEnvironment& environment = RenderEnvironment::app());

// The launch hook: renders, prints "tarvelpet: cannot write <file>: <reason>" on stderr for each
// failure, and answers a sentence saying how many files failed, or none when all were written.
std::optional<QString> renderCardsAtLaunch(const QString& folder, const QStringList& arguments);
