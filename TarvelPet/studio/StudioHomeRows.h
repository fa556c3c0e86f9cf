#pragma once

// What one row of the Studio's landing page shows, worked out from the stores when the page
// redraws: a learning job (JobRow) and a tool draft. Values only; the page's model makes them and
// runs their actions. Main thread.

#include "generation/PetForge.h"
#include "pets/CampStatus.h"
#include "toollab/ToolLabRecords.h"

#include <ObjectPackage.h>

#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <optional>

struct StudioJobRow {
    Q_GADGET
    QML_VALUE_TYPE(studioJobRow)
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(bool hasPortrait MEMBER hasPortrait)
    Q_PROPERTY(QString portraitFolder MEMBER portraitFolder)
    Q_PROPERTY(QString failure MEMBER failure)
    Q_PROPERTY(bool interrupted MEMBER interrupted)
    Q_PROPERTY(bool running MEMBER running)
    Q_PROPERTY(qint64 done MEMBER done)
    Q_PROPERTY(qint64 barTotal MEMBER barTotal)
    Q_PROPERTY(QString counter MEMBER counter)
    Q_PROPERTY(QString recoverTitle MEMBER recoverTitle)
    Q_PROPERTY(bool hasCamp MEMBER hasCamp)
    Q_PROPERTY(CampStatus camp MEMBER camp)

public:
    QString id;                // the pet
    QString name;
    bool hasPortrait = false;  // the pet's template is installed
    QString portraitFolder;    // its package folder, for the thumbnail
    QString failure;           // shown when set
    bool interrupted = false;
    bool running = false;      // no failure and not interrupted
    qint64 done = 0;           // steps done
    qint64 barTotal = 1;       // the bar's maximum: the step count, at least 1
    QString counter;           // "done/total", total as it is
    QString recoverTitle;      // a stopped job's button: "Continue", "Try Again" or "Start a New Training"
    bool hasCamp = false;      // a training-camp line stands; else "Getting ready"
    CampStatus camp;           // the training camp, when hasCamp

    // The row of a job; `installed` is the pet's template when the Shelf has it.
    static StudioJobRow make(const PetForge::Job& job, const std::optional<TarvelKit::ObjectPackage>& installed);
    bool operator==(const StudioJobRow&) const = default;
};

struct StudioDraftRow {
    Q_GADGET
    QML_VALUE_TYPE(studioDraftRow)
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString words MEMBER words)
    Q_PROPERTY(QString message MEMBER message)
    Q_PROPERTY(bool working MEMBER working)
    Q_PROPERTY(QString icon MEMBER icon)
    Q_PROPERTY(QString thumbnailFolder MEMBER thumbnailFolder)
    Q_PROPERTY(QString thumbnailVersion MEMBER thumbnailVersion)

public:
    QString id;
    QString name;
    QString words;
    QString message;
    bool working = false;     // status "working": a small progress indicator
    QString icon;             // "sparkles", "pencil" or "circle-alert"; used without a thumbnail
    QString thumbnailFolder;  // the installed "local/<project>" package's folder, else empty
    QString thumbnailVersion; // its manifest version: a new version draws a fresh thumbnail

    // The row of a draft; `installed` is the Shelf's template "local/<project_id>" when there is one.
    static StudioDraftRow make(const ToolDraft& draft, const std::optional<TarvelKit::ObjectPackage>& installed);
    bool operator==(const StudioDraftRow&) const = default;
};
