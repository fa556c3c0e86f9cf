#pragma once

// The first-run overlay of the main window (Onboarding.qml): a permission card while the app
// cannot see the dock, then a tour of three cards until the user finishes or skips it once.
//
// On Linux nothing is granted: the dock can be read on any X11 display (XWayland included), so the
// permission card shows only when TarvelPet runs without one, and its steps say what is needed.
// The trust check is polled once a second while the overlay shows and its window is on screen
// (`onScreen`, its PageLife: never while the window is closed or minimised, nor while it is
// hidden), and once more as the window comes back;
// access that goes away brings the permission card back unless the user chose "Not Now", which
// holds for the rest of the process (laterThisRun), across windows. "onboarded" is stored once the
// tour is finished or skipped and never cleared.
//
// Faces: Hidden, Permission (Asked once "Open Help" was pressed), Tour(0…2). Made by QML, one per
// window content (a new window reads trust anew, starts at card 0, not asked); tests hand in their
// own environment and drive the poll with tick(). Main thread.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>

class Settings;

struct OnboardingEnvironment {
    // The settings holding "onboarded"; null: the app's.
    Settings* settings = nullptr;
    // The dock can be read; unset: DockAccess::isTrusted.
    std::function<bool()> isTrusted;
    // The overlay may show at all: outside preview mode, or with the preview route "onboarding";
    // unset: that rule on the process environment.
    std::function<bool()> previewGate;
    // An analytics event; unset: nothing is sent.
    std::function<void(const QString& event, const QVariantMap& properties)> capture;
    // Opens a link in the desktop's browser; unset: QDesktopServices.
    std::function<void(const QUrl&)> openUrl;
    // Poll with a one-second timer; tests call tick() themselves.
    bool pollWithTimer = true;

    // The app's environment: analytics is filled by the shell.
    static OnboardingEnvironment& app();
};

class OnboardingModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool showing READ showing NOTIFY changed)
    // The permission card is up (else the tour, when showing).
    Q_PROPERTY(bool needsPermission READ needsPermission NOTIFY changed)
    // "Open Help" was pressed on this overlay: the waiting row shows.
    Q_PROPERTY(bool asked READ asked NOTIFY changed)
    // The tour card on show, 0…cardCount − 1.
    Q_PROPERTY(int card READ card NOTIFY changed)
    Q_PROPERTY(int cardCount READ cardCount CONSTANT)
    Q_PROPERTY(bool lastCard READ lastCard NOTIFY changed)
    // The header of the face on show: icon name, title, message.
    Q_PROPERTY(QString icon READ icon NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    // The permission card's three steps.
    Q_PROPERTY(QStringList steps READ steps CONSTANT)
    Q_PROPERTY(QString waitingText READ waitingText CONSTANT)
    // The page dots for accessibility: "1 of 3".
    Q_PROPERTY(QString dotsLabel READ dotsLabel NOTIFY changed)
    // The trust check is being polled.
    Q_PROPERTY(bool polling READ polling NOTIFY changed)
    // The overlay's window is on screen (set by the view; true until it says otherwise).
    Q_PROPERTY(bool onScreen READ onScreen WRITE setOnScreen NOTIFY changed)

public:
    static inline const QString onboardedKey = QStringLiteral("onboarded");
    static constexpr int pollMs = 1000;

    explicit OnboardingModel(QObject* parent = nullptr);
    explicit OnboardingModel(OnboardingEnvironment environment, QObject* parent = nullptr);

    // "Not Now" was chosen in this process.
    static bool& laterThisRun();
    // What the help button opens: the README's section on displays (services/HelpLink.h).
    static QUrl helpURL();

    bool showing() const;
    bool needsPermission() const { return !m_trusted && !m_later; }
    bool asked() const { return m_asked; }
    int card() const { return m_card; }
    int cardCount() const { return 3; }
    bool lastCard() const { return m_card >= cardCount() - 1; }
    QString icon() const;
    QString title() const;
    QString message() const;
    QStringList steps() const;
    QString waitingText() const;
    QString dotsLabel() const;
    bool polling() const { return showing() && m_onScreen; }
    bool onScreen() const { return m_onScreen; }
    void setOnScreen(bool onScreen);

    // Called by QML each time the overlay's content comes on screen.
    Q_INVOKABLE void appeared();
    // One poll of the trust check.
    Q_INVOKABLE void tick();
    Q_INVOKABLE void notNow();
    Q_INVOKABLE void openHelp();
    Q_INVOKABLE void skip();
    // The cancel key (Escape) on the card: the permission card is put off as by "Not Now"; the
    // tour is skipped from whichever card shows, as "Skip" does from the first.
    Q_INVOKABLE void cancel();
    Q_INVOKABLE void back();
    // "Next", or "Get Started" on the last card.
    Q_INVOKABLE void next();

signals:
    void changed();

private:
    bool onboarded() const;
    void finishTour(bool skipped);
    void capture(const QString& event, const QVariantMap& properties = {});
    void publish();

    OnboardingEnvironment m_env;
    Settings& m_settings;
    QTimer m_poll;
    bool m_trusted = false;
    bool m_later = false;
    bool m_asked = false;
    int m_card = 0;
    bool m_onScreen = true;
};
