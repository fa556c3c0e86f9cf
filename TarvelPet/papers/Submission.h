#pragma once

// A handed-in paper of a pet (a pedigree, a vaccination record, a licence or a microchip record)
// with the pictures of its pages and where its review stands. Papers live in memory only, in the
// sample store's `submissions` (papers/SocialSample.h): nothing of them is saved or sent.
//
// A plain value: copying a paper copies the pet's file in it; equality and hashing take every
// field. QML reads it as the value type `submission`.

#include "pets/PetFile.h"

#include <QDateTime>
#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <optional>

// The kinds of paper, in the order the hand-in flow offers them. Their raw values are
// "pedigree", "vaccination", "licence" and "microchip".
namespace PaperKinds {
Q_NAMESPACE
enum class PaperKind { pedigree, vaccination, licence, microchip };
Q_ENUM_NS(PaperKind)
} // namespace PaperKinds
using PaperKinds::PaperKind;

QString rawValue(PaperKind kind);
// Exactly one of the four raw values (case-sensitive); none for any other text.
std::optional<PaperKind> paperKind(const QString& raw);

// Where a paper's review stands: sent back with a reason, in review, or verified.
struct SubmissionStatus {
    Q_GADGET
    QML_VALUE_TYPE(submissionStatus)
    Q_PROPERTY(Case state MEMBER state CONSTANT)
    Q_PROPERTY(QString reason MEMBER reason CONSTANT)
    // Its word for the current language: "In review", "Verified", "Sent back".
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(bool isVerified READ isVerified CONSTANT)
    Q_PROPERTY(bool isReturned READ isReturned CONSTANT)

public:
    enum class Case { returned, inReview, verified };
    Q_ENUM(Case)

    Case state = Case::inReview;
    QString reason; // only for `returned`; empty otherwise

    QString title() const;
    bool isVerified() const { return state == Case::verified; }
    bool isReturned() const { return state == Case::returned; }

    static SubmissionStatus inReview() { return {Case::inReview, {}}; }
    static SubmissionStatus verified() { return {Case::verified, {}}; }
    static SubmissionStatus returned(const QString& reason) { return {Case::returned, reason}; }

    bool operator==(const SubmissionStatus& other) const
    {
        return state == other.state && (state != Case::returned || reason == other.reason);
    }
};

struct Submission {
    Q_GADGET
    QML_VALUE_TYPE(submission)
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(PetFile pet MEMBER pet CONSTANT)
    Q_PROPERTY(QString owner READ ownerText CONSTANT)
    Q_PROPERTY(bool hasOwner READ hasOwner CONSTANT)
    Q_PROPERTY(PaperKind kind MEMBER kind CONSTANT)
    Q_PROPERTY(QString issuer MEMBER issuer CONSTANT)
    Q_PROPERTY(QString number MEMBER number CONSTANT)
    Q_PROPERTY(QString chip MEMBER chip CONSTANT)
    Q_PROPERTY(QDateTime issued MEMBER issued CONSTANT)
    Q_PROPERTY(QStringList pages MEMBER pages CONSTANT)
    Q_PROPERTY(QDateTime handedIn MEMBER handedIn CONSTANT)
    Q_PROPERTY(SubmissionStatus status MEMBER status CONSTANT)

public:
    using Status = SubmissionStatus;

    QString id;                   // a fresh UUID text, or "<pet id>-<kind>" for a sample paper
    PetFile pet;                  // the pet's file as it was when the paper was made
    std::optional<QString> owner; // none: the user of this app
    PaperKind kind = PaperKind::pedigree;
    QString issuer;
    QString number;
    QString chip;                 // empty when the paper gives none
    QDateTime issued;             // the date on the paper
    QStringList pages;            // pictures of its pages, the front first
    QDateTime handedIn;
    Status status;

    QString ownerText() const { return owner.value_or(QString()); }
    bool hasOwner() const { return owner.has_value(); }

    bool operator==(const Submission&) const = default;
};

size_t qHash(const SubmissionStatus& status, size_t seed = 0);
size_t qHash(const Submission& paper, size_t seed = 0);
