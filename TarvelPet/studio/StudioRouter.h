#pragma once

// Chooses the page the Studio page shows for the Studio's route. The choice is a page name: the
// landing page is "studio/home"; the others are "studio/petStart", "studio/onTheWay",
// "studio/arrived", "studio/teach", "studio/tools" (the tool workbench, also for a tool draft and
// for the workbench of a local tool, isLocalTool), "studio/petHome" (the workbench of a piece
// tagged "pet") and "studio/workbench". Each area that builds one of these pages registers its file
// under that name with PageRegistry; the Studio page shows a bar with a back button for a name
// nobody has registered. The workbench choice reads the installed templates when the route
// changes, not when they change. Main thread.

#include "StudioRoute.h"

#include "Stickers.h"

#include "pets/TeachOffer.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

class PetForge;
class Shelf;
class Studio;
class StudioToolDrafts;

// The stores the Studio's pages read. Unset members take the app's shared ones; tests set their own.
struct StudioPageEnvironment {
    Studio* studio = nullptr;
    Shelf* shelf = nullptr;
    PetForge* forge = nullptr;
    // The tool lab's drafts; none until the tool lab provides them (no draft sections then).
    StudioToolDrafts* toolDrafts = nullptr;
    // The upload door's file picker (an image or a video): the chosen file, none on cancel.
    // Unset: the system's open dialog.
    std::function<std::optional<QString>()> pickUpload;
    // Installs the upload sheet's package (unset: Shelf::install).
    Stickers::Install installSticker;
    // The account a job row's Continue and Try Again ask, as the pet's page does (unset: the
    // app's), and what teaching decisions read for a pet (unset: teachFacts(package)).
    std::function<CloudAccount*()> account;
    std::function<TeachFacts(const TarvelKit::ObjectPackage&)> teachFacts;

    Studio& studioOrShared() const;
    Shelf& shelfOrShared() const;
    PetForge& forgeOrShared() const;
    std::optional<QString> chooseUpload() const;

    static StudioPageEnvironment& app();
};

class StudioRouter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The page name for the current route.
    Q_PROPERTY(QString pageName READ pageName NOTIFY routeChanged)
    // The registered file of that page; empty when none is registered.
    Q_PROPERTY(QUrl pageUrl READ pageUrl NOTIFY routeChanged)
    // Changes on every change of route: the identity of the page shown.
    Q_PROPERTY(int generation READ generation NOTIFY routeChanged)
    // The piece, the placed instance and the draft of the route ("" when none).
    Q_PROPERTY(QString routeId READ routeId NOTIFY routeChanged)
    Q_PROPERTY(QString routeInstance READ routeInstance NOTIFY routeChanged)
    Q_PROPERTY(QString routeDraft READ routeDraft NOTIFY routeChanged)
    // The Studio the routes come from (its questions show over every page).
    Q_PROPERTY(Studio* studio READ studio CONSTANT)

public:
    explicit StudioRouter(QObject* parent = nullptr);

    static QString pageNameFor(const StudioRoute& route, const Shelf& shelf);

    QString pageName() const { return m_pageName; }
    QUrl pageUrl() const;
    int generation() const { return m_generation; }
    QString routeId() const { return m_route.idText(); }
    QString routeInstance() const { return m_route.instanceText(); }
    QString routeDraft() const { return m_route.draft; }
    Studio* studio() const { return &m_studio; }

    // The back action of a page nobody has registered yet: leaves the flow for the landing page.
    Q_INVOKABLE void back();

signals:
    void routeChanged();

private:
    void follow();

    Studio& m_studio;
    Shelf& m_shelf;
    StudioRoute m_route;
    QString m_pageName;
    int m_generation = 0;
};
