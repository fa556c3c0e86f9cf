/*
 * Turns the Studio's current route into a page name and, through PageRegistry, into the file to
 * load. A change of route runs follow(), which copies the route, picks the name with the shelf's
 * help and tells QML. The file is looked up at each read of pageUrl(), so it is not held here. The
 * studio, shelf and forge of the environment fall back to the shared ones when unset.
 */
#include "StudioRouter.h"

#include "base/Composed.h"
#include "PictureDialogs.h"
#include "Studio.h"
#include "generation/PetForge.h"
#include "base/PageRegistry.h"
#include "world/Shelf.h"


#include <ObjectPackage.h>

#include <algorithm>

Studio& StudioPageEnvironment::studioOrShared() const
{
    return studio ? *studio : Studio::shared();
}

Shelf& StudioPageEnvironment::shelfOrShared() const
{
    return shelf ? *shelf : Shelf::shared();
}

PetForge& StudioPageEnvironment::forgeOrShared() const
{
    return forge ? *forge : PetForge::shared();
}

std::optional<QString> StudioPageEnvironment::chooseUpload() const
{
    if (pickUpload)
        return pickUpload();
    return PictureDialogs::pick(QCoreApplication::translate("StudioHome", "Bring a picture"),
                                PictureDialogs::uploadFilters());
}

StudioPageEnvironment& StudioPageEnvironment::app()
{
    return Composed<StudioPageEnvironment>::instance();
}

StudioRouter::StudioRouter(QObject* parent)
    : QObject(parent)
    , m_studio(StudioPageEnvironment::app().studioOrShared())
    , m_shelf(StudioPageEnvironment::app().shelfOrShared())
{
    connect(&m_studio, &Studio::routeChanged, this, &StudioRouter::follow);
    // A new registration can only change the file behind the name, so the signal goes out directly
    // and the generation stays as it is.
    connect(&PageRegistry::shared(), &PageRegistry::pagesChanged, this, &StudioRouter::routeChanged);
    // The connection reports later changes only; this call takes in the route the Studio already
    // holds.
    follow();
}

QString StudioRouter::pageNameFor(const StudioRoute& route, const Shelf& shelf)
{
    using Kind = StudioRoute::Kind;
    switch (route.kind) {
    case Kind::home:
        return QStringLiteral("studio/home");
    case Kind::petStart:
        return QStringLiteral("studio/petStart");
    case Kind::onTheWay:
        return QStringLiteral("studio/onTheWay");
    case Kind::arrived:
        return QStringLiteral("studio/arrived");
    case Kind::teach:
        return QStringLiteral("studio/teach");
    case Kind::tools:
    case Kind::toolDraft:
        return QStringLiteral("studio/tools");
    case Kind::workbench:
        break;
    }
    // Only workbench routes get here. The tool test comes first, so a local tool also tagged "pet"
    // goes to "studio/tools"; a route without an id or with a piece not on the shelf ends at
    // "studio/workbench".
    if (route.id) {
        if (const auto found = shelf.templateFor(*route.id)) {
            if (isLocalTool(found->manifest))
                return QStringLiteral("studio/tools");
            if (found->manifest.hasTag(QStringLiteral("pet")))
                return QStringLiteral("studio/petHome");
        }
    }
    return QStringLiteral("studio/workbench");
}

QUrl StudioRouter::pageUrl() const
{
    if (m_pageName == QLatin1String("studio/home"))
        return QUrl(QStringLiteral("qrc:/qt/qml/TarvelPet/Studio/View/StudioHome.qml"));
    return PageRegistry::shared().pageFor(m_pageName);
}

void StudioRouter::back()
{
    m_studio.pauseMaking();
}

void StudioRouter::follow()
{
    m_route = m_studio.route();
    m_pageName = pageNameFor(m_route, m_shelf);
    // Raised even when the name stays the same, as when one piece's workbench follows another's.
    ++m_generation;
    emit routeChanged();
}

#include "moc_StudioRouter.cpp"
