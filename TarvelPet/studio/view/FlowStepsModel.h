#pragma once

// What the four-step indicator of the make-a-pet flow draws for its current step: each step's
// marker (done, current or later), whether the connector before a step is lit, and the one
// sentence a screen reader reads for the whole row ("Step 3 of 4: Joined"). The flow always has
// four steps; the sentence says so whatever the titles hold. Main thread.

#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class FlowStepsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The current step, from 0.
    Q_PROPERTY(int current READ current WRITE setCurrent NOTIFY changed)
    // The step titles, in order.
    Q_PROPERTY(QStringList titles READ titles WRITE setTitles NOTIFY changed)
    // Each step's marker by step index: "done", "current" or "later".
    Q_PROPERTY(QStringList markers READ markers NOTIFY changed)
    // Each step's connector before it is drawn in the accent (never before the first).
    Q_PROPERTY(QVariantList lit READ lit NOTIFY changed)
    // The row's accessible name.
    Q_PROPERTY(QString label READ label NOTIFY changed)

public:
    enum class Marker { done, current, later };

    using QObject::QObject;

    // The make-a-pet flow's titles: "Photos", "Registering", "Joined", "Training".
    Q_INVOKABLE static QStringList petTitles();

    int current() const { return m_current; }
    void setCurrent(int current);
    QStringList titles() const { return m_titles; }
    void setTitles(const QStringList& titles);

    Marker marker(int step) const;
    bool connectorLit(int step) const { return step >= 1 && step <= m_current; }
    QStringList markers() const;
    QVariantList lit() const;
    QString label() const;

signals:
    void changed();

private:
    int m_current = 0;
    QStringList m_titles = petTitles();
};
