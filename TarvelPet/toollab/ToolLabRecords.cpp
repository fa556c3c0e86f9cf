/*
 * Turns the tool service's JSON into plain records and back, and picks context-menu actions out of
 * a tool's source file. The two halves treat bad input differently: a record's decode lets the
 * decoder's error go up, so one bad entry in a list costs the whole ToolStatus, while the action
 * reader skips bad entries and gives an empty list for a file it cannot use. Names, words and
 * messages are folded while decoding; ids, statuses and paths are kept as they came.
 */
#include "ToolLabRecords.h"

#include <Files.h>
#include <ObjectManifest.h>
#include <TextKit.h>

using namespace TarvelKit;

ToolDraft ToolDraft::decode(const JSONDecoder& d)
{
    const auto k = d.keyed();
    ToolDraft r;
    r.id = k.required<QString>(QStringLiteral("id"));
    // The service's texts are a tool author's and a model's words: folded where they enter.
    r.name = outsideLabel(k.required<QString>(QStringLiteral("name")), toolTextLimit);
    r.words = outsideParagraphs(k.required<QString>(QStringLiteral("words")), toolTextLimit);
    r.status = k.required<QString>(QStringLiteral("status"));
    r.message = outsideLabel(k.required<QString>(QStringLiteral("message")), toolTextLimit);
    r.projectID = k.optional<QString>(QStringLiteral("project_id"));
    return r;
}

// Writes name, words and message as decode folded them, so encoding a decoded draft need not give
// back the service's exact text.
JSONValue ToolDraft::encode() const
{
    JSONValue::Object o;
    o[QStringLiteral("id")] = id;
    o[QStringLiteral("name")] = name;
    o[QStringLiteral("words")] = words;
    o[QStringLiteral("status")] = status;
    o[QStringLiteral("message")] = message;
    putIfPresent(o, QStringLiteral("project_id"), projectID);
    return o;
}

ToolRuntimePackage ToolRuntimePackage::decode(const JSONDecoder& d)
{
    const auto k = d.keyed();
    ToolRuntimePackage r;
    r.id = k.required<QString>(QStringLiteral("id"));
    r.instance = k.required<QString>(QStringLiteral("instance"));
    r.root = k.required<QString>(QStringLiteral("root"));
    return r;
}

JSONValue ToolRuntimePackage::encode() const
{
    JSONValue::Object o;
    o[QStringLiteral("id")] = id;
    o[QStringLiteral("instance")] = instance;
    o[QStringLiteral("root")] = root;
    return o;
}

ToolStatus::Project ToolStatus::Project::decode(const JSONDecoder& d)
{
    const auto k = d.keyed();
    Project r;
    r.id = k.required<QString>(QStringLiteral("id"));
    r.version = k.required<qint64>(QStringLiteral("version"));
    r.updated = k.required<double>(QStringLiteral("updated"));
    r.makerOwed = k.value<bool>(QStringLiteral("maker_owed"), false);
    return r;
}

JSONValue ToolStatus::Project::encode() const
{
    JSONValue::Object o;
    o[QStringLiteral("id")] = id;
    o[QStringLiteral("version")] = version;
    o[QStringLiteral("updated")] = updated;
    // Left out when false, which decode reads back as false, so the value survives a round trip.
    if (makerOwed)
        o[QStringLiteral("maker_owed")] = true;
    return o;
}

ToolStatus::Inspection ToolStatus::Inspection::decode(const JSONDecoder& d)
{
    const auto k = d.keyed();
    Inspection r;
    r.id = k.required<QString>(QStringLiteral("id"));
    r.width = k.required<double>(QStringLiteral("width"));
    r.height = k.required<double>(QStringLiteral("height"));
    return r;
}

JSONValue ToolStatus::Inspection::encode() const
{
    JSONValue::Object o;
    o[QStringLiteral("id")] = id;
    o[QStringLiteral("width")] = width;
    o[QStringLiteral("height")] = height;
    return o;
}

ToolStatus ToolStatus::decode(const JSONDecoder& d)
{
    const auto k = d.keyed();
    ToolStatus r;
    r.projects = k.required<std::vector<Project>>(QStringLiteral("projects"));
    r.drafts = k.required<std::vector<ToolDraft>>(QStringLiteral("drafts"));
    r.discardedDrafts = k.value<std::vector<ToolDraft>>(QStringLiteral("discarded_drafts"), {});
    r.inspections = k.required<std::vector<Inspection>>(QStringLiteral("inspections"));
    r.runtimePackages = k.value<std::vector<ToolRuntimePackage>>(QStringLiteral("runtime_packages"), {});
    // Only presence counts, but a present value must still be text.
    r.active = k.optional<QString>(QStringLiteral("active")).has_value();
    return r;
}

JSONValue ToolStatus::encode() const
{
    JSONValue::Object o;
    o[QStringLiteral("projects")] = toJSON(projects);
    o[QStringLiteral("drafts")] = toJSON(drafts);
    o[QStringLiteral("discarded_drafts")] = toJSON(discardedDrafts);
    o[QStringLiteral("inspections")] = toJSON(inspections);
    o[QStringLiteral("runtime_packages")] = toJSON(runtimePackages);
    // The job's own text was not kept, so any string does here: decode looks only for its
    // presence. When inactive the key has to be missing, as even an empty text would read back as
    // active.
    if (active)
        o[QStringLiteral("active")] = QStringLiteral("job");
    return o;
}

std::vector<ToolQuickAction> toolQuickActions(const JSONValue& source)
{
    std::vector<ToolQuickAction> out;
    // object(), array() and string() give a null pointer for a value of another type, so each
    // result is tested before it is followed.
    const auto* root = source.object();
    if (!root)
        return out;
    const auto settings = root->find(QStringLiteral("settings"));
    if (settings == root->end() || !settings->second.object())
        return out;
    const auto actions = settings->second.object()->find(QStringLiteral("actions"));
    if (actions == settings->second.object()->end() || !actions->second.array())
        return out;
    for (const auto& element : *actions->second.array()) {
        const auto* o = element.object();
        // A bad element is skipped alone; the good ones around it keep their order.
        if (!o)
            continue;
        const auto id = o->find(QStringLiteral("id"));
        const auto label = o->find(QStringLiteral("label"));
        if (id == o->end() || label == o->end() || !id->second.string() || !label->second.string())
            continue;
        // Measured on the raw text, before folding: a label of exactly maxTextLength stays, and
        // one code unit more drops the action, however short the folded label would have been.
        if (label->second.string()->size() > ObjectManifest::maxTextLength)
            continue;
        out.push_back({*id->second.string(), outsideLabel(*label->second.string(), ObjectManifest::maxTextLength)});
    }
    return out;
}

std::vector<ToolQuickAction> toolQuickActionsOfFile(const QString& sourceJSONPath)
{
    // The limit itself is allowed: 64 * 1024 = 65536 bytes are parsed, 65537 are not. The size
    // test after the read keeps that limit whatever length comes back.
    const std::optional<QByteArray> bytes = readAtMost(sourceJSONPath, maxToolSourceBytes);
    if (!bytes || bytes->size() > maxToolSourceBytes)
        return {};
    // Only the kit's own errors become an empty list, so a parse that fails with one gives a menu
    // without actions; exceptions of other kinds pass through.
    try {
        return toolQuickActions(JSONValue::parse(*bytes));
    } catch (const Error&) {
        return {};
    }
}
