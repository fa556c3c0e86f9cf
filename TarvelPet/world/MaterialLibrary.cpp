/*
 * Keeps the ledge's materials as folders on disk, each with a photo and a JSON record, and mirrors
 * them in a list that starts with the built-in glass. Construction copies the shipped folders into
 * the root and then calls reload, which refreshes the shipped records, reads the folders, sorts
 * them and announces the new list. add and remove change the disk first and then go through the
 * same reload, so the list follows what can be read back. A stored set of removed ids ties them
 * together: remove adds to it, add takes from it, and seeding skips what it names.
 */
#include "world/MaterialLibrary.h"

#include "base/Composed.h"
#include "Files.h"
#include "platform/Settings.h"
#include "world/World.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJSEngine>
#include <QStandardPaths>
#include <algorithm>

using namespace TarvelKit;

QString MaterialError::describe() const
{
    switch (m_kind) {
    case Kind::unreadable:
        return QStringLiteral("The material \"%1\" was saved but could not be read back.").arg(m_id);
    }
    return {};
}

MaterialMeta MaterialMeta::decode(const JSONDecoder& decoder)
{
    // Nine keys are required and three optional. The names must match those in encode, since add
    // writes a record that reload reads back through here.
    const KeyedReader keys = decoder.keyed();
    MaterialMeta meta;
    meta.schema = keys.required<int>(QStringLiteral("schema"));
    meta.id = keys.required<QString>(QStringLiteral("id"));
    meta.name = keys.required<std::map<QString, QString>>(QStringLiteral("name"));
    meta.section = keys.required<QString>(QStringLiteral("section"));
    meta.tile = keys.required<double>(QStringLiteral("tile"));
    meta.roughness = keys.required<double>(QStringLiteral("roughness"));
    meta.specular = keys.required<double>(QStringLiteral("specular"));
    meta.tint = keys.required<std::vector<double>>(QStringLiteral("tint"));
    meta.average = keys.required<std::vector<double>>(QStringLiteral("average"));
    meta.author = keys.optional<QString>(QStringLiteral("author"));
    meta.license = keys.optional<QString>(QStringLiteral("license"));
    meta.source = keys.optional<QString>(QStringLiteral("source"));
    return meta;
}

JSONValue MaterialMeta::encode() const
{
    JSONValue::Object object;
    object[QStringLiteral("schema")] = toJSON(schema);
    object[QStringLiteral("id")] = toJSON(id);
    object[QStringLiteral("name")] = toJSON(name);
    object[QStringLiteral("section")] = toJSON(section);
    object[QStringLiteral("tile")] = toJSON(tile);
    object[QStringLiteral("roughness")] = toJSON(roughness);
    object[QStringLiteral("specular")] = toJSON(specular);
    object[QStringLiteral("tint")] = toJSON(tint);
    object[QStringLiteral("average")] = toJSON(average);
    // The optional fields go through putIfPresent, matching their optional reads in decode.
    putIfPresent(object, QStringLiteral("author"), author);
    putIfPresent(object, QStringLiteral("license"), license);
    putIfPresent(object, QStringLiteral("source"), source);
    return object;
}

MaterialLibrary::MaterialLibrary(const QString& root, const QString& resourceFolder, Settings& settings, Environment hooks,
                                 QObject* parent)
    : QObject(parent), m_root(root), m_resources(resourceFolder), m_settings(settings), m_hooks(std::move(hooks))
{
    // A caller may supply its own way to discard a folder; without one, remove uses the system's
    // trash.
    if (!m_hooks.trash)
        m_hooks.trash = [](const QString& path) { return QFile::moveToTrash(path); };
    // The order matters: seeding needs the root folder, and reload has to come after seeding to
    // list the shipped materials on a first start.
    QDir().mkpath(m_root);
    seedBuiltIns();
    reload();
}

MaterialLibrary& MaterialLibrary::shared()
{
    return Composed<MaterialLibrary>::instance();
}

