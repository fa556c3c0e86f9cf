/*
 * Decides which first-run face the main window shows: a permission card while the dock cannot be
 * read, otherwise a tour of three cards. The face is not stored but follows from m_trusted,
 * m_later, m_card and the "onboarded" setting. Actions change one of these, and publish() follows
 * directly or through Settings::changed. It brings the poll timer in line before it emits
 * changed(), so a state change that bypasses it would leave both the timer and QML stale.
 */
#include "OnboardingModel.h"

#include "base/Preview.h"
#include "platform/DockAccess.h"
#include "platform/Settings.h"
#include "services/HelpLink.h"

#include <QCoreApplication>
#include <QDesktopServices>

namespace {

struct Card {
    const char* icon;
    const char* title;
    const char* message;
};

// QT_TRANSLATE_NOOP only marks the texts for extraction; localized() translates them on each read
// and must use the same "Onboarding" context to find them. The number of cards is repeated in
// cardCount() and in the upper bound 2 of the qBound calls, so these change together.
constexpr Card cards[] = {
    {"panel-bottom", QT_TRANSLATE_NOOP("Onboarding", "Your Tarvel sits on the Dock"),
     QT_TRANSLATE_NOOP("Onboarding", "Look at the bottom of your screen: the Tarvel now rests on top of your Dock. "
                                     "Everything you add stands on it, and it follows the Dock wherever it goes.")},
    {"store", QT_TRANSLATE_NOOP("Onboarding", "Put something on it"),
     QT_TRANSLATE_NOOP("Onboarding", "Pick a ready-made pet or object in the Market, or open the Studio and teach "
                                     "your own pet from a photo.")},
    {"paw-print", QT_TRANSLATE_NOOP("Onboarding", "Find TarvelPet any time"),
     QT_TRANSLATE_NOOP("Onboarding", "The paw in the system tray opens this window or hides the Tarvel. On the "
                                     "Tarvel, drag a pet to move it and right-click it for more.")},
};

QString localized(const char* text)
{
    return QCoreApplication::translate("Onboarding", text);
}

bool appPreviewGate()
{
    return !isPreview() || previewRoute() == QStringLiteral("onboarding");
}

} // namespace

// Models made by the default constructor copy this object, so a hook filled in afterwards reaches
// only models made later.
OnboardingEnvironment& OnboardingEnvironment::app()
{
    static OnboardingEnvironment environment;
    return environment;
}

bool& OnboardingModel::laterThisRun()
{
    static bool later = false;
    return later;
}

QUrl OnboardingModel::helpURL()
{
    return helpLink();
}

OnboardingModel::OnboardingModel(QObject* parent) : OnboardingModel(OnboardingEnvironment::app(), parent) {}

// m_settings is bound from m_env, not from the moved-from parameter, which relies on m_env being
// declared before it in the class.
OnboardingModel::OnboardingModel(OnboardingEnvironment environment, QObject* parent)
    : QObject(parent)
    , m_env(std::move(environment))
    , m_settings(m_env.settings ? *m_env.settings : Settings::shared())
{
    // These two hooks are filled in here because they are called without a test, and calling an
    // empty std::function throws. `capture` and `openUrl` may stay unset and are tested at each
    // use.
    if (!m_env.isTrusted)
        m_env.isTrusted = [] { return DockAccess::isTrusted(); };
    if (!m_env.previewGate)
        m_env.previewGate = appPreviewGate;
    m_trusted = m_env.isTrusted();
    // Copied once, so "Not Now" pressed in one window does not change a model that already exists
    // for another.
    m_later = laterThisRun();
    m_poll.setInterval(pollMs);
    connect(&m_poll, &QTimer::timeout, this, &OnboardingModel::tick);
    connect(&m_settings, &Settings::changed, this, [this](const QString& key) {
        if (key == onboardedKey)
            publish();
    });
    // Starts the poll for a fresh model. The view cannot do this by setting onScreen to true,
    // since m_onScreen already starts true and the setter would return early.
    publish();
}

bool OnboardingModel::onboarded() const
{
    return m_settings.boolean(onboardedKey);
}

bool OnboardingModel::showing() const
{
    // Missing permission brings the overlay up even after the tour is done; "onboarded" settles
    // only the tour.
    return m_env.previewGate() && (needsPermission() || !onboarded());
}

QString OnboardingModel::icon() const
{
    return needsPermission() ? QStringLiteral("hand") : QLatin1String(cards[qBound(0, m_card, 2)].icon);
}

QString OnboardingModel::title() const
{
    return needsPermission() ? localized(QT_TRANSLATE_NOOP("Onboarding", "Let TarvelPet see your dock"))
                             : localized(cards[qBound(0, m_card, 2)].title);
}

