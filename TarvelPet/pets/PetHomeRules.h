#pragma once

// The rules of a pet's home page, as pure functions of what the stores hold: the page's widths,
// whether the pet is busy, the temperament words, which packs the moves sections list, the teach
// bar, the messages of the redraw and remake confirmations and which More menu entries are on.
// The page model (PetHomeModel) gathers the inputs on every change and hands them in.

#include "generation/PetForge.h"
#include "pets/TeachOffer.h"

#include <GenerationProfile.h>
#include <Look.h>
#include <Temperament.h>

#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// The widths the page lays out in, from the width W it is given: content C = min(W − 48, 720),
// inner B = C − 16, side S = round(B × 270 / 698) (halves away from zero; the live preview's side
// and the card's height) and card K = B − S.
struct PetHomeWidths {
    double content = 0;
    double inner = 0;
    double side = 0;
    double card = 0;
    bool operator==(const PetHomeWidths&) const = default;
};
PetHomeWidths petHomeWidths(double width);

// Redrawn now, or with a job that neither failed nor was interrupted.
bool petHomeBusy(bool redrawing, const std::optional<PetForge::Job>& job);

// The mood of a shown temperament: clamped to 0…1 (not a number: sleepy).
TarvelKit::Temperament::Mood temperamentMood(double value);
QString temperamentWord(TarvelKit::Temperament::Mood mood);
QString temperamentSummary(TarvelKit::Temperament::Mood mood);

// Which packs go in which moves section, in profile order.
struct PetMoveLists {
    std::vector<TarvelKit::GenerationProfile::PackSpec> learned;
    std::vector<TarvelKit::GenerationProfile::PackSpec> inTraining;
    std::vector<TarvelKit::GenerationProfile::PackSpec> available;
    bool stopped = false; // the job failed or was interrupted
};
PetMoveLists moveLists(const TarvelKit::GenerationProfile& profile, const TarvelKit::Look& look,
                       const std::optional<PetForge::Job>& job);
// How far the job is with a pack in training: its moves with a done step over its moves (0 without moves).
double packProgress(const TarvelKit::GenerationProfile::PackSpec& pack, const PetForge::Job& job);

// The side text of the "Learning" header: "done/steps" while the job runs, none once stopped.
std::optional<QString> learningSideText(const PetForge::Job& job, bool stopped);
// The button of a stopped job: "Try Again" after a failure, "Continue" after an interruption.
std::optional<QString> learningRestartTitle(const PetForge::Job& job, bool stopped);

// Minutes shown for an estimate: seconds / 60 rounded half away from zero, at least 1.
int teachMinutes(double seconds);

// What the teach bar under the selection grid shows.
struct TeachBarInputs {
    QSet<QString> chosen;                 // ticked pack ids
    std::optional<QString> blocker;       // demo mismatch, else older style
    bool busy = false;
    TeachOffer offer;                     // the offer for the choices
    QString offerNote;                    // its note
    double estimatedSeconds = 0;
    // Why nothing can be taught now: another purchase is starting or open (the account store's
    // sentence); none otherwise.
    std::optional<QString> purchaseWait;
    // Why no plan is sold for this pet (CloudAccount::planRefusal); none when one would let it
    // learn. Then the bar offers no plan: where the offer would lead to one, the Teach button
    // stays, disabled, and the note says what would let the pet learn.
    std::optional<QString> planRefusal;
};
struct TeachBar {
    QStringList chosenPacks; // the profile's packs that are ticked, profile order
    QStringList choices;     // what the Teach button sends
    int minutes = 1;
    QString note;
    // Teach button, or the offer's button ("Open Account", "Choose a Plan").
    bool teachButton = true;
    QString buttonTitle;
    bool buttonEnabled = false;
    // The offer the offer button performs (blocked, or noPlan for both noPlan and upgrade).
    TeachOffer buttonOffer;
};
TeachBar teachBar(const TarvelKit::GenerationProfile& profile, const TarvelKit::Look& look, const TeachBarInputs& in);

// The redraw confirmation's message, without a profile "".
struct RedrawFacts {
    bool hasProfile = true;
    int learnedCount = 0;
    bool demoMode = false;
    std::optional<qint64> relearnsLeft;  // none: no rights known for the pet
    std::optional<qint64> looksPerDay;   // none: no catalog, or without a daily allowance
};
QString redrawMessage(const RedrawFacts& facts);

// The remake confirmation.
struct RemakeFacts {
    std::optional<QString> demoMismatch;
    std::optional<QString> olderStyle; // only with a profile
    bool busy = false;
    bool hasProfile = true;
    QString offerNote; // the teach-offer note for this remake
    std::optional<QString> purchaseWait; // as TeachBarInputs::purchaseWait
    // Why no plan lets the pet learn here (another account's, adopted, a demo pet outside demo
    // mode); then nothing is made again.
    std::optional<QString> learnRefusal;
};
QString remakeMessage(const RemakeFacts& facts);
bool remakeOffered(const RemakeFacts& facts);
// The pet's look without every clip the pack's moves yield (what a remake plans against).
TarvelKit::Look lookWithoutPack(const TarvelKit::Look& look, const TarvelKit::GenerationProfile::PackSpec& pack,
                                const TarvelKit::GenerationProfile& profile);

// The More menu.
struct PetMenuFacts {
    bool busy = false;
    bool hasPhotos = false;
    bool demoMismatch = false;
    bool placed = false;
    bool exporting = false;
    bool visitor = false;
    bool adopted = false;        // "source/cloud.json" names where it was adopted from
    bool otherAccount = false;   // its cloud record belongs to another account than the signed-in one
    bool canExport = false;      // a video exporter is there
    bool canPublish = false;     // the public page sheet is there
    bool canRehome = false;      // the rehome sheet is there
};
struct PetMenu {
    bool redraw = false;
    bool size = false;
    bool exportVideo = false;
    bool exportReveal = false;
    bool exportLife = false;
    bool publicPage = false;
    bool rehome = false;
    bool remove = true;
    // "Edit" of its ID card.
    bool edit = true;
    bool operator==(const PetMenu&) const = default;
};
PetMenu petMenu(const PetMenuFacts& facts);
// A size choice is checked when the current size lies within 0.01 of its factor.
bool sizeChecked(double current, double factor);
