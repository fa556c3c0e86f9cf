/*
 * Decides what a tool's settings panel shows and opens that panel as a popup.
 * toolSettingsContent() turns a service and a problem into content; the model runs it again on
 * each lab signal it follows and tells the QML only when the result differs. A service set by
 * setService() takes the lab's place for good.
 */
#include "toollab/ToolSettingsPanel.h"

#include "life/ObjectPanel.h"
#include "toollab/ToolLab.h"
#include "ui/DS.h"
#include "ui/QmlEngineSetup.h"

// kind() casts one enum to the other by number, so their values must stay equal.
static_assert(int(ToolSettingsContent::Kind::loading) == int(ToolSettingsModel::Kind::Loading)
              && int(ToolSettingsContent::Kind::page) == int(ToolSettingsModel::Kind::Page)
              && int(ToolSettingsContent::Kind::problem) == int(ToolSettingsModel::Kind::Problem));

ToolSettingsContent toolSettingsContent(const ToolPageService& service, const QString& problem, const QString& key,
                                        const QUuid& instance)
{
    ToolSettingsContent content;
    if (!service.endpoint.isEmpty()) {
        // The page wins over a problem. A running service that yields no page address falls
        // through to the problem, and without one the content stays at loading.
        const QUrl page = ToolPlacedPages::settingsPage(service, key, instance);
        if (!page.isEmpty()) {
            content.kind = ToolSettingsContent::Kind::page;
            content.page = page;
            return content;
        }
    }
    if (!problem.isEmpty()) {
        content.kind = ToolSettingsContent::Kind::problem;
        content.problem = problem;
    }
    return content;
}

ToolSettingsModel::ToolSettingsModel(QString key, QUuid instance, ToolLab* lab, QObject* parent)
    : QObject(parent), m_key(std::move(key)), m_instance(instance), m_lab(lab)
{
    if (m_lab) {
        connect(m_lab, &ToolLab::endpointChanged, this, &ToolSettingsModel::refresh);
        connect(m_lab, &ToolLab::problemChanged, this, &ToolSettingsModel::refresh);
    }
    refresh();
}

void ToolSettingsModel::setService(const ToolPageService& service, const QString& problem)
{
    if (m_lab)
        disconnect(m_lab, nullptr, this, nullptr);
    // With the lab let go, start() does nothing unless startService is set.
    m_lab = nullptr;
    m_fixed = std::pair(service, problem);
    refresh();
}

void ToolSettingsModel::refresh()
{
    ToolPageService service;
    QString problem;
    if (m_fixed) {
        service = m_fixed->first;
        problem = m_fixed->second;
    } else if (m_lab) {
        service = ToolPageService::of(*m_lab);
        problem = m_lab->problem();
    }
    const ToolSettingsContent content = toolSettingsContent(service, problem, m_key, m_instance);
    // The lab's signals may come without a visible change; comparing first keeps the QML from
    // updating for nothing.
    if (content == m_content)
        return;
    m_content = content;
    emit changed();
}

void ToolSettingsModel::start()
{
    if (startService)
        startService();
    else if (m_lab)
        m_lab->start();
}

QQuickView* openToolSettingsPanel(const QString& key, const QUuid& instance, const QRect& anchorOnScreen, ToolLab* lab)
{
    auto* view = makeQuickView();
    view->setFlags(Qt::Popup | Qt::FramelessWindowHint);
    view->setResizeMode(QQuickView::SizeViewToRootObject);
    view->setColor(Qt::transparent);
    // Shown from the ledge, the panel takes the desktop's appearance rather than the app's.
    DS::useLedgeAppearance(*view->engine());
    // The view is the model's parent, so the model lives as long as the popup.
    auto* model = new ToolSettingsModel(key, instance, lab, view);
    // Must come before setSource(), which creates the root object that takes these properties.
    view->setInitialProperties({{QStringLiteral("model"), QVariant::fromValue(model)}});
    view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/TarvelPet/ToolLab/ToolSettingsPanel.qml")));
    showPiecePopup(view, anchorOnScreen);
    return view;
}

#include "moc_ToolSettingsPanel.cpp"
