/*
 * Works out ages and birthdays in a given time zone, joins the appearance words and converts the
 * card to and from JSON. The two age methods mirror each other: one counts whole years from the
 * stored birthday, the other replaces that birthday with one derived from a count of years. The
 * sex is stored as a word, and the same table serves reading and writing.
 */
#include "PetCard.h"

#include "TextKit.h"

#include <QStringList>
#include <algorithm>
#include <tuple>

namespace TarvelKit {

namespace {

// Indexed by the enum's number, so the order must follow the declaration of Sex. The words are
// also what the JSON holds; changing one makes cards already saved with it fail to decode.
const char* const sexTexts[] = {"male", "female", "unknown"};

// Years on a line without a year 0 (1 BC is -1 in QDate) made continuous, so differences across
// the start of the era count whole years.
qint64 continuousYear(int year)
{
    // From 1 BC (-1) to AD 1 the raw difference is 2; with -1 mapped to 0 it is 1.
    return year < 0 ? qint64(year) + 1 : qint64(year);
}

// Beyond this many years the answer would leave the range of dates a QDateTime can hold.
constexpr qint64 largestYearStep = 100'000'000;

} // namespace

QString PetCard::text(Sex sex)
{
    return QString::fromLatin1(sexTexts[size_t(sex)]);
}

std::optional<PetCard::Sex> PetCard::sexFromText(const QString& text)
{
    for (const Sex sex : allSexes)
        if (text == QLatin1String(sexTexts[size_t(sex)]))
            return sex;
    return std::nullopt;
}

PetCard::PetCard(std::optional<QString> species, std::optional<QString> breed, std::vector<QString> looks,
                 std::optional<Sex> sex, std::optional<QDateTime> birthday, bool birthdayIsApproximate,
                 std::optional<QDateTime> cameHome)
    : species(std::move(species)), breed(std::move(breed)), looks(std::move(looks)), sex(sex),
      birthday(std::move(birthday)), birthdayIsApproximate(birthdayIsApproximate), cameHome(std::move(cameHome))
{
}

std::optional<qint64> PetCard::age(const QDateTime& on, const QTimeZone& zone) const
{
    if (!birthday || !birthday->isValid() || !on.isValid() || !zone.isValid())
        return std::nullopt;
    // Both instants go to the same zone first, since one instant can fall on different dates in
    // different zones.
    const QDateTime from = birthday->toTimeZone(zone);
    const QDateTime to = on.toTimeZone(zone);
    if (!from.isValid() || !to.isValid())
        return std::nullopt;
    qint64 years = continuousYear(to.date().year()) - continuousYear(from.date().year());
    const auto within = [](const QDateTime& t) {
        return std::make_tuple(t.date().month(), t.date().day(), t.time().msecsSinceStartOfDay());
    };
    // Tuples compare month first, then day, then time. Born 15 June 2020 and asked on 14 June
    // 2023, the years differ by 3, but June 14 precedes June 15, so the age is 2.
    if (within(to) < within(from))
        --years;
    // A date before the birthday would give a negative count.
    return std::max<qint64>(years, 0);
}

void PetCard::setAge(qint64 years, const QDateTime& now, const QTimeZone& zone)
{
    const qint64 count = std::max<qint64>(years, 0);
    // Set before the checks below, so that an early return still leaves the birthday absent and
    // marked approximate.
    birthdayIsApproximate = true;
    birthday.reset();
    if (!now.isValid() || !zone.isValid() || count > largestYearStep)
        return;
    // The limit checked above also keeps the count within an int, so neither the cast nor the
    // negation overflows.
    const QDateTime moved = now.toTimeZone(zone).addYears(-int(count));
    if (moved.isValid())
        birthday = moved.toUTC();
}

QString PetCard::appearance() const
{
    // A breed of " Tabby " with the looks "" and "white paws" gives "Tabby, white paws".
    QStringList parts;
    const auto add = [&parts](const QString& entry) {
        const QString trimmed = trimmedText(entry);
        if (!trimmed.isEmpty())
            parts << trimmed;
    };
    if (breed)
        add(*breed);
    for (const auto& word : looks)
        add(word);
    return parts.join(QStringLiteral(", "));
}

PetCard PetCard::decode(const JSONDecoder& d)
{
    const auto k = d.keyed();
    return PetCard(k.optional<QString>("species"), k.optional<QString>("breed"),
                   k.value<std::vector<QString>>("looks", {}), k.optional<Sex>("sex"),
                   k.optional<QDateTime>("birthday"), k.value<bool>("birthdayIsApproximate", false),
                   k.optional<QDateTime>("cameHome"));
}

JSONValue PetCard::encode() const
{
    JSONValue::Object o;
    putIfPresent(o, "species", species);
    putIfPresent(o, "breed", breed);
    o["looks"] = toJSON(looks);
    putIfPresent(o, "sex", sex);
    putIfPresent(o, "birthday", birthday);
    o["birthdayIsApproximate"] = birthdayIsApproximate;
    putIfPresent(o, "cameHome", cameHome);
    return o;
}

PetCard::Sex JSONCodec<PetCard::Sex>::decode(const JSONDecoder& d)
{
    const QString text = d.decode<QString>();
    if (auto sex = PetCard::sexFromText(text))
        return *sex;
    d.dataCorrupted(QStringLiteral("Cannot initialize Sex from invalid String value %1").arg(text));
}

} // namespace TarvelKit
