#pragma once

// What the on-the-way screen decides for its QML while the new pet's look is drawn: its title, the
// phase rows (done ones and the one under way), the failure block in place of the rows while the
// Studio has a problem, whether the generation dashboard's button shows, the photo card's photo
// and whether its sweep runs; and the screen's calls on the Studio, with the restart asked for
// first ("Start new generation" only opens the confirmation; confirming forgets the attempt and
// starts making again). Main thread.

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <vector>

class Studio;

class OnTheWayModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title NOTIFY changed)
    // [{title, done}], while there is no problem: the finished phases, then the one under way.
    Q_PROPERTY(QVariantList phases READ phaseList NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    Q_PROPERTY(QString problem READ problem NOTIFY changed)
    Q_PROPERTY(bool showsDashboard READ showsDashboard NOTIFY changed)
    Q_PROPERTY(QUrl photo READ photo NOTIFY changed)
    // The confirmation of a new generation is open (view state).
    Q_PROPERTY(bool restarting READ restarting NOTIFY changed)
    Q_PROPERTY(QString namePrompt READ namePrompt CONSTANT)

public:
    struct Phase {
        QString title;
        bool done = false;
        bool operator==(const Phase&) const = default;
    };

    explicit OnTheWayModel(QObject* parent = nullptr);
    explicit OnTheWayModel(Studio& studio, QObject* parent = nullptr);

    QString title() const;
    std::vector<Phase> phases() const;
    QVariantList phaseList() const;
    bool failed() const;
    QString problem() const;
    bool showsDashboard() const;
    QUrl photo() const;
    bool restarting() const { return m_restarting; }
    QString namePrompt() const { return m_namePrompt; }

    // The dashboard's address (https only; empty hides the button). The app's is built in.
    QUrl dashboard() const { return m_dashboard; }
    void setDashboard(const QString& address);
    // What opens the dashboard (the desktop's browser in the app).
    void setOpener(std::function<void(const QUrl&)> open) { m_open = std::move(open); }

    Q_INVOKABLE static double sideWidth(double width);

    Q_INVOKABLE void back();
    Q_INVOKABLE void continueGeneration();
    Q_INVOKABLE void changePhotos();
    Q_INVOKABLE void askRestart();
    Q_INVOKABLE void confirmRestart();
    Q_INVOKABLE void cancelRestart();
    Q_INVOKABLE void openDashboard();

signals:
    void changed();

private:
    void setRestarting(bool restarting);

    Studio& m_studio;
    QString m_namePrompt;
    QUrl m_dashboard;
    std::function<void(const QUrl&)> m_open;
    bool m_restarting = false;
};
