/*
 * Reads a piece's actions, parameters and interaction settings from JSON and writes them back, and
 * composes its hover line. Interaction names its actions by text and holds its Params, while each
 * Action wraps a Command that travels as one string. Display texts are folded to
 * ObjectManifest::maxTextLength during decoding only, so values built through the constructors
 * keep their texts as given. Encoding leaves out unset optionals but writes lists and flags even
 * when empty or false.
 */
#include "Interaction.h"

#include "ObjectManifest.h"
#include "TextKit.h"

#include <QHashFunctions>

namespace TarvelKit {

// ---- ParamKind ----

const ParamKind ParamKind::number("number");
const ParamKind ParamKind::text("text");
const ParamKind ParamKind::toggle("toggle");
const ParamKind ParamKind::choice("choice");
const ParamKind ParamKind::duration("duration");
const ParamKind ParamKind::time("time");

const std::vector<ParamKind>& ParamKind::known()
{
    // Copies the constants above on the first call, so they must be initialised by then; a call
    // from another file's static initialiser could come too early.
    static const std::vector<ParamKind> kinds{number, text, toggle, choice, duration, time};
    return kinds;
}

// ---- Command ----

const Command::Verb Command::Verb::react("react");
const Command::Verb Command::Verb::play("play");
const Command::Verb Command::Verb::pose("pose");
const Command::Verb Command::Verb::web("web");
const Command::Verb Command::Verb::shortcut("shortcut");
const Command::Verb Command::Verb::open("open");
const Command::Verb Command::Verb::emit_("emit");
const Command::Verb Command::Verb::say("say");

const std::vector<Command::Verb>& Command::Verb::known()
{
    static const std::vector<Verb> verbs{react, play, pose, web, shortcut, open, emit_, say};
    return verbs;
}

// Only the first colon separates: "say:at 5:30" gives the verb "say" and the argument "at 5:30". A
// text starting with a colon gives an empty verb.
Command Command::parsing(const QString& text)
{
    const qsizetype colon = text.indexOf(u':');
    if (colon < 0)
        return Command(Verb(text), QString());
    return Command(Verb(text.left(colon)), text.mid(colon + 1));
}

QString Command::text() const
{
    // "play:" and "play" both parse to an empty argument, so both are written back as "play".
    if (argument.isEmpty())
        return verb.rawValue;
    return verb.rawValue + u':' + argument;
}

Command Command::decode(const JSONDecoder& d)
{
    return parsing(d.decode<QString>());
}

JSONValue Command::encode() const
{
    return text();
}

// Hashes the same two members that operator== compares; a member added to Command belongs here
// only if equality looks at it too, or equal commands could hash differently.
size_t qHash(const Command& command, size_t seed)
{
    return qHashMulti(seed, command.verb, command.argument);
}

// ---- Action ----

bool Action::asksFirst() const
{
    // Exact text: a verb spelled otherwise is not one of these and runs nothing.
    return confirm || run.verb.rawValue == u"shortcut" || run.verb.rawValue == u"open";
}

Action Action::decode(const JSONDecoder& d)
{
    const auto k = d.keyed();
    Action a;
    a.run = k.required<Command>("run");
    // A label from a package: folded where it is read, to the length a label may have.
    if (std::optional<LocalizedText> label = k.optional<LocalizedText>("label"))
        a.label = label->asLabel(ObjectManifest::maxTextLength);
    // Holds just what the JSON says. For a "shortcut" or "open" command asksFirst() still answers
    // true when this is false, so callers should ask that method.
    a.confirm = k.value<bool>("confirm", false);
    return a;
}

JSONValue Action::encode() const
{
    JSONValue::Object o{{"run", toJSON(run)}};
    putIfPresent(o, "label", label);
    o["confirm"] = confirm;
    return o;
}

// ---- Param ----

Param Param::decode(const JSONDecoder& d)
{
    const auto k = d.keyed();
    Param p;
    p.id = k.required<QString>("id");
    p.kind = k.required<ParamKind>("kind");
    p.label = k.required<LocalizedText>("label").asLabel(ObjectManifest::maxTextLength);
    // Kept as raw JSON whatever the kind is. A null default reads as none and is therefore left
    // out when written back.
    p.defaultValue = k.optional<JSONValue>("default");
    p.min = k.optional<double>("min");
    p.max = k.optional<double>("max");
    if (std::optional<std::vector<QString>> options = k.optional<std::vector<QString>>("options")) {
        for (QString& option : *options)
            option = outsideLabel(option, ObjectManifest::maxTextLength);
        // A present but empty list stays distinct from none: encode writes it as an empty array,
        // whereas none leaves the key out.
        p.options = std::move(options);
    }
    return p;
}

JSONValue Param::encode() const
{
    JSONValue::Object o{{"id", id}, {"kind", toJSON(kind)}, {"label", toJSON(label)}};
    putIfPresent(o, "default", defaultValue);
    putIfPresent(o, "min", min);
    putIfPresent(o, "max", max);
    putIfPresent(o, "options", options);
    return o;
}

// ---- Interaction ----

QString Interaction::hoverLine(const QString& name, const std::optional<QString>& activity) const
{
    // Only an unset hover falls back to the name; an empty template stays empty.
    QString line = hover.value_or(QStringLiteral("{name}"));
    line.replace(QStringLiteral("{name}"), name);
    line.replace(QStringLiteral("{activity}"), activity.value_or(QString()));
    // Trimming comes after filling in, because a missing activity leaves its separator behind:
    // "{name} · {activity}" with the name "Momo" becomes "Momo · " and then "Momo".
    auto trimmed = [](QChar c) { return c == u' ' || c == u'\u00B7'; };
    qsizetype start = 0;
    qsizetype end = line.size();
    while (start < end && trimmed(line[start]))
        ++start;
    // The bound on start keeps a line made up of nothing but spaces and dots from running past its
    // beginning; it ends as an empty text.
    while (end > start && trimmed(line[end - 1]))
        --end;
    return line.mid(start, end - start);
}

Interaction Interaction::decode(const JSONDecoder& d)
{
    const auto k = d.keyed();
    Interaction i;
    i.primary = k.optional<QString>("primary");
    // Missing and null lists both read as empty, and encode writes them as empty arrays, so such a
    // record gains keys on its first rewrite.
    i.menu = k.value<std::vector<QString>>("menu", {});
    i.params = k.value<std::vector<Param>>("params", {});
    if (std::optional<QString> hover = k.optional<QString>("hover"))
        i.hover = outsideLabel(*hover, ObjectManifest::maxTextLength);
    return i;
}

JSONValue Interaction::encode() const
{
    JSONValue::Object o{{"menu", toJSON(menu)}, {"params", toJSON(params)}};
    putIfPresent(o, "primary", primary);
    putIfPresent(o, "hover", hover);
    return o;
}

} // namespace TarvelKit
