#pragma once

// The figures and texts of the friends' pets and the litters, apart from any view: the picture
// well of a friend's pet card, a pet's species line, a portrait's public address, the odds bars
// of a litter, a litter card's title, status line and fill, a kitten's picture and sex, and the
// user's pets that may pair with a friend's pet. Sizes round halves away from zero.

#include "cloud/models/CloudLitter.h"
#include "cloud/models/CloudLitterRules.h"
#include "cloud/models/CloudPetCard.h"

#include <ObjectPackage.h>

#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QTimeZone>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>
#include <vector>

namespace litters {

// Height of a friend's pet card's picture well for a card `width` wide (width × 80 / 96).
int petWellHeight(double width);

// The species line of a pet: the catalogue's name (from `speciesName`), else the id with each
// word capitalised; empty without a species.
QString speciesLine(const std::optional<QString>& species,
                    const std::function<std::optional<QString>(const QString&)>& speciesName);

// The public address of a card's portrait (`publicURL` of a bucket and a path): the bucket is the
// store with every "supabase:" removed. None without a card or a portrait.
std::optional<QUrl> portraitURL(const std::optional<CloudPetCard>& card,
                                const std::function<QUrl(const QString& bucket, const QString& path)>& publicURL);

// One column of the odds bars.
struct OddsColumn {
    qint64 size = 0;
    double weight = 0;
    QString percent;    // "<1%" below 1, else the rounded weight and "%"
    double barHeight = 0; // weight × 64 / top, at least 4
    bool solid = false; // the largest weight (ties included)
    QString accessibleName; // "%1 kittens: %2 percent"
    bool operator==(const OddsColumn&) const = default;
};
inline constexpr double oddsBarHeight = 64;
inline constexpr double oddsBarFloor = 4;
std::vector<OddsColumn> oddsColumns(const CloudLitterRules& rules);
// The average litter size with one fraction digit in `locale` ("3.1").
QString averageText(const CloudLitterRules& rules, const QLocale& locale = QLocale());
// The third fact's detail: litters per pet and days between, 3 and 14 without rules.
QString restDetail(const std::optional<CloudLitterRules>& rules);

// A litter card's title: the parents' names joined with " & ".
QString litterTitle(const CloudLitter& litter);
// A litter card's status line; dates in the abbreviated style of `locale` in `zone`.
QString statusLine(const CloudLitter& litter, const QLocale& locale = QLocale(),
                   const QTimeZone& zone = QTimeZone::systemTimeZone());
// The request waits for the user's answer (the card's accent fill).
bool awaitsAnswer(const CloudLitter& litter);

// What a kitten's picture square shows, first match winning.
enum class KittenPicture {
    picture, // its `url` parses as an address
    failed,  // its drawing failed
    drawing, // still being drawn
};
KittenPicture kittenPicture(const CloudLitterKitten& kitten);
// "Boy" for "male", "Girl" for "female", else empty.
QString kittenSex(const std::optional<QString>& sex);
// The user may name the kitten and bring it home.
bool canBringHome(const CloudLitterKitten& kitten);

// The user's pets that may pair with a friend's pet of `species`, in library order: pets, not
// visitors or demo pets, whose card species (`cardSpecies`) equals `species` (two absent species
// are equal), and that the person signed in may act for (`owns`, the account store's rule
// CloudAccount::ownsPackage: another account's adopted or brought-back pet is left out; a pet
// without a cloud record is the computer's, and asking for a litter registers it).
std::vector<TarvelKit::ObjectPackage> candidates(
    const std::vector<TarvelKit::ObjectPackage>& packages, const std::optional<QString>& species,
    const std::function<std::optional<QString>(const TarvelKit::ObjectPackage&)>& cardSpecies,
    const std::function<bool(const TarvelKit::ObjectPackage&)>& owns);
// The species of a package's pet card, its manifest's species tag without a card file.
std::optional<QString> packageSpecies(const TarvelKit::ObjectPackage& package);

} // namespace litters

// The figures for QML: `LitterFigures.petWellHeight(width)` and the rest.
class LitterFigures : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE int petWellHeight(double width) const { return litters::petWellHeight(width); }
    Q_INVOKABLE QString speciesLine(const QVariant& species) const;
    // The portrait address of a CloudPetCard under the app's cloud; empty without one.
    Q_INVOKABLE QUrl portrait(const QVariant& card) const;
    // The columns of a CloudLitterRules as {size, percent, barHeight, solid, accessibleName}.
    Q_INVOKABLE QVariantList oddsColumns(const QVariant& rules) const;
    Q_INVOKABLE QString averageText(const QVariant& rules) const;
    Q_INVOKABLE QString restDetail(const QVariant& rules) const;
    Q_INVOKABLE QString title(const QVariant& litter) const;
    Q_INVOKABLE QString statusLine(const QVariant& litter) const;
    Q_INVOKABLE bool awaitsAnswer(const QVariant& litter) const;
    // "picture", "failed" or "drawing".
    Q_INVOKABLE QString kittenPicture(const QVariant& kitten) const;
    Q_INVOKABLE QString kittenSex(const QVariant& kitten) const;
    Q_INVOKABLE bool canBringHome(const QVariant& kitten) const;
};
