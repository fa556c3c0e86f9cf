#pragma once

// The pet card form's decisions: how one stored pair, the birthday and whether it is approximate,
// serves three ways of knowing a birthday ("Don't Know", "Date", "Roughly" with an age stepper
// 0–40), the sex, the came-home switch and date, and the name row. The form edits a card it does
// not own: every change is a write of the whole card to its holder (the Studio's card by default,
// or the reader and writer a caller gives, as the Edit ID sheet does). A change to both birthday
// and flag from a picker or the "Date" and "Don't Know" choices is two writes, the birthday first;
// the age writes both at once. Dates are counted on the user's calendar in the user's zone against
// the clock's now. Main thread.

#include <PetCard.h>

#include <QDate>
#include <QObject>
#include <QString>
#include <QTimeZone>
#include <QtQml/qqmlregistration.h>
#include <functional>

class Clock;
class Studio;

class CardFormModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // "male", "female", "unknown" or "" (none chosen).
    Q_PROPERTY(QString sex READ sex NOTIFY changed)
    // "unknown", "date" or "age".
    Q_PROPERTY(QString birth READ birth NOTIFY changed)
    // The "Born" picker's date: the birthday, else today.
    Q_PROPERTY(QDate born READ born NOTIFY changed)
    // The stepper's value: the age today, else 1.
    Q_PROPERTY(int age READ age NOTIFY changed)
    Q_PROPERTY(QString ageLabel READ ageLabel NOTIFY changed)
    Q_PROPERTY(bool cameHomeKnown READ cameHomeKnown NOTIFY changed)
    Q_PROPERTY(QDate cameHome READ cameHome NOTIFY changed)
    // The last day the pickers offer.
    Q_PROPERTY(QDate today READ today NOTIFY changed)
    // The name row shows (the form edits the Studio's name).
    Q_PROPERTY(bool showsName READ showsName CONSTANT)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QString namePrompt READ namePrompt CONSTANT)

public:
    using Read = std::function<TarvelKit::PetCard()>;
    using Write = std::function<void(const TarvelKit::PetCard&)>;

    static constexpr int maximumAge = 40;

    // On the Studio of StudioPageEnvironment: its card, its name and its clock.
    explicit CardFormModel(QObject* parent = nullptr);
    // On any holder's card, without a name row.
    CardFormModel(Read read, Write write, const Clock& clock, QTimeZone zone, QObject* parent = nullptr);

    QString sex() const;
    QString birth() const;
    QDate born() const;
    int age() const;
    QString ageLabel() const;
    bool cameHomeKnown() const { return read().cameHome.has_value(); }
    QDate cameHome() const;
    QDate today() const;
    bool showsName() const { return m_studio != nullptr; }
    QString name() const;
    // A key typed in the name field changes the name; the draft is written once the typing is
    // kept: when the field is left or Return is pressed (keepName), or when the Studio saves for
    // another reason.
    void setName(const QString& name);
    Q_INVOKABLE void keepName();
    QString namePrompt() const;
    // The name field has the keyboard focus (the Studio carries what is typed when the pet arrives).
    Q_INVOKABLE void setNameTyping(bool typing);

    Q_INVOKABLE void setSex(const QString& sex);
    Q_INVOKABLE void chooseBirth(const QString& birth);
    Q_INVOKABLE void setBorn(const QDate& date);
    Q_INVOKABLE void setAge(int years);
    Q_INVOKABLE void setCameHomeKnown(bool known);
    Q_INVOKABLE void setCameHome(const QDate& date);

    // The holder's card changed elsewhere: the form shows it.
    void refresh() { emit changed(); }

signals:
    void changed();

private:
    TarvelKit::PetCard read() const { return m_read(); }
    void write(const TarvelKit::PetCard& card);
    QDateTime now() const;
    // The day at now's time of day, never after now.
    QDateTime moment(const QDate& date) const;

    Read m_read;
    Write m_write;
    const Clock& m_clock;
    QTimeZone m_zone;
    Studio* m_studio = nullptr;
};
