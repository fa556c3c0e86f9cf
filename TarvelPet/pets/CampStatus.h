#pragma once

// A pet's training job as one status for the training camp views: which camp, whether the job
// waits in the generation service's queue, learns or has finished, how far along it is and which
// step of how many, with the texts the card and the one-line summary show. Worked out afresh from
// the pet forge's job at every redraw; nothing here changes the job. Main thread.

#include "generation/PetForge.h"

#include <QDateTime>
#include <QLocale>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <optional>

struct CampStatus {
    Q_GADGET
    QML_VALUE_TYPE(campStatus)
    Q_PROPERTY(QString camp MEMBER camp)
    Q_PROPERTY(Phase phase MEMBER phase)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(qint64 step MEMBER step)
    Q_PROPERTY(qint64 steps MEMBER steps)
    // The track's stage: 0 queued, 1 learning, 2 finished.
    Q_PROPERTY(int stage READ stage)
    // The card's header text: "Step 2 of 4"; empty for a job of one step.
    Q_PROPERTY(QString stepText READ stepText)
    // The card's main line: "Up next", "3 ahead in line", "Learning", "42%", "Done".
    Q_PROPERTY(QString mainLine READ mainLine)
    // The summary's status word: "Queued · Up next", "Learning · 42%", "Done"…
    Q_PROPERTY(QString lineWord READ lineWord)
    // The bar's fill, 0…1; undefined while learning without progress (the bar runs indeterminate).
    Q_PROPERTY(QVariant bar READ barForQml)

public:
    enum class Phase { queued, learning, finished };
    Q_ENUM(Phase)

    QString camp;                    // "Meow Training Camp", "Woof Training Camp", "Pet Training Camp"
    Phase phase = Phase::finished;
    QString title;                   // the step the phase is about; empty when finished
    qint64 step = 1;                 // shown, from 1
    qint64 steps = 0;
    // queued
    qint64 ahead = 0;                // in line before it
    double moved = 0;                // 0…1 of the line moved since the step got its first place
    std::optional<QDateTime> startsAt;
    // learning
    std::optional<double> done;      // the service's progress, 0…1; none when unknown

    bool operator==(const CampStatus&) const = default;

    // The status of a job for a pet of `species`; none when no step works and not all are done.
    static std::optional<CampStatus> make(const PetForge::Job& job, const std::optional<QString>& species);
    // The camp's name for a species id.
    static QString campName(const std::optional<QString>& species);

    int stage() const { return int(phase); }
    QString stepText() const;
    QString mainLine(const QLocale& locale = QLocale()) const;
    QString lineWord(const QLocale& locale = QLocale()) const;
    // The card's detail line, the expected start told relative to `now`.
    QString detail(const QDateTime& now, const QLocale& locale = QLocale()) const;
    // The bar's fill, clamped to 0…1 (0 for a value that is not a number); none: indeterminate.
    std::optional<double> bar() const;

    // QML: the detail line against the current time.
    Q_INVOKABLE QString detailNow() const { return detail(QDateTime::currentDateTime()); }
    QVariant barForQml() const { return bar() ? QVariant(*bar()) : QVariant(); }
};

