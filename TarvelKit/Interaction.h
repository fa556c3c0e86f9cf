#pragma once

// What a piece does when clicked, what its context menu offers, which settings the user may change
// and how its hover line reads: the manifest members "interaction" and "actions". The framework
// never runs a command; the application does.

#include "JSONCoding.h"
#include "JSONValue.h"
#include "LocalizedText.h"
#include "StringWord.h"

#include <QStringList>
#include <optional>
#include <vector>

namespace TarvelKit {

// Which editor shows a parameter. Any word reads and writes back; an unknown one gets a text field.
struct TARVELKIT_EXPORT ParamKind : OpenWord<ParamKind> {
    using OpenWord::OpenWord;

    static const ParamKind number, text, toggle, choice, duration, time;

    // The six kinds above.
    static const std::vector<ParamKind>& known();
};

// A command, written as "verb:argument" (the argument may hold further colons).
struct TARVELKIT_EXPORT Command {
    // Any word reads and writes back; only the known ones do something.
    struct TARVELKIT_EXPORT Verb : OpenWord<Verb> {
        using OpenWord::OpenWord;

        static const Verb react;    // a reaction: "happy" or a procedural reaction
        static const Verb play;     // a clip of the look
        static const Verb pose;     // a pose of the look
        static const Verb web;      // a name; the piece needs a web face
        static const Verb shortcut; // a shortcut to run; needs permissions.shortcuts
        static const Verb open;     // a URL
        // "emit": a world word listed in world.emits. Spelt with a trailing underscore because Qt
        // defines `emit` as a macro.
        static const Verb emit_;
        static const Verb say;      // text for a speech bubble

        // The eight verbs above.
        static const std::vector<Verb>& known();
    };

    Verb verb;
    QString argument;

    Command() = default;
    Command(Verb verb, QString argument) : verb(std::move(verb)), argument(std::move(argument)) {}

    // Splits at the first ":"; without one the whole text is the verb. Never fails, trims nothing.
    static Command parsing(const QString& text);

    // The verb alone when the argument is empty, else "verb:argument".
    QString text() const;

    bool operator==(const Command&) const = default;

    // JSON: one string.
    static Command decode(const JSONDecoder& d);
    JSONValue encode() const;
};

TARVELKIT_EXPORT size_t qHash(const Command& command, size_t seed = 0);

// One named action of a piece.
struct TARVELKIT_EXPORT Action {
    Command run;
    std::optional<LocalizedText> label; // the menu title
    bool confirm = false;               // ask the user before running

    Action() = default;
    Action(Command run, std::optional<LocalizedText> label, bool confirm)
        : run(std::move(run)), label(std::move(label)), confirm(confirm)
    {
    }

    // `confirm`, or a command that leaves the app or runs a program ("shortcut", "open").
    bool asksFirst() const;

    bool operator==(const Action&) const = default;

    static Action decode(const JSONDecoder& d);
    JSONValue encode() const;
};

// One user-set parameter of a placed piece.
struct TARVELKIT_EXPORT Param {
    QString id;                              // key in the placed piece's parameter map
    ParamKind kind;
    LocalizedText label;
    std::optional<JSONValue> defaultValue;   // JSON key "default"
    std::optional<double> min;
    std::optional<double> max;
    std::optional<std::vector<QString>> options; // the choices of a choice

    Param() = default;
    Param(QString id, ParamKind kind, LocalizedText label, std::optional<JSONValue> defaultValue,
          std::optional<double> min, std::optional<double> max, std::optional<std::vector<QString>> options)
        : id(std::move(id)), kind(std::move(kind)), label(std::move(label)), defaultValue(std::move(defaultValue)),
          min(min), max(max), options(std::move(options))
    {
    }

    bool operator==(const Param&) const = default;

    static Param decode(const JSONDecoder& d);
    JSONValue encode() const;
};

struct TARVELKIT_EXPORT Interaction {
    std::optional<QString> primary; // the action a plain click runs
    std::vector<QString> menu;      // actions offered in the context menu
    std::vector<Param> params;
    std::optional<QString> hover;   // template of the hover line: "{name}", "{activity}"

    Interaction() = default;
    Interaction(std::optional<QString> primary, std::vector<QString> menu, std::vector<Param> params,
                std::optional<QString> hover)
        : primary(std::move(primary)), menu(std::move(menu)), params(std::move(params)), hover(std::move(hover))
    {
    }

    // The template (or "{name}") with the name and the activity (or nothing) filled in, without
    // spaces and middle dots at either end.
    QString hoverLine(const QString& name, const std::optional<QString>& activity) const;

    bool operator==(const Interaction&) const = default;

    static Interaction decode(const JSONDecoder& d);
    JSONValue encode() const;
};

// An entry of a piece's context menu, its label resolved to one language.
struct TARVELKIT_EXPORT MenuEntry {
    QString id;
    QString label;

    static MenuEntry action(QString id, QString label) { return MenuEntry{std::move(id), std::move(label)}; }

    bool operator==(const MenuEntry&) const = default;
};

} // namespace TarvelKit
