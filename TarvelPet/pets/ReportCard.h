#pragma once

// A pet's report card: its calendar year as a tall picture of 1080 × 1350 pixels. The hours it
// slept and stayed awake on the ledge and the strokes it got (counted on this computer by the pet
// diary) and, once the account's social year is loaded, the visits, gifts and kittens of the
// account (the same for every pet of the account) and its best friend.
//
// The card is made from plain values and drawn by QPainter, so the sheet's preview (the same image
// scaled down), the saved picture and the shared picture are one drawing. Faces: Comfortaa (the
// rounded face) where installed, else the default sans.

#include "cloud/models/CloudYear.h"
#include "life/PetDiary.h"

#include <QImage>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace TarvelKit {
struct ObjectPackage;
}

struct ReportCard {
    QString name;                  // the pet's display name
    int year = 0;                  // the calendar year shown
    QImage still;                  // the pet's still picture; null: none
    PetDiary::Year diary;          // the year on this computer
    std::optional<CloudYear> friends; // the account's social year; none: not loaded

    struct Row {
        QString value;
        QString label;
        bool operator==(const Row&) const = default;
    };

    static constexpr int width = 1080;
    static constexpr int height = 1350;

    // The card of a pet: its name resolved for the languages, its still picture (left out when its
    // path is unsafe or the picture unreadable), and the values given. The still is the one the
    // pictures' worker decoded (ObjectArt::image): on the main thread it is left out until it has
    // arrived (ObjectArt::Arrivals), never decoded there.
    static ReportCard make(const TarvelKit::ObjectPackage& package, const QStringList& languages, int year,
                           const PetDiary::Year& diary, std::optional<CloudYear> friends);

    // The rows, top to bottom: hours asleep, hours awake and strokes; then, once the social year is
    // loaded, visits made, visits hosted, the sum of pats, treats and paw prints, and the kittens
    // when there are any. Hours follow the locale's grouping; the counts are plain digits.
    std::vector<Row> rows(const QLocale& locale = QLocale()) const;

    // "<name>'s <year> on the Tarvel".
    QString title() const;
    // "Best friend: <name>" when the loaded year names one, else empty.
    QString bestFriendLine() const;

    // The card at 1080 × 1350 pixels.
    QImage render(const QLocale& locale = QLocale()) const;
};

namespace ReportCardText {

// Seconds as whole hours, a half going to the even neighbour, grouped as the locale groups
// integers ("0" for what is not a finite number).
QString hours(double seconds, const QLocale& locale);

// "<name> <year> · TarvelPet.png", the name made one safe file-name component (`fallback` when
// nothing of it is left).
QString fileName(const QString& name, int year, const QString& fallback);

} // namespace ReportCardText
