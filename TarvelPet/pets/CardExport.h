#pragma once

// An identity card leaving the app as a PNG picture of 1284 × 810 pixels (the card at scale 3):
// "Save Image" writes it where the user chooses, "Share" hands it to the share menu. Both are
// offered under the card on the pet home page and run on the main thread.
//
// The file name is the pet's manifest name (never the card's name override) made into one safe
// file-name component, then " · TarvelPet.png"; names come from visitors, adoptions and the
// market, so nothing in them can point the file elsewhere.
//
// Saving: nothing happens when the card does not render; cancelling the location chooser writes
// nothing and sends nothing; a write that fails answers a sentence for the page's problem alert
// and sends nothing; a saved picture sends "pet_card_saved".
// Sharing: with no window of the app active nothing happens. The picture is written to the
// private temporary folder under the file name (replacing an earlier share of that name, which is
// how two pets of one name share one file) and the share menu opens at the pointer; opening it
// sends "pet_card_shared". The file stays there for the menu's entries and is removed when the
// app quits.

#include "pets/PetIDCard.h"

#include <QImage>
#include <QPoint>
#include <QStandardPaths>
#include <QString>
#include <functional>
#include <optional>

class SharePicker;

struct CardExportEnvironment {
    // Asks where to save, proposing a file name; the chosen path, or none when cancelled.
    std::function<std::optional<QString>(const QString& proposedName)> chooseLocation;
    // Draws the card as its picture; a null image when it does not render.
    std::function<QImage(const PetIDCard&)> render;
    // Writes a file into the private temporary folder, replacing one of that name; its path.
    std::function<std::optional<QString>(const QString& name, const QByteArray& bytes)> writeTemporary;
    // Whether a window of the app is active, and where the pointer is (global).
    std::function<bool()> hasActiveWindow;
    std::function<QPoint()> pointer;
    SharePicker* picker = nullptr;
    // Sends a usage event.
    std::function<void(const QString& event)> capture;
    // The preferred languages the manifest name is read in.
    std::function<QStringList()> languages;

    // The app's: a save dialog (the desktop portal's where present), the card at scale 3,
    // the private folder, the shared share menu and analytics.
    static CardExportEnvironment app();
};

namespace CardExport {

inline constexpr double scale = 3;

// "<manifest name> · TarvelPet.png", the name made safe (the package folder's name when it is
// empty).
QString fileName(const TarvelKit::ObjectPackage& package, const QStringList& languages);

// Saves the picture; none when it was saved, cancelled or did not render, else the sentence
// "The picture could not be saved. Try another location."
std::optional<QString> save(const PetIDCard& card, const CardExportEnvironment& environment = CardExportEnvironment::app());

// Shares the picture through the share menu.
void share(const PetIDCard& card, const CardExportEnvironment& environment = CardExportEnvironment::app());

// Writes a picture to be shared into the private temporary folder under `name`, replacing an
// earlier one of that name; the file is removed when the app quits. Its path, or none.
std::optional<QString> writeShared(const QString& name, const QByteArray& bytes);

// The save dialog: PNG only, the proposed name in the pictures folder, ".png" added when the
// user typed no extension.
std::optional<QString> chooseSaveLocation(const QString& proposedName);

// The desktop's save dialog for one kind of file: `proposedName` in the `location` folder (the home
// folder when there is none), files matching `filter`, "." + `suffix` added when the user typed no
// extension. The chosen path, or none when cancelled.
std::optional<QString> askSaveLocation(const QString& title, QStandardPaths::StandardLocation location,
                                       const QString& filter, const QString& suffix,
                                       const QString& proposedName);

} // namespace CardExport
