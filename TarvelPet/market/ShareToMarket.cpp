/*
 * Keeps a single optional share request in one process-wide object and joins that object to the
 * person scope, handing it a callback that clears the request and another that describes it by
 * piece id.
 */
#include "market/ShareToMarket.h"

#include "base/PersonScope.h"

#include <QQmlEngine>

ShareToMarket& ShareToMarket::shared()
{
    static auto* instance = new ShareToMarket;
    return *instance;
}

ShareToMarket::ShareToMarket()
{
    // A request to share is its person's: the next one's window never opens the sheet for it.
    PersonScope::shared().join(this, QStringLiteral("share"), [this] { clear(); },
                               [this] { return personState(); });
}

QString ShareToMarket::personState() const
{
    return pieceId();
}

ShareToMarket* ShareToMarket::create(QQmlEngine*, QJSEngine*)
{
    auto* store = &shared();
    QQmlEngine::setObjectOwnership(store, QQmlEngine::CppOwnership);
    return store;
}

void ShareToMarket::setRequest(std::optional<ShareRequest> request)
{
    // Clearing an empty store stays silent. Setting a request signals even when its id equals the
    // old one's, because the package may differ.
    if (!request && !m_request)
        return;
    m_request = std::move(request);
    emit requestChanged();
}

QString ShareToMarket::pieceId() const
{
    return m_request ? m_request->id().rawValue : QString();
}

#include "moc_ShareToMarket.cpp"
