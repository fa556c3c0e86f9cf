/*
 * Chooses the currency of an offer from the user's locale and has ICU write the amount. The locale
 * name comes from the environment on each call, its region decides between pounds and dollars, and
 * the integer amount becomes a decimal text before ICU sees it. The price and the note test the
 * region separately, so the note can speak of VAT beside a dollar price.
 */
#include "CloudPrices.h"

#include <QLocale>

#include <unicode/currunit.h>
#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/unistr.h>

#include <cstdlib>

std::optional<QString> CloudPrices::region(const QString& localeName)
{
    const qsizetype underscore = localeName.indexOf(u'_');
    if (underscore < 0)
        return std::nullopt;
    qsizetype end = localeName.size();
    // The nearer stop wins: in "en_GB.UTF-8@euro" the "." at 5 beats the "@" at 11, leaving the
    // two characters from 3.
    for (const char16_t stop : {u'.', u'@'}) {
        const qsizetype at = localeName.indexOf(stop, underscore + 1);
        if (at >= 0 && at < end)
            end = at;
    }
    const QString code = localeName.mid(underscore + 1, end - underscore - 1);
    // "en_.UTF-8" has an underscore but nothing behind it, which counts as no region.
    if (code.isEmpty())
        return std::nullopt;
    return code;
}

QString CloudPrices::userLocaleName()
{
    for (const char* variable : {"LC_ALL", "LC_MONETARY", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value)
            return QString::fromLocal8Bit(value);
    }
    return QString();
}

bool CloudPrices::isRegionGB()
{
    // An absent region compares unequal to any text, so it needs no check of its own.
    return region(userLocaleName()) == QStringLiteral("GB");
}

QByteArray CloudPrices::decimalAmount(qint64 hundredths)
{
    // The magnitude unsigned, so that the lowest 64-bit value has one too.
    const bool negative = hundredths < 0;
    // Unsigned subtraction wraps: -5 becomes 2^64 - 5, and 0 minus that is 5.
    const quint64 magnitude = negative ? 0 - quint64(hundredths) : quint64(hundredths);
    QByteArray text = QByteArray::number(magnitude / 100) + '.';
    const quint64 fraction = magnitude % 100;
    // Two separate digits keep the leading zero: 5 gives "05". The sign goes on last because 5 /
    // 100 is 0, which would lose it.
    text += char('0' + fraction / 10);
    text += char('0' + fraction % 10);
    return negative ? '-' + text : text;
}

QString CloudPrices::priceText(qint64 usdCents, std::optional<qint64> gbpPence)
{
    const bool pounds = gbpPence && isRegionGB();
    const qint64 amount = pounds ? *gbpPence : usdCents;
    const char16_t* currency = pounds ? u"GBP" : u"USD";

    // ICU reads "en_GB.UTF-8@euro" and "C.UTF-8" itself; without any setting, Qt's system locale.
    QString name = userLocaleName();
    if (name.isEmpty())
        name = QLocale::system().name();
    const icu::Locale locale(name.toUtf8().constData());

    UErrorCode status = U_ZERO_ERROR;
    const icu::CurrencyUnit unit(currency, status);
    const QByteArray decimal = decimalAmount(amount);
    const icu::UnicodeString text = icu::number::NumberFormatter::withLocale(locale)
                                        .unit(unit)
                                        .formatDecimal(icu::StringPiece(decimal.constData(), int(decimal.size())), status)
                                        .toString(status);
    // ICU calls do nothing once status holds a failure, so this single test covers the unit, the
    // formatting and the text. The fallback reads like "GBP 4.99".
    if (U_FAILURE(status) || text.isBogus())
        return QString::fromLatin1(pounds ? "GBP " : "USD ") + QString::fromLatin1(decimal);
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

QString CloudPrices::priceNote()
{
    return isRegionGB() ? tr("Prices include VAT.")
                        : tr("Prices in US dollars. Tax is added at checkout where it applies.");
}
