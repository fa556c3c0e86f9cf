#include "Validation.h"

#include "NameRules.h"
#include "ObjectManifest.h"
#include "WebLink.h"

#include <QUrl>
#include <algorithm>
#include <cmath>

namespace TarvelKit {

QString ValidationIssue::description() const
{
    return (severity == Severity::error ? QStringLiteral("error ") : QStringLiteral("warning ")) + path
           + QStringLiteral(": ") + message;
}

std::vector<ValidationIssue> errors(const std::vector<ValidationIssue>& issues)
{
    std::vector<ValidationIssue> out;
    for (const auto& issue : issues)
        if (issue.severity == ValidationIssue::Severity::error)
            out.push_back(issue);
    return out;
}

// Walks a manifest in rule order and collects what it finds. Range tests are written so that a
// value that is not a number fails them.
class ManifestValidator {
public:
    ManifestValidator(const ObjectManifest& manifest, const std::set<QString>& files) : m(manifest), files(files) {}

    std::vector<ValidationIssue> run()
    {
        checkHeader();
        checkLook();
        checkActions();
        checkInteraction();
        checkWorld();
        checkPermissions();
        checkRequirements();
        return std::move(issues);
    }

private:
    const ObjectManifest& m;
    const std::set<QString>& files;
    std::vector<ValidationIssue> issues;

    static QString indexed(const QString& path, size_t index) { return path + u'[' + QString::number(index) + u']'; }

    void error(const QString& path, const QString& message)
    {
        issues.push_back(ValidationIssue(ValidationIssue::Severity::error, path, message));
    }

    void warning(const QString& path, const QString& message)
    {
        issues.push_back(ValidationIssue(ValidationIssue::Severity::warning, path, message));
    }

    void checkPath(const QString& file, const QString& at)
    {
        if (!isSafeRelativePath(file))
            error(at, QStringLiteral("must be a relative path inside the package"));
        else if (!files.contains(file))
            error(at, file + QStringLiteral(" is not in the package"));
    }

    void checkName(const QString& name, const QString& at)
    {
        if (!isNameWord(name))
            error(at, QStringLiteral("must start with a lowercase letter and use letters, digits and dashes"));
    }

    static bool isShort(const QString& text) { return text.size() <= ObjectManifest::maxTextLength; }

    // Every language's text of a name or label within the length limit.
    void checkLength(const LocalizedText& text, const QString& at)
    {
        const bool fits = std::all_of(text.values.begin(), text.values.end(),
                                      [](const auto& entry) { return isShort(entry.second); });
        if (!fits)
            error(at, tooLong());
    }

    static QString tooLong()
    {
        return QStringLiteral("must be at most %1 characters").arg(ObjectManifest::maxTextLength);
    }

    void checkWord(const Term& word, const QString& at)
    {
        if (!word.isValid())
            error(at, word.rawValue + QStringLiteral(" must be a tarvel: or x-author: word"));
    }

    // Rules 1 to 8.
    void checkHeader()
    {
        if (m.schema != ObjectManifest::currentSchema)
            error(QStringLiteral("schema"), QStringLiteral("must be %1").arg(ObjectManifest::currentSchema));
        if (!m.id.isValid())
            error(QStringLiteral("id"),
                  QStringLiteral("must look like author/name in lowercase letters, digits and dashes"));
        if (!isVersionTriple(m.version))
            error(QStringLiteral("version"), QStringLiteral("must be major.minor.patch"));
        if (m.name.isEmpty())
            error(QStringLiteral("name"), QStringLiteral("needs text in at least one language"));
        checkLength(m.name, QStringLiteral("name"));
        if (m.style && !isVersionedName(*m.style))
            error(QStringLiteral("style"), QStringLiteral("must look like tarvel.plush@1"));
        for (size_t i = 0; i < m.tags.size(); ++i)
            if (!isSlug(m.tags[i]))
                error(indexed(QStringLiteral("tags"), i), QStringLiteral("must be lowercase letters, digits and dashes"));
        if (!(m.size.height >= 0.1 && m.size.height <= 8))
            error(QStringLiteral("size.height"), QStringLiteral("must be between 0.1 and 8"));
        if (!(m.size.foot >= 0 && m.size.foot < 0.5))
            error(QStringLiteral("size.foot"), QStringLiteral("must be at least 0 and below 0.5"));
    }

    // Rules 9 to 13.
    void checkLook()
    {
        const Look& look = m.look;
        checkPath(look.still, QStringLiteral("look.still"));
        for (const Motion& motion : look.motion)
            if (!motion.isKnown())
                warning(QStringLiteral("look.motion"), motion.rawValue + QStringLiteral(" is not a motion this Tarvel knows"));
        for (const auto& [pose, picture] : look.poses) {
            const QString at = QStringLiteral("look.poses.") + pose;
            checkName(pose, at);
            checkPath(picture, at);
        }
        for (const auto& [name, clip] : look.clips)
            checkClip(name, clip);
        if (m.ui)
            checkPath(m.ui->entry, QStringLiteral("ui.entry"));
    }

