#pragma once

// What every paper screen shares about papers: the texts of each kind, the outside registries
// whose look-up pages the desk opens, a paper's fact rows and look-up links, the rules on the
// list of papers (a pet's papers, whether it is verified, a number already on another animal),
// and the seven sample papers the list starts with. Nothing here reads or writes a file or
// reaches a server; the registries' addresses are only ever opened in the user's browser.
// Texts are looked up for the current language each time they are asked for.

#include "papers/Submission.h"
#include "papers/SocialSample.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

namespace Papers {

// Every kind, in the order the hand-in flow offers them.
const QList<PaperKind>& kinds();

QString title(PaperKind kind);        // "Pedigree certificate"
QString blurb(PaperKind kind);        // what it shows
QString source(PaperKind kind);       // where it comes from
QString numberLabel(PaperKind kind);  // "Certificate number"
QString issuerPrompt(PaperKind kind); // "The club's name"
// The icon of the kind in lists and tiles ("award", "syringe", "id-card", "scan-line").
QString icon(PaperKind kind);

// A status's word: "In review", "Verified", "Sent back".
QString statusTitle(const SubmissionStatus& status);

} // namespace Papers

// An outside registry: its name (shown, and its id) and its own look-up page, if it has one.
struct Registry {
    QString name;
    std::optional<QUrl> lookup;

    // The pedigree clubs, in order "CKU", "AKC", "CFA", "TICA"; built once.
    static const QList<Registry>& clubs();
    // The microchip search page; built once.
    static const std::optional<QUrl>& microchipLookup();
    // A valid https address of `text`, else none (the registry then offers no link).
    static std::optional<QUrl> address(const QString& text);

    bool operator==(const Registry&) const = default;
};

namespace Papers {

// The registries a paper of `kind` names: the clubs for a pedigree, none for the others.
QList<Registry> registries(PaperKind kind);

// A look-up link the desk offers for a paper.
struct Lookup {
    QString title;
    QUrl url;
    bool operator==(const Lookup&) const = default;
};

// The paper's fact rows: "Issued by", its number (under the kind's label), the microchip number
// when another kind gives one, and "Date on it". The first two even when empty.
QList<PetFile::Fact> facts(const Submission& paper);
// The club's look-up (issuer named exactly as a club of the kind) first, then the microchip
// look-up for a microchip record or a paper giving a chip.
QList<Lookup> lookups(const Submission& paper);

// The papers of `file`'s pet in list order; sent-back ones only on the user's own file.
QList<Submission> papersOf(const QList<Submission>& papers, const PetFile& file);
// Whether any paper of `file`'s pet is verified.
bool isVerified(const QList<Submission>& papers, const PetFile& file);
// The first paper of another pet, of the same kind, with exactly the same number; none for an
// empty number.
std::optional<Submission> clash(const QList<Submission>& papers, const Submission& paper);

// The seven sample papers of the sample pets (rows whose pet is missing are left out), each with
// its pet's file as its owner's papers show it, dated at the local start of its day and handed in
// its age before `now`.
QList<Submission> makeSamplePapers(const QList<SampleFriend>& friends, const QList<SampleOwnedPet>& others,
                                   const QDateTime& now);

// The message that tells the user of a decision on one of their own papers; none for a paper in
// review. `messages` gives the next id (one above the largest, 1 for none).
std::optional<SampleMessage> decisionMessage(const Submission& paper, const QList<SampleMessage>& messages);

} // namespace Papers