MaterialLibrary* MaterialLibrary::create(QQmlEngine*, QJSEngine*)
{
    MaterialLibrary* library = &shared();
    // The QML engine would otherwise take ownership of the object a singleton factory returns and
    // delete the instance the rest of the process shares.
    QJSEngine::setObjectOwnership(library, QJSEngine::CppOwnership);
    return library;
}

QString MaterialLibrary::resourceMaterialsFolder()
{
    // applicationDirPath needs an application object, so without one only the source tree is
    // tried. An empty result given as the resource folder turns seeding and refreshing off.
    if (QCoreApplication::instance()) {
        const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/Resources/Materials");
        if (QFileInfo(beside).isDir())
            return beside;
    }
    const QString source = QStringLiteral(TARVEL_SOURCE_RESOURCES "/Materials");
    if (QFileInfo(source).isDir())
        return source;
    return {};
}

const QMap<QString, QString>& MaterialLibrary::legacyIDs()
{
    // Older short ids and the folder ids that answer for them. Two may share a target, as marble
    // and ceramic do, so the mapping cannot be reversed.
    static const QMap<QString, QString> ids = {
        {QStringLiteral("walnut"), QStringLiteral("ambientcg.wood049")},
        {QStringLiteral("oak"), QStringLiteral("ambientcg.wood095")},
        {QStringLiteral("marble"), QStringLiteral("ambientcg.marble012")},
        {QStringLiteral("ceramic"), QStringLiteral("ambientcg.marble012")},
        {QStringLiteral("aluminium"), QStringLiteral("ambientcg.metal011")},
        {QStringLiteral("terrazzo"), QStringLiteral("ambientcg.terrazzo013")},
        {QStringLiteral("moss"), QStringLiteral("ambientcg.ground037")},
    };
    return ids;
}

QVariantList MaterialLibrary::materialList() const
{
    QVariantList list;
    list.reserve(qsizetype(m_materials.size()));
    for (const LedgeMaterial& material : m_materials)
        list.append(QVariant::fromValue(material));
    return list;
}

LedgeMaterial MaterialLibrary::material(const QString& id) const
{
    // Ids outside the table pass through unchanged. "oak" looks for "ambientcg.wood095", and if
    // that material is not in the list the answer is glass, so callers get something drawable for
    // an unknown id.
    const QString mapped = legacyIDs().value(id, id);
    for (const LedgeMaterial& material : m_materials) {
        if (material.id == mapped)
            return material;
    }
    return LedgeMaterial::glass();
}

bool MaterialLibrary::contains(const QString& id) const
{
    return std::any_of(m_materials.begin(), m_materials.end(),
                       [&id](const LedgeMaterial& material) { return material.id == id; });
}

void MaterialLibrary::remove(const LedgeMaterial& material)
{
    if (material.isGlass)
        return;
    m_hooks.trash(m_root + u'/' + material.id);
    // Remembering the id keeps seedBuiltIns from copying a shipped material back at the next
    // start.
    QSet<QString> removed = removedIDs();
    removed.insert(material.id);
    writeRemovedIDs(removed);
    if (m_hooks.world) {
        // The world moves to glass before reload announces the new list, and only if it was
        // showing the removed material.
        if (World* world = m_hooks.world(); world && world->material().id == material.id)
            world->setMaterial(LedgeMaterial::glass());
    }
    reload();
}

