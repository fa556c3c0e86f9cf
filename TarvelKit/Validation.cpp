#include "Validation.h"

#include "NameRules.h"
#include "ObjectManifest.h"
#include "PictureHeader.h"
#include "WebLink.h"

#include <QUrl>
#include <algorithm>
#include <cmath>
#include <unordered_set>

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

// Walks a manifest in a fixed order and collects what it finds. Range tests are written so that a
// value that is not a number fails them. Work stays in proportion to the manifest's size: repeats
// are found through sets, and a list over its most (ManifestLimits) is reported whole, once,
// without its entries being looked at.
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
    // The words of world.emits, gathered for the first emit action that asks.
    std::optional<std::unordered_set<QString>> emitted;

    static QString indexed(const QString& path, size_t index) { return path + u'[' + QString::number(index) + u']'; }

    // Whether a list of `count` entries is within its most; an error at its path when it is not
    // ("holds at most 256 poses").
    bool within(size_t count, qsizetype most, const QString& at, const char* entries)
    {
        if (count <= size_t(most))
            return true;
        error(at, QStringLiteral("holds at most %1 %2").arg(most).arg(QLatin1StringView(entries)));
        return false;
    }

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

    // A name or label in at most so many languages, every language's text within the length limit.
    void checkLength(const LocalizedText& text, const QString& at)
    {
        if (!within(text.values.size(), ManifestLimits::languages, at, "languages"))
            return;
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

    // The schema number, id, version, name, style, tags and size.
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
        if (within(m.tags.size(), ManifestLimits::tags, QStringLiteral("tags"), "tags"))
            for (size_t i = 0; i < m.tags.size(); ++i)
                if (!isSlug(m.tags[i]))
                    error(indexed(QStringLiteral("tags"), i),
                          QStringLiteral("must be lowercase letters, digits and dashes"));
        if (!(m.size.height >= 0.1 && m.size.height <= 8))
            error(QStringLiteral("size.height"), QStringLiteral("must be between 0.1 and 8"));
        if (!(m.size.foot >= 0 && m.size.foot < 0.5))
            error(QStringLiteral("size.foot"), QStringLiteral("must be at least 0 and below 0.5"));
    }

    // The still, the motions, each pose with its picture, each clip, and the web face.
    void checkLook()
    {
        const Look& look = m.look;
        checkPath(look.still, QStringLiteral("look.still"));
        if (within(look.motion.size(), ManifestLimits::motions, QStringLiteral("look.motion"), "motions"))
            for (const Motion& motion : look.motion)
                if (!motion.isKnown())
                    warning(QStringLiteral("look.motion"),
                            motion.rawValue + QStringLiteral(" is not a motion this Tarvel knows"));
        if (within(look.poses.size(), ManifestLimits::poses, QStringLiteral("look.poses"), "poses"))
            for (const auto& [pose, picture] : look.poses) {
                const QString at = QStringLiteral("look.poses.") + pose;
                checkName(pose, at);
                checkPath(picture, at);
            }
        if (within(look.clips.size(), ManifestLimits::clips, QStringLiteral("look.clips"), "clips"))
            for (const auto& [name, clip] : look.clips)
                checkClip(name, clip);
        if (m.ui)
            checkPath(m.ui->entry, QStringLiteral("ui.entry"));
    }

    // One clip: its name, its sheet, its frames and frame rate, the poses it joins, how far it
    // moves, where trimmed frames stand, and the word it performs.
    void checkClip(const QString& name, const Clip& clip)
    {
        const QString at = QStringLiteral("look.clips.") + name;
        checkName(name, at);
        checkPath(clip.sheet, at + QStringLiteral(".sheet"));
        // The per-frame lists (places, advance) are looked at only for a clip within its frames.
        const bool countable = within(clip.frames.size(), ManifestLimits::frames, at + QStringLiteral(".frames"), "frames");
        if (clip.frames.empty()) {
            error(at + QStringLiteral(".frames"), QStringLiteral("needs at least one frame"));
        } else if (countable) {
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
        if (clip.travel)
            checkTravel(*clip.travel, at + QStringLiteral(".travel"));
        if (clip.places) {
            if (clip.places->size() != clip.frames.size())
                error(at + QStringLiteral(".places"), QStringLiteral("needs one place per frame"));
            if (!clip.box)
                error(at + QStringLiteral(".box"), QStringLiteral("is needed when frames are trimmed"));
            else if (countable)
                checkPlaces(*clip.places, *clip.box, at + QStringLiteral(".places"));
        }
        if (clip.box && countable && !clip.frames.empty())
            checkBox(*clip.box, clip.frames, at + QStringLiteral(".box"));
        if (clip.advance) {
            if (clip.advance->size() != clip.frames.size())
                error(at + QStringLiteral(".advance"), QStringLiteral("needs one value per frame"));
            if (countable)
                checkAdvance(clip, at + QStringLiteral(".advance"));
        }
        if (clip.meaning)
            checkWord(*clip.meaning, at + QStringLiteral(".as"));
    }

    // How far a clip that travels goes a second: nothing, or enough to be seen to move, within
    // what a ledge can show.
    void checkTravel(double travel, const QString& at)
    {
        if (!(travel >= 0)) {
            error(at, QStringLiteral("cannot be negative"));
        } else if (travel > ManifestLimits::mostTravel) {
            error(at, QStringLiteral("must be at most %1").arg(ManifestLimits::mostTravel));
        } else if (travel > 0 && travel < ManifestLimits::slowestTravel * pieceHeight()) {
            error(at, QStringLiteral("must be 0 or at least 1/%1 of size.height")
                          .arg(std::lround(1 / ManifestLimits::slowestTravel)));
        }
    }

    // The piece's height as the size rule keeps it; an unsound one counts as the least.
    double pieceHeight() const { return m.size.height >= 0.1 && m.size.height <= 8 ? m.size.height : 0.1; }

    // How far a clip moves the piece at each frame, and, for a clip a figure walks with, that one
    // cycle of it gets somewhere.
    void checkAdvance(const Clip& clip, const QString& at)
    {
        const std::vector<double>& advance = *clip.advance;
        double cycle = 0;
        bool sound = true;
        for (size_t i = 0; i < advance.size(); ++i) {
            if (!(advance[i] >= 0 && advance[i] <= ManifestLimits::mostAdvance)) {
                error(indexed(at, i), QStringLiteral("must be between 0 and %1").arg(ManifestLimits::mostAdvance));
                sound = false;
            } else {
                cycle += advance[i];
            }
        }
        // A clip walked with: a loop that moves (a rest loop moves not at all), or the clip the
        // piece walks or runs by. A start or a stop may move as little as it likes.
        const bool walked = clip.span.isLoop()
                            || (clip.meaning && (clip.meaning->rawValue == Term::walk.rawValue
                                                 || clip.meaning->rawValue == Term::run.rawValue));
        if (sound && walked && cycle > 0 && cycle < ManifestLimits::shortestCycle)
            error(at, QStringLiteral("must add up to at least 1/%1 of the piece's height in a clip it walks with")
                          .arg(std::lround(1 / ManifestLimits::shortestCycle)));
    }

    // The untrimmed box of a clip is at most a few times its largest frame on each side, and no
    // larger than a picture of a package may be.
    void checkBox(const FrameSize& box, const std::vector<FrameRect>& frames, const QString& at)
    {
        qint64 widest = 0, tallest = 0;
        for (const FrameRect& frame : frames) {
            widest = std::max(widest, frame.width);
            tallest = std::max(tallest, frame.height);
        }
        // In floating point: no product of a manifest's numbers can overflow.
        const double most = double(ManifestLimits::boxPerFrame);
        if (double(box.width) > most * double(widest) || double(box.height) > most * double(tallest))
            error(at, QStringLiteral("must be at most %1 times the largest frame on each side").arg(ManifestLimits::boxPerFrame));
        else if (double(box.width) * double(box.height) > double(packagePictureBudget))
            error(at, QStringLiteral("must hold at most %1 pixels").arg(packagePictureBudget));
    }

    // Each place of a trimmed frame lies inside the box it is drawn in.
    void checkPlaces(const std::vector<FrameRect>& places, const FrameSize& box, const QString& at)
    {
        for (size_t i = 0; i < places.size(); ++i) {
            const FrameRect& p = places[i];
            // Written so that no sum can overflow.
            const bool inside = p.x >= 0 && p.y >= 0 && p.width >= 1 && p.height >= 1 && p.x < box.width
                                && p.y < box.height && p.width <= box.width - p.x && p.height <= box.height - p.y;
            if (!inside)
                error(indexed(at, i), QStringLiteral("must lie inside the box"));
        }
    }

    // Each action: its id, the command it runs and its label.
    void checkActions()
    {
        if (!within(m.actions.size(), ManifestLimits::actions, QStringLiteral("actions"), "actions"))
            return;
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
            if (!emitted) {
                emitted.emplace();
                for (const Term& word : m.world.emits)
                    emitted->insert(word.rawValue);
            }
            if (!emitted->contains(argument))
                error(at, argument + QStringLiteral(" must be listed in world.emits"));
        } else if (verb == u"say") {
            if (argument.isEmpty())
                error(at, QStringLiteral("say needs something to say"));
        } else {
            warning(at, verb + QStringLiteral(" is not an action this Tarvel knows"));
        }
    }

    // The primary action, the menu and each parameter.
    void checkInteraction()
    {
        const Interaction& in = m.interaction;
        if (in.primary && !m.actions.contains(*in.primary))
            error(QStringLiteral("interaction.primary"), *in.primary + QStringLiteral(" is not in actions"));
        if (in.menu.size() > 4)
            error(QStringLiteral("interaction.menu"), QStringLiteral("holds at most 4 actions"));
        if (in.menu.size() <= size_t(ManifestLimits::menu))
            checkMenuEntries(in.menu);
        if (within(in.params.size(), ManifestLimits::params, QStringLiteral("interaction.params"), "parameters"))
            checkParams(in.params);
    }

    // Each menu entry names a labelled action, none twice.
    void checkMenuEntries(const std::vector<QString>& menu)
    {
        if (std::unordered_set<QString>(menu.begin(), menu.end()).size() != menu.size())
            error(QStringLiteral("interaction.menu"), QStringLiteral("lists an action twice"));
        for (const QString& entry : menu) {
            auto it = m.actions.find(entry);
            if (it == m.actions.end())
                error(QStringLiteral("interaction.menu"), entry + QStringLiteral(" is not in actions"));
            else if (!it->second.label || it->second.label->isEmpty())
                error(QStringLiteral("actions.") + entry + QStringLiteral(".label"),
                      QStringLiteral("a menu action needs a label"));
        }
    }

    // Each parameter: its id, used once, its label, its kind, its choices and its range.
    void checkParams(const std::vector<Param>& params)
    {
        std::unordered_set<QString> ids;
        for (size_t i = 0; i < params.size(); ++i) {
            const Param& p = params[i];
            const QString at = indexed(QStringLiteral("interaction.params"), i);
            checkName(p.id, at + QStringLiteral(".id"));
            if (!ids.insert(p.id).second)
                error(at + QStringLiteral(".id"), p.id + QStringLiteral(" is used twice"));
            if (p.label.isEmpty())
                error(at + QStringLiteral(".label"), QStringLiteral("needs a label"));
            checkLength(p.label, at + QStringLiteral(".label"));
            if (!p.kind.isKnown())
                warning(at + QStringLiteral(".kind"), p.kind.rawValue + QStringLiteral(" is not a kind this Tarvel can show"));
            if (p.kind.rawValue == u"choice" && (!p.options || p.options->empty()))
                error(at + QStringLiteral(".options"), QStringLiteral("a choice needs options"));
            if (p.options && within(p.options->size(), ManifestLimits::options, at + QStringLiteral(".options"), "choices"))
                for (size_t j = 0; j < p.options->size(); ++j)
                    if (!isShort((*p.options)[j]))
                        error(indexed(at + QStringLiteral(".options"), j), tooLong());
            if (p.min && p.max && !(*p.min < *p.max))
                error(at, QStringLiteral("min must be below max"));
        }
    }

    // The words a piece needs, emits and accepts, and each place it offers.
    void checkWorld()
    {
        const WorldDeclaration& w = m.world;
        checkWords(w.needs, QStringLiteral("world.needs"));
        checkWords(w.emits, QStringLiteral("world.emits"));
        checkWords(w.accepts, QStringLiteral("world.accepts"));
        if (!within(w.provides.size(), ManifestLimits::offers, QStringLiteral("world.provides"), "offers"))
            return;
        std::unordered_set<QString> offered;
        for (size_t i = 0; i < w.provides.size(); ++i) {
            const Offer& o = w.provides[i];
            const QString at = indexed(QStringLiteral("world.provides"), i);
            checkWord(o.id, at + QStringLiteral(".id"));
            if (!offered.insert(o.id.rawValue).second)
                error(at, o.id.rawValue + QStringLiteral(" is offered twice"));
            if (o.capacity < 1)
                error(at + QStringLiteral(".capacity"), QStringLiteral("must be at least 1"));
            if (!(std::fabs(o.spot) <= 1))
                error(at + QStringLiteral(".spot"), QStringLiteral("must be between -1 and 1"));
            if (o.height && !(*o.height >= 0 && *o.height <= 1))
                error(at + QStringLiteral(".height"), QStringLiteral("must be between 0 and 1"));
        }
    }

    void checkWords(const std::vector<Term>& words, const QString& at)
    {
        if (within(words.size(), ManifestLimits::words, at, "words"))
            for (const Term& word : words)
                checkWord(word, at);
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

    // The hosts a piece may reach and the system signals it asks for.
    void checkPermissions()
    {
        const Permissions& p = m.permissions;
        if (within(p.net.size(), ManifestLimits::hosts, QStringLiteral("permissions.net"), "hosts"))
            for (size_t i = 0; i < p.net.size(); ++i)
                if (!isHostName(p.net[i]))
                    error(indexed(QStringLiteral("permissions.net"), i),
                          QStringLiteral("must be a host name such as api.example.com"));
        if (within(p.system.size(), ManifestLimits::systemSignals, QStringLiteral("permissions.system"), "signals"))
            for (const SystemSignal& signal : p.system)
                if (!signal.isKnown())
                    warning(QStringLiteral("permissions.system"),
                            signal.rawValue + QStringLiteral(" is not a signal this Tarvel provides"));
    }

    // The host version and the interfaces a piece requires.
    void checkRequirements()
    {
        const Requirements& r = m.requirements;
        if (!isVersionPair(r.tarvel))
            error(QStringLiteral("requires.tarvel"), QStringLiteral("must be major.minor"));
        if (within(r.interfaces.size(), ManifestLimits::interfaces, QStringLiteral("requires.interfaces"), "interfaces"))
            for (size_t i = 0; i < r.interfaces.size(); ++i)
                if (!isVersionedName(r.interfaces[i]))
                    error(indexed(QStringLiteral("requires.interfaces"), i),
                          QStringLiteral("must look like tarvel.net@1"));
    }
};

std::vector<ValidationIssue> ObjectManifest::validate(const std::set<QString>& files) const
{
    return ManifestValidator(*this, files).run();
}

bool holdsMoreThanItMay(const ObjectManifest& m)
{
    const auto over = [](size_t count, qsizetype most) { return count > size_t(most); };
    if (over(m.look.poses.size(), ManifestLimits::poses) || over(m.look.clips.size(), ManifestLimits::clips)
        || over(m.look.motion.size(), ManifestLimits::motions) || over(m.actions.size(), ManifestLimits::actions)
        || over(m.interaction.params.size(), ManifestLimits::params)
        || over(m.interaction.menu.size(), ManifestLimits::menu) || over(m.world.provides.size(), ManifestLimits::offers)
        || over(m.world.needs.size(), ManifestLimits::words) || over(m.world.emits.size(), ManifestLimits::words)
        || over(m.world.accepts.size(), ManifestLimits::words) || over(m.tags.size(), ManifestLimits::tags))
        return true;
    for (const auto& [name, clip] : m.look.clips)
        if (over(clip.frames.size(), ManifestLimits::frames))
            return true;
    return false;
}

} // namespace TarvelKit