    // Rules 12a to 12j.
    void checkClip(const QString& name, const Clip& clip)
    {
        const QString at = QStringLiteral("look.clips.") + name;
        checkName(name, at);
        checkPath(clip.sheet, at + QStringLiteral(".sheet"));
        if (clip.frames.empty()) {
            error(at + QStringLiteral(".frames"), QStringLiteral("needs at least one frame"));
        } else {
            for (size_t i = 0; i < clip.frames.size(); ++i) {
                const FrameRect& f = clip.frames[i];
                if (f.x < 0 || f.y < 0 || f.width < 1 || f.height < 1)
                    error(indexed(at + QStringLiteral(".frames"), i),
                          QStringLiteral("must have a positive size inside the sheet"));
            }
        }
        if (!(clip.fps >= 1 && clip.fps <= 60))
            error(at + QStringLiteral(".fps"), QStringLiteral("must be between 1 and 60"));
        for (const QString& pose : clip.poses())
            if (!pose.startsWith(QStringLiteral("moving:")) && !m.look.poses.contains(pose))
                error(at, QStringLiteral("pose ") + pose + QStringLiteral(" is not in look.poses"));
        if (clip.span.kind() == Clip::Span::Kind::transition && clip.span.from() == clip.span.to())
            error(at, QStringLiteral("a transition must join two different poses"));
        if (clip.travel && !(*clip.travel >= 0))
            error(at + QStringLiteral(".travel"), QStringLiteral("cannot be negative"));
        if (clip.places) {
            if (clip.places->size() != clip.frames.size())
                error(at + QStringLiteral(".places"), QStringLiteral("needs one place per frame"));
            if (!clip.box)
                error(at + QStringLiteral(".box"), QStringLiteral("is needed when frames are trimmed"));
        }
        if (clip.advance && clip.advance->size() != clip.frames.size())
            error(at + QStringLiteral(".advance"), QStringLiteral("needs one value per frame"));
        if (clip.meaning)
            checkWord(*clip.meaning, at + QStringLiteral(".as"));
    }

    // Rule 14.
    void checkActions()
    {
        for (const auto& [id, action] : m.actions) {
            const QString at = QStringLiteral("actions.") + id;
            checkName(id, at);
            checkCommand(action.run, at + QStringLiteral(".run"));
            if (action.label)
                checkLength(*action.label, at + QStringLiteral(".label"));
        }
    }

    void checkCommand(const Command& command, const QString& at)
    {
        // Verbs compare as exact text: "Open" is not "open".
        const QString& verb = command.verb.rawValue;
        const QString& argument = command.argument;
        if (verb == u"react") {
            if (argument.isEmpty())
                error(at, QStringLiteral("react needs a reaction"));
        } else if (verb == u"play") {
            if (!m.look.clips.contains(argument))
                error(at, QStringLiteral("clip ") + argument + QStringLiteral(" is not in look.clips"));
        } else if (verb == u"pose") {
            if (!m.look.poses.contains(argument))
                error(at, QStringLiteral("pose ") + argument + QStringLiteral(" is not in look.poses"));
        } else if (verb == u"web") {
            if (!m.ui || argument.isEmpty())
                error(at, QStringLiteral("web actions need a ui and a name"));
        } else if (verb == u"shortcut") {
            if (!m.permissions.shortcuts || argument.isEmpty())
                error(at, QStringLiteral("needs a shortcut name and permissions.shortcuts"));
        } else if (verb == u"open") {
            const QUrl url(argument, QUrl::StrictMode);
            if (!url.isValid() || url.scheme().isEmpty())
                error(at, QStringLiteral("needs a URL"));
            else if (argument.size() > ObjectManifest::maxLinkLength)
                error(at, QStringLiteral("must be a URL of at most %1 characters").arg(ObjectManifest::maxLinkLength));
            else if (hasUserInfo(url))
                error(at, QStringLiteral("must not name a user or password before the host"));
        } else if (verb == u"emit") {
            const bool listed = std::any_of(m.world.emits.begin(), m.world.emits.end(),
                                            [&](const Term& word) { return word.rawValue == argument; });
            if (!listed)
                error(at, argument + QStringLiteral(" must be listed in world.emits"));
        } else if (verb == u"say") {
            if (argument.isEmpty())
                error(at, QStringLiteral("say needs something to say"));
        } else {
            warning(at, verb + QStringLiteral(" is not an action this Tarvel knows"));
        }
    }

