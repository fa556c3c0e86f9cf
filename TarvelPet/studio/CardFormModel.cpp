/*
 * Turns the form's choices into edits of a pet card that lives elsewhere. Each getter reads the
 * card afresh through the reader, and each card setter takes a copy, changes it and hands the
 * whole copy to the writer, after which the form is told to show it again. No card is cached here,
 * so a change made by the holder appears as soon as changed is emitted. The name goes another way,
 * straight to the Studio, and does nothing when the model was built on a caller's own reader and
 * writer.
 */
#include "CardFormModel.h"

#include "studio/Studio.h"
#include "studio/StudioRouter.h"
#include "platform/Clock.h"

#include <algorithm>

using TarvelKit::PetCard;

CardFormModel::CardFormModel(QObject* parent)
    : CardFormModel(
          [studio = &StudioPageEnvironment::app().studioOrShared()] { return studio->card(); },
          [studio = &StudioPageEnvironment::app().studioOrShared()](const PetCard& card) { studio->setCard(card); },
          StudioPageEnvironment::app().studioOrShared().clock(), QTimeZone::systemTimeZone(), parent)
{
    // Set only by this constructor; a non-null Studio is what turns the name row on.
    m_studio = &StudioPageEnvironment::app().studioOrShared();
    connect(m_studio, &Studio::creationChanged, this, &CardFormModel::changed);
}

// The clock is kept by reference, so it must outlive the model.
CardFormModel::CardFormModel(Read read, Write write, const Clock& clock, QTimeZone zone, QObject* parent)
    : QObject(parent), m_read(std::move(read)), m_write(std::move(write)), m_clock(clock), m_zone(std::move(zone))
{
}

void CardFormModel::write(const PetCard& card)
{
    m_write(card);
    emit changed();
}

QDateTime CardFormModel::now() const
{
    // The zone conversion decides which calendar day date() gives: 23:30 UTC is already the next
    // day in a zone one hour ahead.
    return m_clock.now().toTimeZone(m_zone);
}

QDateTime CardFormModel::moment(const QDate& date) const
{
    const QDateTime current = now();
    const QDateTime day(date, current.time(), m_zone);
    // With now at 10 May 14:00, picking 3 May gives 3 May 14:00, while picking 12 May gives now
    // itself.
    return std::min(day, current);
}

QString CardFormModel::sex() const
{
    const PetCard card = read();
    return card.sex ? PetCard::text(*card.sex) : QString();
}

QString CardFormModel::birth() const
{
    const PetCard card = read();
    // The approximate flag counts only beside a birthday; without one the answer is "unknown"
    // whatever the flag says.
    if (!card.birthday)
        return QStringLiteral("unknown");
    return card.birthdayIsApproximate ? QStringLiteral("age") : QStringLiteral("date");
}

QDate CardFormModel::born() const
{
    const PetCard card = read();
    return (card.birthday ? card.birthday->toTimeZone(m_zone) : now()).date();
}

int CardFormModel::age() const
{
    // A card without an age shows 1, and a stored age of 55 shows as 40, the stepper's end.
    return int(std::clamp<qint64>(read().age(now(), m_zone).value_or(1), 0, maximumAge));
}

QString CardFormModel::ageLabel() const
{
    const int years = age();
    if (years == 1)
        return tr("About one year old");
    return tr("About %n years old", nullptr, years);
}

QDate CardFormModel::cameHome() const
{
    const PetCard card = read();
    return card.cameHome ? card.cameHome->toTimeZone(m_zone).date() : QDate();
}

QDate CardFormModel::today() const
{
    return now().date();
}

QString CardFormModel::name() const
{
    return m_studio ? m_studio->name() : QString();
}

void CardFormModel::setName(const QString& name)
{
    if (m_studio && m_studio->name() != name)
        m_studio->typeName(name);
}

void CardFormModel::keepName()
{
    if (m_studio)
        m_studio->keepName();
}

void CardFormModel::setNameTyping(bool typing)
{
    if (m_studio)
        m_studio->setNameTyping(typing);
}

QString CardFormModel::namePrompt() const
{
    return m_studio ? m_studio->defaultName() : QString();
}

void CardFormModel::setSex(const QString& sex)
{
    const auto chosen = PetCard::sexFromText(sex);
    // Text that names no sex leaves the card as it was.
    if (!chosen)
        return;
    PetCard card = read();
    card.sex = chosen;
    write(card);
}

void CardFormModel::chooseBirth(const QString& birth)
{
    PetCard card = read();
    if (birth == QLatin1String("unknown")) {
        card.birthday.reset();
        write(card);
        card.birthdayIsApproximate = false;
        write(card);
    } else if (birth == QLatin1String("date")) {
        if (!card.birthday) {
            // A year ago, on the calendar.
            card.setAge(1, now(), m_zone);
            // setAge may touch the flag too, so the stored one is put back: the first write then
            // changes the birthday alone and the second the flag.
            card.birthdayIsApproximate = read().birthdayIsApproximate;
        }
        write(card);
        card.birthdayIsApproximate = false;
        write(card);
    } else if (birth == QLatin1String("age")) {
        // Keeps the age the card already has, so moving from an exact date to "age" does not reset
        // it to 1.
        const qint64 years = std::max<qint64>(card.age(now(), m_zone).value_or(1), 0);
        card.setAge(years, now(), m_zone);
        write(card);
    }
}

void CardFormModel::setBorn(const QDate& date)
{
    if (!date.isValid())
        return;
    PetCard card = read();
    card.birthday = moment(date);
    write(card);
    card.birthdayIsApproximate = false;
    write(card);
}

void CardFormModel::setAge(int years)
{
    PetCard card = read();
    card.setAge(std::clamp(years, 0, maximumAge), now(), m_zone);
    write(card);
}

void CardFormModel::setCameHomeKnown(bool known)
{
    PetCard card = read();
    // Switching on what is already on must not replace a chosen date with now.
    if (known == card.cameHome.has_value())
        return;
    if (known)
        card.cameHome = now();
    else
        card.cameHome.reset();
    write(card);
}

void CardFormModel::setCameHome(const QDate& date)
{
    if (!date.isValid())
        return;
    PetCard card = read();
    card.cameHome = moment(date);
    write(card);
}

#include "moc_CardFormModel.cpp"
