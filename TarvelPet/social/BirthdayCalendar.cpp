/*
 * Finds which pets have a birthday within the horizon and words the lines that announce it.
 * upcoming reads each text through bornDate, tries the days from today onwards with isBirthday and
 * sorts the finds by distance, which title and subtitle then put into words.
 */
#include "BirthdayCalendar.h"

#include "TextKit.h"
#include "ui/Formats.h"
#include <QCoreApplication>
#include <QRegularExpression>
#include <algorithm>

std::optional<QDate> BirthdayCalendar::bornDate(const QString& text)
{
    static const QRegularExpression plain(QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}$"));
    // The pattern checks the shape and the parsing checks the calendar: "2023-02-30" passes the
    // first and fails the second.
    if (!plain.match(text).hasMatch())
        return std::nullopt;
    const QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        return std::nullopt;
    return date;
}

bool BirthdayCalendar::isBirthday(QDate born, QDate day)
{
    if (born.month() == day.month() && born.day() == day.day())
        return true;
    // Born on 2020-02-29, a pet matches 28 February in 2023, but in the leap year 2024 only the
    // 29th.
    return born.month() == 2 && born.day() == 29 && !QDate::isLeapYear(day.year()) && day.month() == 2
        && day.day() == 28;
}

std::vector<BirthdayCalendar::Upcoming> BirthdayCalendar::upcoming(const std::vector<CloudPetCard>& pets,
                                                                   const QDateTime& now, const QTimeZone& zone)
{
    const QDate today = now.toTimeZone(zone).date();
    std::vector<Upcoming> found;
    for (const CloudPetCard& pet : pets) {
        if (!pet.birthday)
            continue;
        const std::optional<QDate> born = bornDate(*pet.birthday);
        if (!born)
            continue;
        // Both ends count, so with a horizon of 7 eight days are tried, and the first match is the
        // nearest. On 28 December a pet born on 2 January is found at 5, across the turn of the
        // year.
        for (int days = 0; days <= horizon; ++days) {
            if (isBirthday(*born, today.addDays(days))) {
                found.push_back({pet, days});
                break;
            }
        }
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const Upcoming& a, const Upcoming& b) { return a.days < b.days; });
    return found;
}

QString BirthdayCalendar::title(const Upcoming& birthday)
{
    if (birthday.days == 0)
        return QCoreApplication::translate("Birthdays", "It's %1's birthday today!").arg(TarvelKit::isolatedLabel(birthday.pet.name, Formats::sentenceLimit));
    return QCoreApplication::translate("Birthdays", "%1's birthday is in %n days", nullptr, birthday.days)
        .arg(TarvelKit::isolatedLabel(birthday.pet.name, Formats::sentenceLimit));
}

QString BirthdayCalendar::subtitle(int days)
{
    return days == 0 ? QCoreApplication::translate("Birthdays", "Friends can bring it a cake, today only.")
                     : QCoreApplication::translate("Birthdays", "On the day, friends can bring it a cake.");
}
