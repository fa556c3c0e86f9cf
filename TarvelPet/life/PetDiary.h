#pragma once

#include "JSONCoding.h"
#include "JSONValue.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUuid>
#include <functional>
#include <map>
#include <optional>

class Clock;
class Settings;
class Shelf;

// For every pet and every calendar year: the seconds it spent asleep and awake on the ledge and
// how often it was stroked. A one-minute timer adds each placed pet's minute; every stroke adds
// one. Kept in the settings under "petDiary" as JSON text.
//
// Stored data is read entry by entry: a year (or a pet) that does not decode reads as absent but
// is kept as it is in the stored text. Before a save replaces anything that did not decode, the
// whole stored text is copied once under "petDiary.unreadable" (or a numbered key after it when
// that one holds other text), so one bad entry never costs any history. Main thread only.
class PetDiary : public QObject {
    Q_OBJECT
public:
    struct Year {
        double asleep = 0; // seconds
        double awake = 0;  // seconds
        qint64 strokes = 0;

        static Year decode(const TarvelKit::JSONDecoder& d);
        TarvelKit::JSONValue encode() const;
        bool operator==(const Year&) const = default;
    };
    // Pet id (the package id) → year key (decimal year) → the year's totals.
    using Diary = std::map<QString, std::map<QString, Year>>;
    // Whether the life of a placed instance is asleep now; none when the instance has no life.
    using AsleepLookup = std::function<std::optional<bool>(const QUuid& instance)>;

    static inline const QString key = QStringLiteral("petDiary");
    static inline const QString asideKey = QStringLiteral("petDiary.unreadable");
    static constexpr int tallySeconds = 60;

    PetDiary(Settings& settings, const Clock& clock, Shelf& shelf, AsleepLookup asleep = {},
             QObject* parent = nullptr);

    // The app's diary over the shared settings, clock and world store. The lives registry hands
    // it the asleep lookup when it is made.
    static PetDiary& shared();
    void setAsleepLookup(AsleepLookup asleep) { m_asleep = std::move(asleep); }

    // Starts the repeating one-minute timer; nothing when it runs already.
    void start();
    bool isStarted() const { return m_timer.isActive(); }
    int intervalSeconds() const { return m_timer.interval() / 1000; }
    // Milliseconds until the timer's next tally; -1 when it does not run.
    int millisecondsToTally() const { return m_timer.remainingTime(); }

    // One more stroke for the pet in the current year, saved at once.
    void countStroke(const QString& petID);
    // The pet's totals for a year; zeros when there are none (or they do not decode).
    Year year(const QString& petID, int year) const;

    // The stored diary, every entry that decodes; empty when nothing is stored.
    Diary load() const;
    // Writes the diary over the stored one, keeping stored entries that did not decode and that the
    // diary does not replace. Nothing is written when the diary cannot be encoded.
    void save(const Diary& diary);

    // The minute step: each placed pet with a life gains 60 s asleep or awake in the current year;
    // visitors and non-pets are skipped. Saves also when nothing was counted.
    void tally();

    // The current year as the diary's key.
    QString currentYearKey() const;

private:
    std::optional<QByteArray> storedText() const;
    // Copies the stored text aside unless the same text is already aside.
    void setAside(const QByteArray& text);

    Settings& m_settings;
    const Clock& m_clock;
    Shelf& m_shelf;
    AsleepLookup m_asleep;
    QTimer m_timer;
};
