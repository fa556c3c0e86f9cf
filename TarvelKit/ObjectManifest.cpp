/*
 * Turns a manifest's JSON tree into its typed fields and back, and answers what a click or the
 * context menu offers. The interaction part holds only action ids, so both lookups go through the
 * actions map and pass over an id that is not in it. ObjectPackage decodes on load, then encodes
 * the result to find which keys of the file the manifest does not write back.
 */
#include "ObjectManifest.h"

namespace TarvelKit {

std::optional<Command> ObjectManifest::primaryCommand() const
{
    if (!interaction.primary)
        return std::nullopt;
    auto it = actions.find(*interaction.primary);
    if (it == actions.end())
        return std::nullopt;
    return it->second.run;
}

std::vector<MenuEntry> ObjectManifest::menu(const QStringList& languages) const
{
    std::vector<MenuEntry> entries;
    // The limit counts ids, not finished entries: with six ids whose second has no label, the menu
    // has three entries and the fifth never moves up.
    const size_t count = std::min<size_t>(interaction.menu.size(), 4);
    for (size_t i = 0; i < count; ++i) {
        const QString& id = interaction.menu[i];
        auto it = actions.find(id);
        if (it == actions.end() || !it->second.label)
            continue;
        entries.push_back(MenuEntry::action(id, it->second.label->resolved(languages)));
    }
    return entries;
}

ObjectManifest ObjectManifest::decode(const JSONDecoder& d)
{
    // The order of the reads decides which fault a broken manifest reports.
    const auto k = d.keyed();
    ObjectManifest m;
    // No comparison with currentSchema happens here; ObjectPackage::load makes it before decoding.
    m.schema = k.required<qint64>("schema");
    m.id = k.required<ObjectID>("id");
    m.version = k.value<QString>("version", QStringLiteral("1.0.0"));
    // The name, like every label a package holds, is folded as it is read, on every route in:
    // an install, a library already on disk, a package opened anywhere (outsideLabel).
    m.name = k.required<LocalizedText>("name").asLabel(maxTextLength);
    m.style = k.optional<QString>("style");
    m.tags = k.value<std::vector<QString>>("tags", {});
    m.size = k.value<Size>("size", Size());
    m.look = k.required<Look>("look");
    m.ui = k.optional<WebUI>("ui");
    m.interaction = k.value<Interaction>("interaction", Interaction());
    m.temperament = k.optional<double>("temperament");
    m.actions = k.value<std::map<QString, Action>>("actions", {});
    m.world = k.value<WorldDeclaration>("world", WorldDeclaration());
    m.permissions = k.value<Permissions>("permissions", Permissions());
    m.requirements = k.value<Requirements>("requires", Requirements());
    return m;
}

JSONValue ObjectManifest::encode() const
{
    // These keys are written even when the file left them out, so a missing version comes back as
    // "1.0.0". Keep the key names equal to those decode reads.
    JSONValue::Object o{
        {"schema", schema},
        {"id", toJSON(id)},
        {"version", version},
        {"name", toJSON(name)},
        {"tags", toJSON(tags)},
        {"size", toJSON(size)},
        {"look", toJSON(look)},
        {"interaction", toJSON(interaction)},
        {"actions", toJSON(actions)},
        {"world", toJSON(world)},
        {"permissions", toJSON(permissions)},
        {"requires", toJSON(requirements)},
    };
    putIfPresent(o, "style", style);
    putIfPresent(o, "ui", ui);
    putIfPresent(o, "temperament", temperament);
    return o;
}

} // namespace TarvelKit
