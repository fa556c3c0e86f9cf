#pragma once

// The nearest birthdays among a friend's pets: which pet has its birthday today or within the
// coming seven days, counted in whole calendar days of the user's time zone.
//
// A pet's birthday is the plain date the backend keeps ("yyyy-MM-dd"). It is compared as a date,
// month and day against the local calendar day, never as an instant: an instant (noon UTC, say)
// falls on the next local day east of UTC+12, which would bring the birthday a day late. A pet
// born on 29 February has its birthday on 28 February in years without a 29 February.
//
// Pure functions; the caller passes the current moment and the zone.

#include "cloud/models/CloudPetCard.h"

#include <QDate>
#include <QDateTime>
#include <QTimeZone>
#include <optional>
#include <vector>

struct BirthdayCalendar {
    // One pet whose birthday comes within the week; `days` is 0 for today up to 7.
    struct Upcoming {
        CloudPetCard pet;
        int days = 0;
    };

    // How far ahead a birthday is announced, in days after today.
    static constexpr int horizon = 7;

    // The pets with a birthday within the week, nearest first; pets with the same distance keep
    // their list order. Pets without a birthday, or with one that is not a plain valid date,
    // are left out.
    static std::vector<Upcoming> upcoming(const std::vector<CloudPetCard>& pets, const QDateTime& now,
                                          const QTimeZone& zone);

    // A birthday text read strictly as a date: four-digit year, two-digit month and day; none
    // otherwise (no time, no spaces, no impossible dates).
    static std::optional<QDate> bornDate(const QString& text);

    // The day is the pet's birthday.
    static bool isBirthday(QDate born, QDate day);

    // The card's lines for one upcoming birthday.
    static QString title(const Upcoming& birthday);
    static QString subtitle(int days);
};
