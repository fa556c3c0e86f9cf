/*
 * Turns widths, prices and raw pet fields into the numbers and texts the hall's views show. The
 * free functions in namespace hall keep no state, and the HallFigures methods wrap them or format
 * a listing for QML. Every picture size passes through one rounding helper, while the grid rounds
 * down so its cards fit.
 */
#include "HallFigures.h"

#include "ListingPageModel.h"
#include "base/AppLanguage.h"

#include "cloud/CloudClient.h"
#include "world/ShippedAnimals.h"
#include "ui/DS.h"
#include "world/Shelf.h"

#include <AnimalSpecies.h>
#include <LocalizedText.h>

#include <QStringList>
#include <cmath>

namespace hall {

namespace {

// NaN and infinity are caught before the cast, since converting them to int is undefined.
int roundedSize(double value)
{
    if (!std::isfinite(value) || value <= 0)
        return 0;
    return int(std::round(value)); // halves away from zero
}

} // namespace

int cardWellHeight(double width)
{
    return roundedSize(width * 80 / 96);
}

int squareSide(double width)
{
    return roundedSize((width - 16) * 270 / 698);
}

// Flooring keeps the cards plus their gaps within the width: 3 columns with a gap of 20 in 701
// give (701 − 40) / 3 = 220.33, so 220.
GridColumns gridColumns(double width)
{
    const int columns = ds::card::columns(width);
    const double gap = ds::card::gap;
    return GridColumns{columns, std::max(0, int(std::floor((width - gap * (columns - 1)) / columns)))};
}

// The fee is rounded down, in the seller's favour: 99 pays 99 − 9 = 90, and 9 pays 9. feePercent
// is not read here, so the two must change together.
qint64 payout(qint64 price)
{
    // price × 10 / 100 truncates as price / 10 does, without overflowing for large prices.
    return price - price / 10;
}

// An unknown balance counts as 0, so the whole price is missing; a surplus gives 0.
qint64 shortfall(qint64 price, std::optional<qint64> available)
{
    return std::max<qint64>(0, price - available.value_or(0));
}

// The match is case-sensitive, and an unset value equals neither word.
std::optional<QString> sexText(const std::optional<QString>& sex)
{
    if (sex == QStringLiteral("male"))
        return QCoreApplication::translate("ListingPage", "Male");
    if (sex == QStringLiteral("female"))
        return QCoreApplication::translate("ListingPage", "Female");
    return std::nullopt;
}

// Only white space starts a new word, so "semi-long hair" becomes "Semi-long Hair".
QString capitalisedWords(const QString& text)
{
    QString out = text.toLower();
    bool start = true;
    for (qsizetype i = 0; i < out.size(); ++i) {
        if (out[i].isSpace()) {
            start = true;
        } else if (start) {
            out[i] = out[i].toUpper();
            start = false;
        }
    }
    return out;
}

// Empty strings count as absent, and with neither part the result is empty. An unnamed species
// "cat" with breed "Maine Coon" gives "Cat · Maine Coon"; the breed is never recased.
QString kindText(const std::optional<QString>& species, const std::optional<QString>& breed,
                 const std::function<std::optional<QString>(const QString&)>& speciesName)
{
    QStringList parts;
    if (species && !species->isEmpty()) {
        const std::optional<QString> name = speciesName ? speciesName(*species) : std::nullopt;
        parts.append(name ? *name : capitalisedWords(*species));
    }
    if (breed && !breed->isEmpty())
        parts.append(*breed);
    return parts.join(QStringLiteral(" \u00B7 "));
}

std::optional<QString> appSpeciesName(const QString& id)
{
    const std::optional<TarvelKit::Species> species = speciesCatalog().species(id);
    if (!species)
        return std::nullopt;
    return species->name.resolved(appLanguages());
}

} // namespace hall

QUrl HallFigures::portrait(const QVariant& listing) const
{
    if (!listing.canConvert<CloudPetListing>())
        return QUrl();
    return ListingPageModel::portraitURL(CloudClient::shared(), listing.value<CloudPetListing>());
}

QString HallFigures::cardName(const QString& name, qint64 price) const
{
    // Both values go into a single arg call, so a pet named "%2" does not swallow the price.
    return QCoreApplication::translate("ListingCard", "%1, %2 paw coins").arg(name, QString::number(price));
}

#include "moc_HallFigures.cpp"