    // Rules 15 to 19.
    void checkInteraction()
    {
        const Interaction& in = m.interaction;
        if (in.primary && !m.actions.contains(*in.primary))
            error(QStringLiteral("interaction.primary"), *in.primary + QStringLiteral(" is not in actions"));
        if (in.menu.size() > 4)
            error(QStringLiteral("interaction.menu"), QStringLiteral("holds at most 4 actions"));
        if (std::set<QString>(in.menu.begin(), in.menu.end()).size() != in.menu.size())
            error(QStringLiteral("interaction.menu"), QStringLiteral("lists an action twice"));
        for (const QString& entry : in.menu) {
            auto it = m.actions.find(entry);
            if (it == m.actions.end())
                error(QStringLiteral("interaction.menu"), entry + QStringLiteral(" is not in actions"));
            else if (!it->second.label || it->second.label->isEmpty())
                error(QStringLiteral("actions.") + entry + QStringLiteral(".label"),
                      QStringLiteral("a menu action needs a label"));
        }
        for (size_t i = 0; i < in.params.size(); ++i) {
            const Param& p = in.params[i];
            const QString at = indexed(QStringLiteral("interaction.params"), i);
            checkName(p.id, at + QStringLiteral(".id"));
            const bool repeated = std::any_of(in.params.begin(), in.params.begin() + qsizetype(i),
                                              [&](const Param& earlier) { return earlier.id == p.id; });
            if (repeated)
                error(at + QStringLiteral(".id"), p.id + QStringLiteral(" is used twice"));
            if (p.label.isEmpty())
                error(at + QStringLiteral(".label"), QStringLiteral("needs a label"));
            checkLength(p.label, at + QStringLiteral(".label"));
            if (!p.kind.isKnown())
                warning(at + QStringLiteral(".kind"), p.kind.rawValue + QStringLiteral(" is not a kind this Tarvel can show"));
            if (p.kind.rawValue == u"choice" && (!p.options || p.options->empty()))
                error(at + QStringLiteral(".options"), QStringLiteral("a choice needs options"));
            if (p.options)
                for (size_t j = 0; j < p.options->size(); ++j)
                    if (!isShort((*p.options)[j]))
                        error(indexed(at + QStringLiteral(".options"), j), tooLong());
            if (p.min && p.max && !(*p.min < *p.max))
                error(at, QStringLiteral("min must be below max"));
        }
    }

    // Rules 20 to 23.
    void checkWorld()
    {
        const WorldDeclaration& w = m.world;
        for (const Term& word : w.needs)
            checkWord(word, QStringLiteral("world.needs"));
        for (const Term& word : w.emits)
            checkWord(word, QStringLiteral("world.emits"));
        for (const Term& word : w.accepts)
            checkWord(word, QStringLiteral("world.accepts"));
        for (size_t i = 0; i < w.provides.size(); ++i) {
            const Offer& o = w.provides[i];
            const QString at = indexed(QStringLiteral("world.provides"), i);
            checkWord(o.id, at + QStringLiteral(".id"));
            const bool repeated = std::any_of(w.provides.begin(), w.provides.begin() + qsizetype(i),
                                              [&](const Offer& earlier) { return earlier.id.rawValue == o.id.rawValue; });
            if (repeated)
                error(at, o.id.rawValue + QStringLiteral(" is offered twice"));
            if (o.capacity < 1)
                error(at + QStringLiteral(".capacity"), QStringLiteral("must be at least 1"));
            if (!(std::fabs(o.spot) <= 1))
                error(at + QStringLiteral(".spot"), QStringLiteral("must be between -1 and 1"));
            if (o.height && !(*o.height >= 0 && *o.height <= 1))
                error(at + QStringLiteral(".height"), QStringLiteral("must be between 0 and 1"));
        }
    }

    static bool isHostName(const QString& entry)
    {
        QStringView rest(entry);
        if (rest.startsWith(u"*."))
            rest = rest.mid(2);
        const auto pieces = rest.split(u'.');
        return pieces.size() >= 2
               && std::all_of(pieces.begin(), pieces.end(), [](QStringView piece) { return isSlug(piece); });
    }

    // Rules 24 and 25.
    void checkPermissions()
    {
        const Permissions& p = m.permissions;
        for (size_t i = 0; i < p.net.size(); ++i)
            if (!isHostName(p.net[i]))
                error(indexed(QStringLiteral("permissions.net"), i),
                      QStringLiteral("must be a host name such as api.example.com"));
        for (const SystemSignal& signal : p.system)
            if (!signal.isKnown())
                warning(QStringLiteral("permissions.system"),
                        signal.rawValue + QStringLiteral(" is not a signal this Tarvel provides"));
    }

    // Rules 26 and 27.
    void checkRequirements()
    {
        const Requirements& r = m.requirements;
        if (!isVersionPair(r.tarvel))
            error(QStringLiteral("requires.tarvel"), QStringLiteral("must be major.minor"));
        for (size_t i = 0; i < r.interfaces.size(); ++i)
            if (!isVersionedName(r.interfaces[i]))
                error(indexed(QStringLiteral("requires.interfaces"), i), QStringLiteral("must look like tarvel.net@1"));
    }
};

std::vector<ValidationIssue> ObjectManifest::validate(const std::set<QString>& files) const
{
    return ManifestValidator(*this, files).run();
}

} // namespace TarvelKit
