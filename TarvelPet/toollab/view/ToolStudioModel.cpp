/*
 * Turns the lab's endpoint, token and problem, together with the route's ids, into the state and
 * address the Studio page binds to. Nothing derived is cached: state, problem and address are
 * recomputed on every read, so a change only has to emit the matching signal. Visibility runs
 * through appear and disappear, which share two flags: one for being on screen now, one for ever
 * having been shown. Closing a workspace is a separate POST that does not depend on the model
 * staying alive.
 */
#include "toollab/view/ToolStudioModel.h"

#include "base/AppLanguage.h"
#include "base/Composed.h"
#include "studio/Studio.h"
#include "studio/StudioRoute.h"
#include "toollab/ToolLab.h"
#include "world/Shelf.h"

#include <JSONValue.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>

using namespace TarvelKit;

namespace {

const QString toolStudioLocalPrefix = QStringLiteral("local/");

// QUrlQuery leaves "+" as it is, which a server reads as a space.
QString toolStudioQueryValue(QString value)
{
    // "a+b" becomes "a%2Bb", which a server decodes back to "a+b" instead of "a b".
    return value.replace(QLatin1Char('+'), QStringLiteral("%2B"));
}

} // namespace

ToolLab& ToolStudioEnvironment::labOrShared() const
{
    return lab ? *lab : ToolLab::shared();
}

ToolStudioEnvironment& ToolStudioEnvironment::app()
{
    return Composed<ToolStudioEnvironment>::instance();
}

ToolStudioModel::ToolStudioModel(QObject* parent) : ToolStudioModel(ToolStudioEnvironment::app(), parent) {}

// The lab reference is taken from m_environment, so that member must stay declared before m_lab.
// The lab must also outlive the model, because the destructor may still use it.
ToolStudioModel::ToolStudioModel(ToolStudioEnvironment environment, QObject* parent)
    : QObject(parent)
    , m_environment(std::move(environment))
    , m_lab(m_environment.labOrShared())
    , m_workspace(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper())
{
    // Both lab signals feed both properties, since the state and the address each depend on the
    // endpoint.
    const auto follow = [this] {
        emit stateChanged();
        emit addressChanged();
    };
    connect(&m_lab, &ToolLab::endpointChanged, this, follow);
    connect(&m_lab, &ToolLab::problemChanged, this, follow);
}

ToolStudioModel::~ToolStudioModel()
{
    // A page destroyed while on screen still reports its workspace closed; one already out of
    // sight has done so and sends nothing more.
    if (m_appeared)
        disappear();
}

QUrl ToolStudioModel::workbenchAddress(const Address& address)
{
    if (address.endpoint.isEmpty() || !address.endpoint.isValid())
        return {};
    QUrlQuery items;
    items.addQueryItem(QStringLiteral("token"), toolStudioQueryValue(address.token));
    items.addQueryItem(QStringLiteral("language"), toolStudioQueryValue(address.language));
    // Only a local tool has a project at the service; any other id would name a wrong one.
    const bool local = address.tool && address.tool->rawValue.startsWith(toolStudioLocalPrefix)
                       && address.tool->rawValue.size() > toolStudioLocalPrefix.size();
    if (local)
        items.addQueryItem(QStringLiteral("id"),
                           toolStudioQueryValue(address.tool->rawValue.mid(toolStudioLocalPrefix.size())));
    // An explicit instance is passed on even without a local tool, but the first placed one only
    // counts alongside an id.
    if (address.instance && !address.instance->isNull())
        items.addQueryItem(QStringLiteral("instance"), ToolLab::instanceText(*address.instance));
    else if (local && address.firstPlaced && !address.firstPlaced->isNull())
        items.addQueryItem(QStringLiteral("instance"), ToolLab::instanceText(*address.firstPlaced));
    if (!address.draft.isEmpty())
        items.addQueryItem(QStringLiteral("conversation"), toolStudioQueryValue(address.draft));
    items.addQueryItem(QStringLiteral("workspace"), toolStudioQueryValue(address.workspace));
    QUrl url = address.endpoint;
    // Replaces whatever query the endpoint carried, so only the items above remain.
    url.setQuery(items);
    return url;
}

void ToolStudioModel::setPieceId(const QString& id)
{
    if (id == m_pieceId)
        return;
    m_pieceId = id;
    emit addressChanged();
}

void ToolStudioModel::setInstanceId(const QString& id)
{
    if (id == m_instanceId)
        return;
    m_instanceId = id;
    emit addressChanged();
}

void ToolStudioModel::setDraftId(const QString& id)
{
    if (id == m_draftId)
        return;
    m_draftId = id;
    emit addressChanged();
}

