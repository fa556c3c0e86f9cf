#pragma once

// The Studio's intake of dropped and chosen files (Studio::acceptFile, in StudioIntake.cpp): a
// package is staged and installed, a picture is opened once and described once by the picture
// decoder, and what that answer says decides the rest: a cut-out becomes a sticker, a photo goes
// to the pet being made, anything else is refused with the sentence of its cause.

#include "PetCreationStore.h"
#include "PictureRefusal.h"
#include "Studio.h"
#include "cloud/BroughtIn.h"
#include "pictures/PictureDescription.h"
#include "pictures/Raster.h"

#include <ObjectLibrary.h>
#include <ObjectPackage.h>

#include <QImage>
#include <QMimeType>
#include <QString>
#include <functional>
#include <optional>

// A dropped package that would replace a piece the user has, waiting for the user's answer.
struct Studio::Replacing {
    TarvelKit::StagedPackage staged;
    SettledRecord settled;
    TarvelKit::ObjectPackage existing;
    std::function<void(const Note&)> say;
};

// Whether a file type is a picture's (an image type, or one derived from it).
bool isImageType(const QMimeType& type);

// Whether a file is a picture as far as the intake goes: one the decoder described as a picture
// (of a format the app reads, or of one it knows only to refuse), or one whose name says it is a
// picture (a damaged one). Its name's extension is looked at alone; the file is never opened again.
bool isPictureOrNamedOne(const QString& path, const PictureDescription& described);

// What the intake learns of a dropped picture, off the main thread: the file opened once and, when
// a photo's copy can be made of it (within the photo bound, into `store`), copied from that
// descriptor; the decoder's description of what was copied (else of the file), and the picture
// decoded once from the same descriptor, small (Cutout::marginCheckSide), for whether it is
// readable, whether it stands on transparent margins and, for a cut-out, the sticker's still.
struct DroppedPicture {
    Raster::PictureFile file; // what was described: the copy, else the file itself
    QString copy;             // the copy in the creation's photos; empty when none was made
    std::optional<QString> copyFailure; // why no copy could be made of a file within the bound
    PictureDescription described;
    bool readable = false;
    bool margins = false;
    QImage still; // a cut-out's still, at most Stickers::stillSide
    // Why it is not taken, when it is not: as a photo (unreadable, too large, not a picture, a file
    // over the photo bound), or as a sticker (the ledge's shape rule on what the maker would make of the cut-out).
    std::optional<PictureRefusal> refusal;
};

// Looks at a dropped picture as above; `store`: where a photo's copy goes (none: no copy is made,
// the file itself is looked at), named `name`. A copy that is not a photo to keep (a cut-out, a
// refusal) is removed here. Any thread (it waits for the decoder).
DroppedPicture lookAtDroppedPicture(const QString& path, const std::optional<PetCreationStore>& store, const QUuid& name);
