#pragma once

// The plain records that travel between the local tool service and the app. Replies decode
// strictly: keys exactly as written, unknown keys ignored, a required key that is missing, null or
// of the wrong type fails the whole reply, an optional one missing or null is absent.

#include <JSONCoding.h>

#include <QString>
#include <optional>
#include <vector>

// The longest text of the service's kept (TarvelKit::outsideLabel / outsideParagraphs), in UTF-16
// code units.
inline constexpr qsizetype toolTextLimit = 10'000;

// An unfinished tool draft as the service reports it; the Studio lists these. Its name and
// message are folded as labels, its words (what the user asked for) as paragraphs, as they are read.
struct ToolDraft {
    QString id;
    QString name;
    QString words;
    QString status;
    QString message;
    std::optional<QString> projectID; // "project_id"

    static ToolDraft decode(const TarvelKit::JSONDecoder& d);
    TarvelKit::JSONValue encode() const;
    bool operator==(const ToolDraft&) const = default;
};

// A live package the service built for one placed instance.
struct ToolRuntimePackage {
    QString id;       // the project id
    QString instance; // the placed instance's UUID text, upper case as the app sends it
    QString root;     // absolute path of the package folder

    static ToolRuntimePackage decode(const TarvelKit::JSONDecoder& d);
    TarvelKit::JSONValue encode() const;
    bool operator==(const ToolRuntimePackage&) const = default;
};

// The reply of the service's status request.
struct ToolStatus {
    struct Project {
        QString id;
        qint64 version = 0; // whole number: 3.5 fails the reply
        double updated = 0; // change stamp, compared for equality only
        // Made by the service since makers are recorded, and its maker not named yet: the app
        // names the person signed in as it takes the tool up. False for a tool made before.
        bool makerOwed = false;

        static Project decode(const TarvelKit::JSONDecoder& d);
        TarvelKit::JSONValue encode() const;
        bool operator==(const Project&) const = default;
    };
    struct Inspection {
        QString id;
        double width = 0;
        double height = 0;

        static Inspection decode(const TarvelKit::JSONDecoder& d);
        TarvelKit::JSONValue encode() const;
        bool operator==(const Inspection&) const = default;
    };

    std::vector<Project> projects;
    std::vector<ToolDraft> drafts;
    std::vector<ToolDraft> discardedDrafts;        // "discarded_drafts", absent = empty
    std::vector<Inspection> inspections;
    std::vector<ToolRuntimePackage> runtimePackages; // "runtime_packages", absent = empty
    bool active = false;                             // "active" present (its text is not read)

    static ToolStatus decode(const TarvelKit::JSONDecoder& d);
    TarvelKit::JSONValue encode() const;
};

// One entry of a local tool's context-menu actions.
struct ToolQuickAction {
    QString id;
    QString label;
    bool operator==(const ToolQuickAction&) const = default;
};

// The actions of a local tool package's "source.json": settings.actions, each element with a
// string "id" and a string "label", in order; anything else gives none. The labels go into menus
// as the piece's labels do: one over ObjectManifest::maxTextLength characters leaves its action
// out, and each is folded as an outside label (TarvelKit::outsideLabel).
std::vector<ToolQuickAction> toolQuickActions(const TarvelKit::JSONValue& source);

// The file is read only when it is a regular file of at most maxToolSourceBytes (a larger one, a
// pipe or a missing file give none): the menu that asks is built on the main thread.
inline constexpr qint64 maxToolSourceBytes = 64 * 1024;
std::vector<ToolQuickAction> toolQuickActionsOfFile(const QString& sourceJSONPath);
