#pragma once

// The typed form of a package's manifest.json. Read and written through ObjectPackage, which checks
// the schema number first and keeps the keys this version does not know.

#include "Interaction.h"
#include "JSONCoding.h"
#include "LocalizedText.h"
#include "Look.h"
#include "ObjectID.h"
#include "Permissions.h"
#include "PieceKind.h"
#include "TarvelKit.h"
#include "Validation.h"
#include "WorldDeclaration.h"

#include <set>
#include <QStringList>
#include <map>
#include <optional>
#include <vector>

namespace TarvelKit {

struct TARVELKIT_EXPORT ObjectManifest {
    static constexpr qint64 currentSchema = TarvelKit::schema;

    qint64 schema = currentSchema;
    ObjectID id;                          // "author/name"
    QString version = QStringLiteral("1.0.0");
    LocalizedText name;
    std::optional<QString> style;         // a pet's drawing style, e.g. "tarvel.plush@1"
    std::vector<QString> tags;            // free lowercase words ("pet", "plant", ...)
    Size size;
    Look look;
    std::optional<WebUI> ui;
    Interaction interaction;
    std::optional<double> temperament;    // a pet's temperament, 0 to 1
    std::map<QString, Action> actions;    // action id -> action
    WorldDeclaration world;
    Permissions permissions;
    Requirements requirements;            // JSON key "requires" (a C++ keyword)

    ObjectManifest() = default;
    // A fresh manifest with every other field at the value decoding gives a missing key.
    ObjectManifest(ObjectID id, LocalizedText name, Look look)
        : id(std::move(id)), name(std::move(name)), look(std::move(look))
    {
    }

    // The command a plain click runs: the primary action's, when there is one.
    std::optional<Command> primaryCommand() const;

    // The context menu: the labelled actions among the first four menu ids, labels resolved for
    // the preferred languages.
    std::vector<MenuEntry> menu(const QStringList& languages) const;

    // The longest name, action label, parameter label or choice a manifest may carry, in UTF-16
    // code units, in every language: they are shown on cards, menus and panels, and a package
    // from anyone must not bring a name of megabytes. Validation refuses a longer one where a
    // manifest is made; reading cuts one to it (and folds it, outsideLabel) wherever a manifest is
    // read, so a piece that is already on disk holds none either.
    static constexpr qsizetype maxTextLength = 200;
    // The longest address an "open" action may lead to, in characters.
    static constexpr qsizetype maxLinkLength = 2048;

    // Every rule finding, in rule order, against the package's relative file paths ("/" between
    // folders). Never throws; reads no file.
    std::vector<ValidationIssue> validate(const std::set<QString>& files) const;

    // A new pet's manifest: the pet style and tag, the still picture and the base pose's picture
    // at their fixed paths, breathing, a "pet" action that makes it happy, the hover line and the
    // world words a pet accepts. Nothing is checked.
    static ObjectManifest pet(const ObjectID& id, const LocalizedText& name, const QString& basePose, double height,
                              double foot);

    // The market aisle by tags: "pet", "plant" or "creature" -> companions; "clock", "info",
    // "weather" or "tool" -> informers; otherwise toys.
    MarketAisle aisle() const;
    // The text search: the trimmed, lower-cased query within a lower-cased name (any language) or
    // tag, or within the id as it is. An empty query matches everything.
    bool matches(const QString& query) const;
    // Some offer of world.provides is the word.
    bool provides(const Term& word) const;
    // One of the tags is exactly this word.
    bool hasTag(const QString& tag) const;

    bool operator==(const ObjectManifest&) const = default;

    static ObjectManifest decode(const JSONDecoder& d);
    JSONValue encode() const;
};

} // namespace TarvelKit