QString OnboardingModel::message() const
{
    return needsPermission()
        ? localized(QT_TRANSLATE_NOOP("Onboarding", "TarvelPet reads only where your dock or panel is and how big it is, so "
                                             "the Tarvel fits it exactly. Nothing leaves your computer."))
        : localized(cards[qBound(0, m_card, 2)].message);
}

QStringList OnboardingModel::steps() const
{
    return {
        localized(QT_TRANSLATE_NOOP("Onboarding", "TarvelPet sees the dock through X11, and this session offers no X11 "
                                           "display.")),
        localized(QT_TRANSLATE_NOOP("Onboarding", "Log in to an X11 session, or keep Wayland and start TarvelPet with "
                                           "QT_QPA_PLATFORM=xcb so it runs through XWayland.")),
        localized(QT_TRANSLATE_NOOP("Onboarding", "Start TarvelPet again. It finds your dock by itself and the Tarvel "
                                           "appears on it.")),
    };
}

QString OnboardingModel::waitingText() const
{
    return localized(QT_TRANSLATE_NOOP("Onboarding", "Waiting for a display… TarvelPet checks every second. If nothing "
                                              "changes, quit it and start it again from an X11 session."));
}

QString OnboardingModel::dotsLabel() const
{
    // m_card counts from 0, so the middle card, 1, reads "2 of 3".
    return localized(QT_TRANSLATE_NOOP("Onboarding", "%1 of %2")).arg(m_card + 1).arg(cardCount());
}

void OnboardingModel::appeared()
{
    if (!showing())
        return;
    // This condition is the reverse of needsPermission(), so the event names the face that is
    // showing.
    capture(m_trusted || m_later ? QStringLiteral("onboarding_tour_shown")
                                 : QStringLiteral("onboarding_permission_shown"));
}

void OnboardingModel::tick()
{
    if (!showing())
        return;
    const bool trusted = m_env.isTrusted();
    // An unchanged answer publishes nothing, which spares QML a re-evaluation every second.
    if (trusted == m_trusted)
        return;
    // Asked before m_trusted is updated, because needsPermission() reads the old value. After "Not
    // Now" it is false, so access gained later is not reported as granted from the card.
    if (trusted && needsPermission())
        capture(QStringLiteral("onboarding_permission_granted"));
    m_trusted = trusted;
    publish();
}

void OnboardingModel::notNow()
{
    // Ignores a press that arrives after a poll has already replaced the permission card with the
    // tour.
    if (!showing() || !needsPermission())
        return;
    capture(QStringLiteral("onboarding_permission_later"));
    // The static covers models made later in this process; the member covers this one, as
    // needsPermission() reads only the member.
    laterThisRun() = true;
    m_later = true;
    publish();
}

void OnboardingModel::openHelp()
{
    if (!showing() || !needsPermission())
        return;
    capture(QStringLiteral("onboarding_settings_opened"));
    const QUrl url = helpURL();
    if (url.isValid()) {
        if (m_env.openUrl)
            m_env.openUrl(url);
        else
            QDesktopServices::openUrl(url);
    }
    // Set whether or not there was a valid link to open, so the waiting row appears either way.
    m_asked = true;
    publish();
}

void OnboardingModel::skip()
{
    // Skipping this way works only from card 0; cancel() calls finishTour() itself because it may
    // end the tour from any card.
    if (!showing() || needsPermission() || m_card != 0)
        return;
    finishTour(true);
}

void OnboardingModel::cancel()
{
    if (!showing())
        return;
    if (needsPermission())
        notNow();
    else
        finishTour(true);
}

void OnboardingModel::back()
{
    if (!showing() || needsPermission() || m_card == 0)
        return;
    --m_card;
    publish();
}

void OnboardingModel::next()
{
    if (!showing() || needsPermission())
        return;
    // With three cards, card 2 is the last: next() there finishes the tour instead of moving
    // m_card out of range.
    if (lastCard()) {
        finishTour(false);
        return;
    }
    ++m_card;
    publish();
}

void OnboardingModel::finishTour(bool skipped)
{
    capture(QStringLiteral("onboarding_tour_finished"), {{QStringLiteral("skipped"), skipped}});
    m_settings.setValue(onboardedKey, true); // publishes through Settings::changed
}

void OnboardingModel::capture(const QString& event, const QVariantMap& properties)
{
    if (m_env.capture)
        m_env.capture(event, properties);
}

void OnboardingModel::setOnScreen(bool onScreen)
{
    if (m_onScreen == onScreen)
        return;
    m_onScreen = onScreen;
    publish();
    // Back on screen: what changed meanwhile shows at once, not a second later.
    if (m_onScreen)
        tick();
}

void OnboardingModel::publish()
{
    // The poll runs only while the overlay shows on screen.
    if (m_env.pollWithTimer && polling() != m_poll.isActive()) {
        if (polling())
            m_poll.start();
        else
            m_poll.stop();
    }
    emit changed();
}

#include "moc_OnboardingModel.cpp"