ToolStudioModel::State ToolStudioModel::state() const
{
    // A known endpoint wins over a problem, so a leftover failure text cannot hide a running
    // workbench; problem() applies the same order.
    if (!m_lab.endpoint().isEmpty())
        return State::workbench;
    if (!m_lab.problem().isEmpty())
        return State::failed;
    return State::starting;
}

QString ToolStudioModel::stateName() const
{
    switch (state()) {
    case State::workbench:
        return QStringLiteral("workbench");
    case State::failed:
        return QStringLiteral("failed");
    case State::starting:
        break;
    }
    return QStringLiteral("starting");
}

QString ToolStudioModel::problem() const
{
    return m_lab.endpoint().isEmpty() ? m_lab.problem() : QString();
}

QUrl ToolStudioModel::workbenchUrl() const
{
    // Tests whether the page was ever shown, not whether it is visible now, so hiding it leaves
    // the address unchanged.
    if (!m_everAppeared)
        return {};
    Address address;
    address.endpoint = m_lab.endpoint();
    address.token = m_lab.token();
    address.language = m_environment.languageTag ? m_environment.languageTag() : appLanguageTag();
    // The workbench changes the tool it names: another person's tool is not named to it, nor
    // where it is placed.
    const bool theirs = !m_pieceId.isEmpty() && !mayChangeTool(ObjectID(m_pieceId));
    if (!m_pieceId.isEmpty() && !theirs) {
        address.tool = ObjectID(m_pieceId);
        if (m_environment.firstPlaced) {
            address.firstPlaced = m_environment.firstPlaced(*address.tool);
        } else {
            const std::vector<Instance> placed = Shelf::shared().instancesOf(*address.tool);
            if (!placed.empty())
                address.firstPlaced = placed.front().id();
        }
    }
    // Text that does not parse as a UUID yields a null one and is dropped, leaving the first
    // placed instance as fallback.
    if (const QUuid instance(m_instanceId); !instance.isNull() && !theirs)
        address.instance = instance;
    address.draft = m_draftId;
    address.workspace = m_workspace;
    return workbenchAddress(address);
}

bool ToolStudioModel::mayChangeTool(const ObjectID& tool) const
{
    if (m_environment.mayChange)
        return m_environment.mayChange(tool);
    const Shelf& shelf = Shelf::shared();
    const std::optional<ObjectPackage> package = shelf.templateFor(tool);
    // A tool without a template on the shelf has no owner to ask about, so it counts as
    // changeable.
    return !package || shelf.mayChange(*package);
}

void ToolStudioModel::appear()
{
    if (m_appeared)
        return;
    m_appeared = true;
    const bool first = !m_everAppeared;
    // Set before the signals below, because a listener that reads workbenchUrl or resting at once
    // must see the new value.
    m_everAppeared = true;
    // The first showing gives the address; later ones wake the page that rested, unchanged.
    if (first)
        emit addressChanged();
    else
        emit restingChanged();
    m_lab.start();
}

void ToolStudioModel::disappear()
{
    if (!m_appeared)
        return;
    // Cleared before anything is sent, so a repeated call, or the destructor afterwards, returns
    // early and the close goes out once per showing.
    m_appeared = false;
    closeWorkspace(m_lab, m_workspace);
    emit restingChanged();
}

void ToolStudioModel::restart()
{
    m_lab.restart();
}

void ToolStudioModel::goHome()
{
    (m_environment.studio ? *m_environment.studio : Studio::shared()).setRoute(StudioRoute::home());
}

void ToolStudioModel::closeWorkspace(ToolLab& lab, const QString& workspace)
{
    if (lab.endpoint().isEmpty())
        return;
    // One manager for all pages, living as long as the lab; the request outlives the page.
    auto* network = lab.findChild<QNetworkAccessManager*>(QStringLiteral("toolStudioWorkspaces"),
                                                          Qt::FindDirectChildrenOnly);
    if (!network) {
        network = new QNetworkAccessManager(&lab);
        network->setObjectName(QStringLiteral("toolStudioWorkspaces"));
    }
    QNetworkRequest request(lab.apiURL(QStringLiteral("api/workspace")));
    request.setRawHeader("X-Tool-Token", lab.token().toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setTransferTimeout(60000);
    // A redirect is not followed, so the token header goes only to the lab's own address.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    const JSONValue::Object body{{QStringLiteral("open"), JSONValue(false)},
                                 {QStringLiteral("workspace_id"), JSONValue(workspace)}};
    QNetworkReply* reply = network->post(request, JSONValue(body).serialized(JSONFormat::compact()));
    // The finished signal also comes after an error or the 60000 ms transfer timeout, so the reply
    // is freed either way.
    QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
}

#include "moc_ToolStudioModel.cpp"
