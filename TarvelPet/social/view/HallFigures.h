#pragma once

// The Adoption Hall's figures and fact texts, apart from any view: the sizes of its pictures, a
// listed pet's "Kind" and "Sex" facts, the coins still missing to adopt it and what a seller gets
// for a price. Sizes round halves away from zero and are never below 0.

#include <QCoreApplication>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

namespace hall {

// Height of a listing card's picture well for a card `width` wide (width × 80 / 96).
int cardWellHeight(double width);
// Side of the listing page's picture square, and of an official pet's tile, for a page
// `width` wide ((width − 16) × 270 / 698).
int squareSide(double width);
// The grid of listing cards for a width: how many columns and how wide each is.
struct GridColumns {
    int columns = 1;
    int width = 0;
};
GridColumns gridColumns(double width);

// What the seller gets for `price` paw coins after the hall's 10 percent (truncated toward zero).
qint64 payout(qint64 price);
// The hall's fee in percent.
inline constexpr int feePercent = 10;
// The paw coins still missing to adopt at `price` with `available` (none: nothing known yet).
qint64 shortfall(qint64 price, std::optional<qint64> available);

// The "Sex" fact: "Male" for "male", "Female" for "female", no row for anything else.
std::optional<QString> sexText(const std::optional<QString>& sex);
// The "Kind" fact: the species' name (from `speciesName`, else the id with each word
// capitalised) and the breed, the present ones joined with " · ".
QString kindText(const std::optional<QString>& species, const std::optional<QString>& breed,
                 const std::function<std::optional<QString>(const QString&)>& speciesName);
// The app's species names in the user's languages; none for an id the catalogue does not hold.
std::optional<QString> appSpeciesName(const QString& id);
// Each word's first letter upper case, the rest lower case ("maine coon" → "Maine Coon").
QString capitalisedWords(const QString& text);

} // namespace hall

// The figures for QML: `HallFigures.cardWellHeight(width)` and the rest.
class HallFigures : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE int cardWellHeight(double width) const { return hall::cardWellHeight(width); }
    Q_INVOKABLE int squareSide(double width) const { return hall::squareSide(width); }
    Q_INVOKABLE int gridColumns(double width) const { return hall::gridColumns(width).columns; }
    Q_INVOKABLE int gridCardWidth(double width) const { return hall::gridColumns(width).width; }
    Q_INVOKABLE qint64 payout(qint64 price) const { return hall::payout(price); }
    // The public address of a listing's portrait (http or https), empty without one.
    Q_INVOKABLE QUrl portrait(const QVariant& listing) const;
    // "%1, %2 paw coins" for a card's accessible name, in one pass.
    Q_INVOKABLE QString cardName(const QString& name, qint64 price) const;
};
