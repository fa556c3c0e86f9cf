#pragma once

// A pet's identity card: what animal it is, its breed and colouring in the user's own words, its
// sex, when it was born and when it came home. The app keeps one per pet package as "card.json".

#include "JSONCoding.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>
#include <array>
#include <optional>
#include <vector>

namespace TarvelKit {

struct TARVELKIT_EXPORT PetCard {
    enum class Sex { male, female, unknown };
    static constexpr std::array<Sex, 3> allSexes{Sex::male, Sex::female, Sex::unknown};
    // The case's text is its name.
    static QString text(Sex sex);
    static std::optional<Sex> sexFromText(const QString& text);

    std::optional<QString> species;     // a species id of the species catalog, such as "cat"
    std::optional<QString> breed;       // in the user's words
    std::vector<QString> looks;         // colour and appearance words, in the user's order
    std::optional<Sex> sex;
    std::optional<QDateTime> birthday;  // exact or estimated
    bool birthdayIsApproximate;
    std::optional<QDateTime> cameHome;

    PetCard(std::optional<QString> species, std::optional<QString> breed, std::vector<QString> looks,
            std::optional<Sex> sex, std::optional<QDateTime> birthday, bool birthdayIsApproximate,
            std::optional<QDateTime> cameHome);

    // Whole years from `birthday` to `on`, counted on the Gregorian calendar in `zone`: the years
    // between the two local dates, less one when the local month, day and time of `on` come before
    // those of the birthday. Never below 0; none without a birthday (or with an invalid date or
    // zone). A birthday on 29 February comes round on 1 March in common years: a pet born on
    // 29 February 2020 is 0 on 28 February 2021 and 1 on 1 March 2021.
    std::optional<qint64> age(const QDateTime& on, const QTimeZone& zone) const;

    // Sets `birthday` to `now` moved back by `years` (negative counts as 0) in `zone`, keeping the
    // local time of day; 29 February lands on 28 February in a common year. When no such date can
    // be given (an invalid `now` or zone, or a count beyond any calendar), `birthday` becomes
    // absent. Always marks the birthday approximate; the other fields stay.
    void setAge(qint64 years, const QDateTime& now, const QTimeZone& zone);

    // The breed, then every look word, each trimmed, empty ones dropped, joined by ", ".
    QString appearance() const;

    // All seven fields; dates by their exact time value.
    bool operator==(const PetCard&) const = default;

    // Missing keys and null take the defaults: no species, breed, sex or dates; no looks; false.
    static PetCard decode(const JSONDecoder& d);
    // "looks" and "birthdayIsApproximate" always; the others only when present.
    JSONValue encode() const;
};

template <>
struct TARVELKIT_EXPORT JSONCodec<PetCard::Sex> {
    static const char* expected() { return "a string"; }
    static PetCard::Sex decode(const JSONDecoder& d);
    static JSONValue encode(PetCard::Sex v) { return PetCard::text(v); }
};

} // namespace TarvelKit
