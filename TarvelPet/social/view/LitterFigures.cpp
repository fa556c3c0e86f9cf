/*
 * Turns cloud records of pet cards, litters and kittens into the texts, sizes and states that the
 * QML views show. The functions in the namespace hold the rules; they keep no state and take
 * lookups such as a species name or a public address as arguments. The LitterFigures methods at
 * the end unpack a QVariant, pass it to the function for the same purpose and fall back to an
 * empty or default answer when the variant holds another type. Where a rule needs a name lookup or
 * a client, they supply the app's shared one.
 */
#include "LitterFigures.h"

#include "TextKit.h"
#include "HallFigures.h"
#include "cloud/CloudClient.h"
#include "cloud/CloudPet.h"
#include "world/PetFiles.h"
#include "ui/Formats.h"

#include <QCoreApplication>
#include <QStringList>
#include <algorithm>
#include <climits>
#include <cmath>

namespace litters {

// The product is rounded before the cast, which alone would cut the fraction off: a width of 110
// gives 91.67 and so 92, not 91. A negative width gives 0, and so does NaN, because max returns
// its first argument when the comparison is false.
int petWellHeight(double width)
{
    return int(std::max(0.0, std::round(width * 80.0 / 96.0)));
}

QString speciesLine(const std::optional<QString>& species,
                    const std::function<std::optional<QString>(const QString&)>& speciesName)
{
    if (!species || species->isEmpty())
        return QString();
    // Calling an unset std::function throws, so it is tested first. A lookup that knows no name
    // falls through to the id itself.
    if (speciesName)
        if (const std::optional<QString> name = speciesName(*species))
            return *name;
    return hall::capitalisedWords(*species);
}

std::optional<QUrl> portraitURL(const std::optional<CloudPetCard>& card,
                                const std::function<QUrl(const QString& bucket, const QString& path)>& publicURL)
{
    if (!card || !card->portrait)
        return std::nullopt;
    return publicURL(card->portrait->bucket(), card->portrait->path);
}

std::vector<OddsColumn> oddsColumns(const CloudLitterRules& rules)
{
    // The columns keep the order sortedOdds gives; nothing below sorts again.
    const std::vector<CloudLitterRules::Odds> odds = rules.sortedOdds();
    // For empty odds max_element would return end(), which must not be read, so top then stays 1
    // and the loop adds no column.
    double top = 1;
    if (!odds.empty())
        top = std::max_element(odds.begin(), odds.end(), [](const auto& a, const auto& b) { return a.weight < b.weight; })
                  ->weight;
    std::vector<OddsColumn> out;
    for (const CloudLitterRules::Odds& o : odds) {
        OddsColumn c;
        c.size = o.size;
        c.weight = o.weight;
        const qint64 rounded = qint64(std::round(o.weight));
        // The test uses the unrounded weight, so 0.6 shows "<1%" although it rounds to 1, while
        // 12.5 shows "13%".
        c.percent = o.weight < 1 ? QStringLiteral("<1%") : QString::number(rounded) + u'%';
        // Heights are relative to the largest weight: with a top of 40, a weight of 20 gives 20 ×
        // 64 / 40 = 32, and a weight of 1 gives 1.6, which is lifted to 4. A top of 0 is kept out
        // of the division and leaves the column at the floor.
        c.barHeight = std::max(top > 0 ? o.weight * oddsBarHeight / top : 0.0, oddsBarFloor);
        // Exact comparison of doubles works here, since top is a copy of one of these weights and
        // not a computed value.
        c.solid = o.weight == top;
        // The count picks the plural form and must be an int, so a larger size is clamped instead
        // of wrapping round. The percent goes in afterwards through arg.
        c.accessibleName = QCoreApplication::translate("LitterOdds", "%n kittens: %1 percent", nullptr,
                                                       int(std::clamp<qint64>(o.size, INT_MIN, INT_MAX)))
                               .arg(QString::number(rounded));
        out.push_back(c);
    }
    return out;
}

QString averageText(const CloudLitterRules& rules, const QLocale& locale)
{
    // Format 'f' keeps the digit for whole averages too: 3 reads "3.0" in English, with the
    // decimal sign taken from the locale.
    return locale.toString(rules.averageSize(), 'f', 1);
}

QString restDetail(const std::optional<CloudLitterRules>& rules)
{
    const qint64 litters = rules ? rules->maxLittersPerPet : 3;
    const qint64 days = rules ? rules->cooldownDays : 14;
    return QCoreApplication::translate("LitterSheet", "Each pet can have %1 litters, %2 days apart.")
        .arg(QString::number(litters), QString::number(days));
}

// Names keep the order of the record. A single parent gives its name without "&", and no parents
// give an empty title.
QString litterTitle(const CloudLitter& litter)
{
    QStringList names;
    for (const CloudPetCard& parent : litter.parents)
        names.append(parent.name);
    return names.join(QStringLiteral(" & "));
}

QString statusLine(const CloudLitter& litter, const QLocale& locale, const QTimeZone& zone)
{
    // A count of -1 tells translate that there is no number, so just the line about born kittens
    // chooses a plural form.
    const auto tr = [](const char* text, int n = -1) { return QCoreApplication::translate("LitterCard", text, nullptr, n); };
    if (litter.status == u"requested")
        return litter.askedByMe ? tr("Waiting for %1 to answer").arg(TarvelKit::isolated(litter.friendName))
                                : tr("%1 asks for a litter").arg(TarvelKit::isolated(litter.friendName));
    if (litter.status == u"born") {
        // A record without a size counts the kittens it carries, and one without a decision date
        // uses the date of the request.
        const qint64 size = litter.size.value_or(qint64(litter.kittens.size()));
        const QString date = Formats::date(litter.decidedAt.value_or(litter.requestedAt), Formats::abbreviatedDate, locale, zone);
        return tr("%n kittens, born %1", int(std::clamp<qint64>(size, INT_MIN, INT_MAX))).arg(date);
    }
    if (litter.status == u"declined")
        return tr("%1 said not this time").arg(TarvelKit::isolated(litter.friendName));
    if (litter.status == u"expired")
        return tr("Nobody answered in time");
    // Reached by every status not tested above, an unknown one included.
    return tr("Taken back");
}

bool awaitsAnswer(const CloudLitter& litter)
{
    return litter.status == u"requested" && !litter.askedByMe;
}

KittenPicture kittenPicture(const CloudLitterKitten& kitten)
{
    if (kitten.url && !kitten.url->isEmpty()) {
        // Strict parsing makes a malformed address invalid. A relative one such as "a/b.png" is
        // still valid, so the scheme is tested as well; whatever fails here is judged by the state
        // below.
        const QUrl url(*kitten.url, QUrl::StrictMode);
        if (url.isValid() && !url.scheme().isEmpty())
            return KittenPicture::picture;
    }
    // Reached only without a usable address, so a kitten that has a picture shows it even when its
    // state is "failed". An absent state counts as still drawing.
    if (kitten.state.value_or(QString()) == u"failed")
        return KittenPicture::failed;
    return KittenPicture::drawing;
}

QString kittenSex(const std::optional<QString>& sex)
{
    if (sex.value_or(QString()) == u"male")
        return QCoreApplication::translate("KittenTile", "Boy");
    if (sex.value_or(QString()) == u"female")
        return QCoreApplication::translate("KittenTile", "Girl");
    return QString();
}

// All three conditions must hold. An absent state becomes an empty string and so does not pass as
// "succeeded".
bool canBringHome(const CloudLitterKitten& kitten)
{
    return kitten.mine && !kitten.home && kitten.state.value_or(QString()) == u"succeeded";
}

std::vector<TarvelKit::ObjectPackage> candidates(
    const std::vector<TarvelKit::ObjectPackage>& packages, const std::optional<QString>& species,
    const std::function<std::optional<QString>(const TarvelKit::ObjectPackage&)>& cardSpecies,
    const std::function<bool(const TarvelKit::ObjectPackage&)>& owns)
{
    std::vector<TarvelKit::ObjectPackage> out;
    for (const TarvelKit::ObjectPackage& package : packages) {
        const TarvelKit::ObjectManifest& m = package.manifest;
        if (!m.hasTag(QStringLiteral("pet")) || m.hasTag(QStringLiteral("visitor")) || m.hasTag(QStringLiteral("demo")))
            continue;
        // Asked before the species, so cardSpecies runs only for pets that may be used at all.
        if (!owns(package))
            continue;
        // The optionals are compared whole: absent equals absent, but absent differs from an empty
        // string, and case counts.
        if (cardSpecies(package) == species)
            out.push_back(package);
    }
    return out;
}

std::optional<QString> packageSpecies(const TarvelKit::ObjectPackage& package)
{
    return petCard(package).species;
}

} // namespace litters

