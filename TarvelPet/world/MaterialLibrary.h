#pragma once

#include "base/AppLanguage.h"
#include "world/LedgeMaterial.h"

#include <QObject>
#include <QSet>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include "Error.h"
#include "JSONCoding.h"
#include <functional>
#include <map>
#include <optional>
#include <vector>

class QJSEngine;
class QQmlEngine;
class Settings;
class World;

// A material that was written but cannot be read back.
class MaterialError : public TarvelKit::Error {
public:
    enum class Kind { unreadable };
    MaterialError(Kind kind, QString id) : m_kind(kind), m_id(std::move(id)) {}
    Kind kind() const { return m_kind; }
    const QString& id() const { return m_id; }
    QString describe() const override;

private:
    Kind m_kind;
    QString m_id;
};

// The record of a material folder's "material.json".
struct MaterialMeta {
    int schema = 1;
    QString id;
    std::map<QString, QString> name;  // language code → display name
    QString section;
    double tile = 3.0;
    double roughness = 0;
    double specular = 0;
    std::vector<double> tint;     // red, green, blue of the highlight, 0…1 sRGB; exactly three
    std::vector<double> average;  // red, green, blue of the photo's average colour; exactly three
    std::optional<QString> author;
    std::optional<QString> license;
    std::optional<QString> source;  // the source page as URL text

    static MaterialMeta decode(const TarvelKit::JSONDecoder& decoder);
    TarvelKit::JSONValue encode() const;
    bool operator==(const MaterialMeta&) const = default;
};

// The store of the materials the ledge can be drawn in: the glass material, always first, and one
// folder per material in the materials folder ("material.json" and "color.jpg"). The app's
// built-in materials are copied there from its resources; downloaded ones are written through
// `add`. Errors of reading are silent: a folder that does not load is left out and left alone.
// Main thread only.
class MaterialLibrary : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QVariantList materials READ materialList NOTIFY materialsChanged)

public:
    // The settings key of the ids of removed materials (kept away from the seeding).
    static inline const QString removedKey = QStringLiteral("tarvel.materials.removed");

    struct Environment {
        // Moves a folder to the trash; the default is the desktop's trash.
        std::function<bool(const QString& path)> trash;
        // The world settings whose material falls back to glass when that material is removed.
        std::function<World*()> world;
    };

    // Makes `root` (with its parents), seeds the built-ins of `resourceFolder` (may be empty) and
    // reads every folder.
    MaterialLibrary(const QString& root, const QString& resourceFolder, Settings& settings, Environment hooks = {},
                    QObject* parent = nullptr);

    // The app's library: $XDG_DATA_HOME/Tarvel/Materials, shared by every data folder.
    static MaterialLibrary& shared();
    static MaterialLibrary* create(QQmlEngine*, QJSEngine*);
    // The shipped "Materials" folder (beside the program, else the source tree's); empty when none.
    static QString resourceMaterialsFolder();

    // Ids of earlier versions and the ids that replace them.
    static const QMap<QString, QString>& legacyIDs();

    const std::vector<LedgeMaterial>& materials() const { return m_materials; }
    QVariantList materialList() const;
    const QString& root() const { return m_root; }

    // The listed material of `id` after the legacy ids apply; glass when none matches.
    Q_INVOKABLE LedgeMaterial material(const QString& id) const;
    // Whether a material has exactly this id (no legacy mapping).
    Q_INVOKABLE bool contains(const QString& id) const;
    // Removes a folder material (glass stays): trashes its folder, remembers the id so the seeding
    // does not bring a built-in back, and turns the world's material to glass when it was this one.
    Q_INVOKABLE void remove(const LedgeMaterial& material);
    // Writes a material folder and answers the material read back from it. Throws the file or
    // encoding error of the step that failed, and MaterialError when the written folder does not
    // load (its files stay on disk and it is not listed).
    LedgeMaterial add(const QString& id, const QByteArray& photo, const MaterialMeta& meta);
    // Reads every folder again and publishes the new list.
    Q_INVOKABLE void reload();

    // One material folder, or nothing when it does not load.
    static std::optional<LedgeMaterial> load(const QString& folder);
    // Display order of folder materials: by section ("wood", "stone", "metal", "fabric", "brick",
    // "earth", "plants", "made", then any other), then by display name in code-point order.
    static void sortForDisplay(std::vector<LedgeMaterial>& materials,
                               const QStringList& languages = appLanguages());

signals:
    void materialsChanged();

private:
    void seedBuiltIns();
    void refreshBuiltInRecords();
    QSet<QString> removedIDs() const;
    void writeRemovedIDs(const QSet<QString>& ids);

    QString m_root;
    QString m_resources;
    Settings& m_settings;
    Environment m_hooks;
    std::vector<LedgeMaterial> m_materials{LedgeMaterial::glass()};
};