LedgeMaterial MaterialLibrary::add(const QString& id, const QByteArray& photo, const MaterialMeta& meta)
{
    // The id names a folder inside the materials folder and nothing else.
    if (id.isEmpty() || id == u"." || id == u".." || id.contains(u'/') || id.contains(QChar(0)))
        throw FileError(QStringLiteral("create the material folder"), m_root + u'/' + id, EINVAL);
    const QString folder = m_root + u'/' + id;
    if (!QDir().mkpath(folder))
        throw FileError(QStringLiteral("create the material folder"), folder, errno);
    // load wants both files, so a new folder that got only its photo is not listed.
    writeFileAtomically(folder + QStringLiteral("/color.jpg"), photo);
    writeFileAtomically(folder + QStringLiteral("/material.json"), encodeJSON(meta));

    QSet<QString> removed = removedIDs();
    // Adding an id again lifts its removal mark. The setting is written only if the mark was
    // there.
    if (removed.remove(id))
        writeRemovedIDs(removed);
    reload();
    // A folder that does not read back would otherwise answer the glass material, and a broken
    // install would pass for a good one.
    if (!contains(id))
        throw MaterialError(MaterialError::Kind::unreadable, id);
    return material(id);
}

void MaterialLibrary::reload()
{
    // Runs before the folders are read, so the list is built from the refreshed records.
    refreshBuiltInRecords();
    std::vector<LedgeMaterial> loaded;
    const QDir root(m_root);
    // Sorting by name gives load a fixed order, which the stable display sort keeps for materials
    // with equal section and name. Stray files are listed too and drop out in load, having no
    // record inside.
    const QStringList entries =
        root.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& entry : entries) {
        if (auto material = load(root.filePath(entry)))
            loaded.push_back(std::move(*material));
    }
    sortForDisplay(loaded);
    // Glass has no folder and stays outside the sort, so it is first whatever the others are
    // called.
    std::vector<LedgeMaterial> materials{LedgeMaterial::glass()};
    std::move(loaded.begin(), loaded.end(), std::back_inserter(materials));
    m_materials = std::move(materials);
    emit materialsChanged();
}

std::optional<LedgeMaterial> MaterialLibrary::load(const QString& folder)
{
    MaterialMeta meta;
    try {
        meta = decodeJSON<MaterialMeta>(readFile(folder + QStringLiteral("/material.json")));
    } catch (const std::exception&) {
        // A folder that cannot be read or decoded is left out on its own; the others still load.
        return std::nullopt;
    }
    const QString photo = folder + QStringLiteral("/color.jpg");
    if (!QFileInfo::exists(photo))
        return std::nullopt;
    // The colours below index three channels, so the lengths have to be settled first.
    if (meta.average.size() != 3 || meta.tint.size() != 3)
        return std::nullopt;

    const auto channel = [](double value) { return std::min(value, 1.0); };
    LedgeMaterial material;
    material.id = meta.id;
    for (const auto& [language, name] : meta.name)
        material.names.insert(language, name);
    material.section = meta.section;
    material.photo = photo;
    material.tile = meta.tile;
    material.roughness = meta.roughness;
    material.specular = meta.specular;
    material.author = meta.author;
    material.license = meta.license;
    // The plain colours seen until the photo arrives are a darkened average, slightly lighter at
    // the back: a channel of 0.8 gives 0.496 in front and about 0.526 behind.
    const double r = meta.average[0] * 0.62, g = meta.average[1] * 0.62, b = meta.average[2] * 0.62;
    material.front = QColor::fromRgbF(float(channel(r)), float(channel(g)), float(channel(b)), 1.0f);
    material.back = QColor::fromRgbF(float(channel(r * 1.06)), float(channel(g * 1.06)), float(channel(b * 1.06)), 1.0f);
    material.specularTint = QColor::fromRgbF(float(meta.tint[0]), float(meta.tint[1]), float(meta.tint[2]), 1.0f);
    // Smooth materials get more sheen and rough ones more contact shadow: roughness 0.2 gives
    // fresnel 0.57 and occlusion 0.41, roughness 0.8 gives 0.33 and 0.59.
    material.fresnel = (1 - meta.roughness) * 0.4 + 0.25;
    material.occlusion = meta.roughness * 0.3 + 0.35;
    material.isGlass = false;
    if (meta.source) {
        const QUrl url(*meta.source, QUrl::StrictMode);
        // A source without a scheme, such as a bare file name, is dropped while the material
        // itself still loads.
        if (url.isValid() && !url.scheme().isEmpty())
            material.source = url;
    }
    return material;
}