QString LitterFigures::speciesLine(const QVariant& species) const
{
    // A null or undefined value from QML becomes "no species" and gives an empty line.
    const std::optional<QString> id = species.isNull() || !species.isValid() ? std::nullopt : std::optional(species.toString());
    return litters::speciesLine(id, hall::appSpeciesName);
}

QUrl LitterFigures::portrait(const QVariant& card) const
{
    // Tested first because value() on a variant of another type would quietly give a default card.
    if (!card.canConvert<CloudPetCard>())
        return QUrl();
    const CloudClient& client = CloudClient::shared();
    const std::optional<QUrl> url = litters::portraitURL(
        card.value<CloudPetCard>(), [&](const QString& bucket, const QString& path) { return client.publicURL(bucket, path); });
    // Pictures come only over the web.
    return url && (url->scheme() == u"https" || url->scheme() == u"http") ? *url : QUrl();
}

QVariantList LitterFigures::oddsColumns(const QVariant& rules) const
{
    QVariantList out;
    if (!rules.canConvert<CloudLitterRules>())
        return out;
    // The raw weight is not passed on; QML gets the finished percent and height.
    for (const litters::OddsColumn& c : litters::oddsColumns(rules.value<CloudLitterRules>()))
        out.append(QVariantMap{{QStringLiteral("size"), c.size},
                               {QStringLiteral("percent"), c.percent},
                               {QStringLiteral("barHeight"), c.barHeight},
                               {QStringLiteral("solid"), c.solid},
                               {QStringLiteral("accessibleName"), c.accessibleName}});
    return out;
}

