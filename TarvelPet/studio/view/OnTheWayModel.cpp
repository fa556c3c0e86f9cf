/*
 * Presents the Studio's making of a pet as a title, progress rows, a failure text and a photo, and
 * passes the screen's buttons back to the Studio. The Studio's creationChanged is relayed as
 * changed, so QML reads the values again. A problem in the Studio empties the rows and can bring
 * up the dashboard button. Only view state, the name prompt and the means of opening the dashboard
 * are held here.
 */
#include "OnTheWayModel.h"

#include "PetStartModel.h"
#include "studio/Studio.h"
#include "studio/StudioRouter.h"

#include <QDesktopServices>

#ifndef TARVEL_GENERATION_DASHBOARD_URL
#define TARVEL_GENERATION_DASHBOARD_URL ""
#endif

OnTheWayModel::OnTheWayModel(QObject* parent) : OnTheWayModel(StudioPageEnvironment::app().studioOrShared(), parent) {}

// The name prompt is read once, here, in keeping with its CONSTANT property: a later change of the
// default name does not reach this object.
OnTheWayModel::OnTheWayModel(Studio& studio, QObject* parent)
    : QObject(parent), m_studio(studio), m_namePrompt(studio.defaultName()),
      m_open([](const QUrl& url) { QDesktopServices::openUrl(url); })
{
    setDashboard(QStringLiteral(TARVEL_GENERATION_DASHBOARD_URL));
    connect(&m_studio, &Studio::creationChanged, this, &OnTheWayModel::changed);
}

void OnTheWayModel::setDashboard(const QString& address)
{
    // An address that fails a test becomes an empty URL, which makes showsDashboard() answer false
    // and openDashboard() do nothing.
    const QUrl url(address, QUrl::StrictMode);
    m_dashboard = url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty() ? url : QUrl();
    emit changed();
}

QString OnTheWayModel::title() const
{
    const QString name = m_studio.name().trimmed();
    return name.isEmpty() ? tr("Joining TarvelPet") : tr("%1 is joining TarvelPet").arg(name);
}

std::vector<OnTheWayModel::Phase> OnTheWayModel::phases() const
{
    if (failed())
        return {};
    std::vector<Phase> rows;
    for (const PetGenerationPhase phase : m_studio.completedPhases())
        rows.push_back({petGenerationPhaseTitle(phase), true});
    // The row under way comes last: two finished phases give three rows. It is there even when the
    // Studio has no current phase, with the general text.
    const auto current = m_studio.generationPhase();
    rows.push_back({current ? petGenerationPhaseTitle(*current) : tr("Working…"), false});
    return rows;
}

QVariantList OnTheWayModel::phaseList() const
{
    QVariantList list;
    for (const Phase& phase : phases())
        list.push_back(QVariantMap{{QStringLiteral("title"), phase.title}, {QStringLiteral("done"), phase.done}});
    return list;
}

bool OnTheWayModel::failed() const
{
    return m_studio.problem().has_value();
}

QString OnTheWayModel::problem() const
{
    return m_studio.problemText();
}

bool OnTheWayModel::showsDashboard() const
{
    return failed() && !m_studio.creationIsDemo() && !m_dashboard.isEmpty();
}

QUrl OnTheWayModel::photo() const
{
    const QStringList photos = m_studio.orderedPhotos();
    return photos.isEmpty() ? QUrl() : QUrl::fromLocalFile(photos.first());
}

double OnTheWayModel::sideWidth(double width)
{
    return flowpage::sideWidth(width);
}

void OnTheWayModel::back()
{
    m_studio.pauseMaking();
}

void OnTheWayModel::continueGeneration()
{
    m_studio.startMaking();
}

void OnTheWayModel::changePhotos()
{
    m_studio.newAttempt();
}

void OnTheWayModel::setRestarting(bool restarting)
{
    if (m_restarting == restarting)
        return;
    m_restarting = restarting;
    emit changed();
}

void OnTheWayModel::askRestart()
{
    setRestarting(true);
}

void OnTheWayModel::confirmRestart()
{
    // The old attempt is dropped before making starts. continueGeneration() starts without
    // dropping it, and changePhotos() drops it without starting.
    setRestarting(false);
    m_studio.newAttempt();
    m_studio.startMaking();
}

void OnTheWayModel::cancelRestart()
{
    setRestarting(false);
}

void OnTheWayModel::openDashboard()
{
    // Calling an empty std::function would throw, so a cleared opener is checked for too.
    if (!m_dashboard.isEmpty() && m_open)
        m_open(m_dashboard);
}

#include "moc_OnTheWayModel.cpp"
