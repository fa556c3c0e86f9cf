#pragma once

// Locale formatting that QLocale cannot do, through ICU, for every page: dates by skeleton (the
// locale picks order, separators and padding: "yMMdd" is 09/05/2025 in English, 05.09.2025 in
// German), the long date style, relative dates in words with named days ("in 5 minutes",
// "tomorrow", "now"), and whole percentages. Pages call the QML singleton `Formats`; C++ calls the
// static functions. Any thread; each thread keeps its own formatters.

#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QTimeZone>
#include <QtQml/qqmlregistration.h>

class Formats : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // Skeletons the pages use.
    static inline const QString numericDate = QStringLiteral("yMMdd");     // 09/05/2025
    static inline const QString monthDay = QStringLiteral("MMMd");         // Sep 5
    static inline const QString monthDayTime = QStringLiteral("MMMdjmm");  // Sep 5, 2:30 PM
    static inline const QString abbreviatedDate = QStringLiteral("yMMMd"); // Sep 5, 2025
    static inline const QString hourMinute = QStringLiteral("jmm");         // 2:30 PM, 14:30

    // `date` in the locale's best pattern for the skeleton (ICU date field symbols), in `zone`.
    // Empty for an invalid date.
    static QString date(const QDateTime& date, const QString& skeleton, const QLocale& locale = QLocale(),
                        const QTimeZone& zone = QTimeZone::systemTimeZone());
    // `date` in the locale's long date style ("September 5, 2025").
    static QString longDate(const QDateTime& date, const QLocale& locale = QLocale(),
                            const QTimeZone& zone = QTimeZone::systemTimeZone());

    // How far `date` lies from `now` in the largest calendar unit that differs (years, months,
    // weeks, days, hours, minutes, seconds, counted in `zone`), in full words with the locale's
    // names for near days: "in 5 minutes", "3 weeks ago", "tomorrow", "yesterday", and "now" when
    // they are less than a second apart. Empty when either date is invalid.
    static QString relativeDate(const QDateTime& date, const QDateTime& now, const QLocale& locale = QLocale(),
                                const QTimeZone& zone = QTimeZone::systemTimeZone());

    // A fraction as a whole percentage: 0.42 → "42%" ("42 %" in German). Empty for a value that
    // is not a number.
    static QString percent(double fraction, const QLocale& locale = QLocale());

    // QML, in the default locale and the system's time zone; relative dates against the current
    // time.
    Q_INVOKABLE QString skeletonDate(const QDateTime& date, const QString& skeleton) const;
    Q_INVOKABLE QString longDateText(const QDateTime& date) const;
    Q_INVOKABLE QString relativeDateText(const QDateTime& date) const;
    Q_INVOKABLE QString percentText(double fraction) const;
    // A name or title from outside, set apart for a sentence of ours (TarvelKit::isolatedLabel):
    // on one line, without direction overrides, at most sentenceLimit code units and "…", and
    // isolated, so that nothing in it can break the sentence's line or turn it around.
    Q_INVOKABLE QString isolated(const QString& text) const;
    static constexpr qsizetype sentenceLimit = 80;
};
