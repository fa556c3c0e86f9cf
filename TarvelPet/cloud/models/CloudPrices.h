#pragma once

// Prices of the catalog's offers as the plan views show them, and the note under them.
//
// The region is the one of the locale the user set in the environment (LC_ALL, else
// LC_MONETARY, else LANG; the first that is set and not empty): the part after "_", up to "." or
// "@". "en_GB.UTF-8" is in GB; "cy", "C.UTF-8" or no locale at all have no region and are not.
// QLocale's own guess is not used: it fills in a region for a bare language ("cy" would read as
// GB).
//
// The amount is built as an exact decimal text from the integer cents or pence ("4.99") and
// formatted by ICU's currency formatter for the user's locale, so the locale decides symbol,
// placement, separators and fraction digits of either currency.

#include <QCoreApplication>
#include <QString>
#include <optional>

class CloudPrices {
    Q_DECLARE_TR_FUNCTIONS(CloudPrices)

public:
    // The region of the user's locale is exactly "GB".
    static bool isRegionGB();

    // Pounds when the region is GB and the offer has a pence price; else dollars.
    static QString priceText(qint64 usdCents, std::optional<qint64> gbpPence);

    // "Prices include VAT." in GB (even beside a price in dollars), else the note on US dollars.
    static QString priceNote();

    // The region of a locale name ("en_GB.UTF-8@euro" -> "GB"), none without one.
    static std::optional<QString> region(const QString& localeName);
    // The locale name the user set: LC_ALL, LC_MONETARY, LANG, the first set and not empty.
    static QString userLocaleName();
    // `amount` hundredths as an exact decimal text: 499 -> "4.99", -5 -> "-0.05".
    static QByteArray decimalAmount(qint64 hundredths);
};