QString LitterFigures::averageText(const QVariant& rules) const
{
    return rules.canConvert<CloudLitterRules>() ? litters::averageText(rules.value<CloudLitterRules>()) : QString();
}

QString LitterFigures::restDetail(const QVariant& rules) const
{
    // Unlike the other texts, this one is not empty without rules: the sentence then uses the
    // default numbers.
    return litters::restDetail(rules.canConvert<CloudLitterRules>() ? std::optional(rules.value<CloudLitterRules>())
                                                                     : std::nullopt);
}

QString LitterFigures::title(const QVariant& litter) const
{
    return litter.canConvert<CloudLitter>() ? litters::litterTitle(litter.value<CloudLitter>()) : QString();
}

QString LitterFigures::statusLine(const QVariant& litter) const
{
    return litter.canConvert<CloudLitter>() ? litters::statusLine(litter.value<CloudLitter>()) : QString();
}

bool LitterFigures::awaitsAnswer(const QVariant& litter) const
{
    return litter.canConvert<CloudLitter>() && litters::awaitsAnswer(litter.value<CloudLitter>());
}

QString LitterFigures::kittenPicture(const QVariant& kitten) const
{
    if (!kitten.canConvert<CloudLitterKitten>())
        return QStringLiteral("drawing");
    // There is no default case, so a compiler that checks switches can point out a new enumerator
    // that has no string here.
    switch (litters::kittenPicture(kitten.value<CloudLitterKitten>())) {
    case litters::KittenPicture::picture:
        return QStringLiteral("picture");
    case litters::KittenPicture::failed:
        return QStringLiteral("failed");
    case litters::KittenPicture::drawing:
        break;
    }
    return QStringLiteral("drawing");
}

QString LitterFigures::kittenSex(const QVariant& kitten) const
{
    return kitten.canConvert<CloudLitterKitten>() ? litters::kittenSex(kitten.value<CloudLitterKitten>().sex) : QString();
}

bool LitterFigures::canBringHome(const QVariant& kitten) const
{
    return kitten.canConvert<CloudLitterKitten>() && litters::canBringHome(kitten.value<CloudLitterKitten>());
}

#include "moc_LitterFigures.cpp"