void MaterialLibrary::sortForDisplay(std::vector<LedgeMaterial>& materials, const QStringList& languages)
{
    static const QMap<QString, int> positions = {
        {QStringLiteral("wood"), 0},   {QStringLiteral("stone"), 1}, {QStringLiteral("metal"), 2},
        {QStringLiteral("fabric"), 3}, {QStringLiteral("brick"), 4}, {QStringLiteral("earth"), 5},
        {QStringLiteral("plants"), 6}, {QStringLiteral("made"), 7},
    };
    struct Keyed {
        int position;
        QString name;
        size_t index;
    };
    std::vector<Keyed> keys;
    keys.reserve(materials.size());
    // The localized name is looked up once per material here instead of in each comparison.
    // Sections outside the table get 99 and go last.
    for (size_t i = 0; i < materials.size(); ++i)
        keys.push_back({positions.value(materials[i].section, 99),
                        localizedName(materials[i].names, materials[i].id, languages), i});
    std::stable_sort(keys.begin(), keys.end(), [](const Keyed& a, const Keyed& b) {
        if (a.position != b.position)
            return a.position < b.position;
        // Compares by code point, not by locale, so "Zinc" comes before "ash". Plain UTF-16 order
        // would put characters stored as surrogate pairs ahead of some with lower code points.
        return a.name.toUcs4() < b.name.toUcs4();
    });
    std::vector<LedgeMaterial> sorted;
    sorted.reserve(materials.size());
    for (const Keyed& key : keys)
        sorted.push_back(std::move(materials[key.index]));
    materials = std::move(sorted);
}

void MaterialLibrary::seedBuiltIns()
{
    if (m_resources.isEmpty())
        return;
    const QDir resources(m_resources);
    const QSet<QString> removed = removedIDs();
    for (const QString& id : resources.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (removed.contains(id))
            continue;
        const QString target = m_root + u'/' + id;
        // An existing folder is left as it is, whatever it contains; later changes to a shipped
        // record arrive through refreshBuiltInRecords.
        if (QFileInfo::exists(target))
            continue;
        // Copies the folder's files; a failed copy leaves what was copied.
        QDir().mkpath(target);
        const QDir source(resources.filePath(id));
        for (const QString& file : source.entryList(QDir::Files))
            QFile::copy(source.filePath(file), target + u'/' + file);
    }
}

void MaterialLibrary::refreshBuiltInRecords()
{
    if (m_resources.isEmpty())
        return;
    const QDir resources(m_resources);
    for (const QString& id : resources.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString copy = m_root + u'/' + id + QStringLiteral("/material.json");
        // Only copies already in place are refreshed, so a removed material does not come back
        // through this path.
        if (!QFileInfo::exists(copy))
            continue;
        try {
            const QByteArray shipped = readFile(resources.filePath(id) + QStringLiteral("/material.json"));
            // The shipped record wins over a differing copy, so edits to a built-in's record last
            // only until the next reload. Comparing first avoids a write on reloads where nothing
            // changed. The photo is not touched.
            if (shipped != readFile(copy))
                writeFileAtomically(copy, shipped);
        } catch (const std::exception&) {
        }
    }
}

QSet<QString> MaterialLibrary::removedIDs() const
{
    const QStringList ids = m_settings.stringList(removedKey);
    return QSet<QString>(ids.begin(), ids.end());
}

void MaterialLibrary::writeRemovedIDs(const QSet<QString>& ids)
{
    // The list comes from a set, so its order in the settings means nothing and can differ between
    // writes.
    m_settings.setValue(removedKey, QStringList(ids.begin(), ids.end()));
}

#include "moc_MaterialLibrary.cpp"
