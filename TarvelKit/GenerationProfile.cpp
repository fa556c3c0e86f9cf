/*
 * Loads a plan of poses, moves, packs and bundles in two steps: decode takes the structure from
 * JSON, then read fills in the prompt texts from Markdown files, matching their sections to the
 * ids and names already decoded, so it has to run second. posePrompt and motionPrompt join those
 * texts into finished prompts. planProblems checks the references inside the structure and needs
 * only the JSON, while problems also looks for missing prompts and so belongs after read. choices
 * and expand translate between single packs and the bundles that stand for them.
 */
#include "GenerationProfile.h"

#include "Error.h"
#include "Files.h"
#include "PromptBook.h"

#include <QFile>
#include <QSet>
#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>

namespace TarvelKit {

namespace {

// The species key whose text serves an animal without its own; read takes it from the file name
// "any.md".
const QString anySpecies = QStringLiteral("any");
// Keeps the pose inside a gait apart from the ids of the profile's poses, as long as none of those
// starts with it.
const QString movingPrefix = QStringLiteral("moving:");
// Marks a bundle in the list choices gives. expand goes by this prefix alone, so a pack id that
// began with it would be taken for a bundle.
const QString bundlePrefix = QStringLiteral("bundle:");

// An enumeration read from its text form; any other text fails the whole decoding.
template <class E>
E decodeCase(const KeyedReader& k, const QString& key, std::optional<E> (*fromText)(const QString&),
             const char* typeName)
{
    const JSONDecoder d = k.at(key, "a string");
    const QString text = d.decode<QString>();
    if (auto value = fromText(text))
        return *value;
    // No value follows this call, so it has to leave by throwing; the decoder of the key itself is
    // used, not that of the object around it.
    d.dataCorrupted(QStringLiteral("Cannot initialize %1 from invalid String value %2")
                        .arg(QLatin1String(typeName), text));
}

// A section's body, or the empty text without one.
QString sectionText(const std::map<QString, QString>& sections, const QString& name)
{
    auto it = sections.find(name);
    return it != sections.end() ? it->second : QString();
}

// A prompt file as text. A byte-order mark in front is dropped, so that the first line can still
// open a section.
QString readPromptFile(const QString& path)
{
    QString text = readUTF8File(path);
    // Only one mark is dropped, since readUTF8File leaves it in the text.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

// The regular files (or links to them) directly inside `folder`, by name in byte order.
QStringList listFileNames(const QString& folder)
{
    namespace fs = std::filesystem;
    // The name goes in and out as raw bytes, so a name that is not valid text still reaches the
    // file system unchanged.
    const fs::path path(QFile::encodeName(folder).toStdString());
    std::error_code error;
    fs::directory_iterator it(path, error);
    if (error)
        throw FileError(QStringLiteral("list"), folder, error.value());
    std::vector<QByteArray> names;
    for (const fs::directory_iterator end; it != end; it.increment(error)) {
        if (error)
            break;
        // A separate error code, so that trouble with one entry does not end the listing.
        // is_directory follows links, so a link to a folder is skipped as well.
        std::error_code kindError;
        if (it->is_directory(kindError))
            continue;
        names.push_back(QByteArray::fromStdString(it->path().filename().native()));
    }
    // A failed increment sets the iterator to the end and leaves the loop like a finished listing;
    // only this check tells the two apart.
    if (error)
        throw FileError(QStringLiteral("list"), folder, error.value());
    // The directory gives its entries in no fixed order; sorting makes the order of reading the
    // same on each run.
    std::sort(names.begin(), names.end());
    QStringList out;
    for (const QByteArray& name : names)
        out.append(QFile::decodeName(name));
    return out;
}

// Gives a copy of the first match: where a name occurs twice the earlier entry wins, and changing
// the result does not change the list.
template <class T, class Pred>
std::optional<T> firstWhere(const std::vector<T>& list, Pred pred)
{
    auto it = std::find_if(list.begin(), list.end(), pred);
    if (it == list.end())
        return std::nullopt;
    return *it;
}

} // namespace

// ---- Prompts ----

GenerationProfile::Prompts GenerationProfile::Prompts::decode(const JSONDecoder& d)
{
    const auto k = d.keyed();
    Prompts p;
    // The background is the one prompt text kept in the JSON. The others are set by read, and
    // encode leaves them out.
    p.background = k.required<QString>(QStringLiteral("background"));
    return p;
}

JSONValue GenerationProfile::Prompts::encode() const
{
    return JSONValue::Object{{QStringLiteral("background"), background}};
}

// ---- PoseSpec ----

GenerationProfile::PoseSpec GenerationProfile::PoseSpec::decode(const JSONDecoder& d)
{
    const auto k = d.keyed();
    PoseSpec p;
    p.id = k.required<QString>(QStringLiteral("id"));
    // The pose's prompt is not part of the JSON; it stays unset until read finds the section named
    // after the id.
    p.title = k.optional<LocalizedText>(QStringLiteral("title"));
    return p;
}

JSONValue GenerationProfile::PoseSpec::encode() const
{
    JSONValue::Object o;
    o[QStringLiteral("id")] = id;
    putIfPresent(o, QStringLiteral("title"), title);
    return o;
}

// ---- Species ----

std::optional<QString> GenerationProfile::Species::text(const QString& species) const
{
    // The species' own text comes first, then the one for any animal. With texts for "cat" and
    // "any", "cat" gets its own and "dog" gets that of "any"; without "any", "dog" gets none.
    if (auto it = values.find(species); it != values.end())
        return it->second;
    if (auto it = values.find(anySpecies); it != values.end())
        return it->second;
    return std::nullopt;
}

// ---- MoveSpec ----

GenerationProfile::MoveSpec::MoveSpec(QString name, std::optional<LocalizedText> title, Kind kind,
                                      std::optional<QString> pose, std::optional<QString> from,
                                      std::optional<QString> to, std::optional<Term> meaning, qint64 seconds,
                                      double fps, std::optional<bool> endFrame, bool mirrorEnd,
                                      std::optional<double> travel, bool block, Species prompt)
    : name(std::move(name)), title(std::move(title)), kind(kind), pose(std::move(pose)), from(std::move(from)),
      to(std::move(to)), meaning(std::move(meaning)), seconds(seconds), fps(fps),
      endFrame(endFrame.value_or(defaultEndFrame(kind))), mirrorEnd(mirrorEnd), travel(travel), block(block),
      prompt(std::move(prompt))
{
}

// The poses a move starts and ends in. A transition needs both from and to, and its pose is
// ignored; the other kinds start and end in their one pose. None means the move is incomplete,
// which planProblems reports.
std::optional<GenerationProfile::MoveSpec::Ends> GenerationProfile::MoveSpec::ends() const
{
    if (kind == Kind::transition) {
        if (from && to)
            return Ends{*from, *to};
        return std::nullopt;
    }
    if (pose)
        return Ends{*pose, *pose};
    return std::nullopt;
}

// The id of the pose a gait holds while it runs. It is made from the move's name, so each
// differently named gait has its own, and it is not listed among the profile's poses.
QString GenerationProfile::MoveSpec::movingPose() const
{
    return movingPrefix + name;
}

// The clips one move yields, or none when the poses its kind needs are missing. A gait gives three
// that join end to end: "walk" with pose "stand" becomes "walk-start" from "stand" to
// "moving:walk", "walk" looping there, and "walk-stop" back to "stand". Only the middle one
// carries the meaning, as the other two merely lead in and out.
std::vector<GenerationProfile::MoveSpec::ClipEntry> GenerationProfile::MoveSpec::clips() const
{
    switch (kind) {
    case Kind::transition:
        if (from && to)
            return {{name, Clip::Span::transition(*from, *to), meaning}};
        break;
    case Kind::loop:
        if (pose)
            return {{name, Clip::Span::loop(*pose), meaning}};
        break;
    case Kind::once:
        if (pose)
            return {{name, Clip::Span::once(*pose), meaning}};
        break;
    case Kind::gait:
        if (pose) {
            const QString moving = movingPose();
            return {
                {name + QStringLiteral("-start"), Clip::Span::transition(*pose, moving), std::nullopt},
                {name, Clip::Span::loop(moving), meaning},
                {name + QStringLiteral("-stop"), Clip::Span::transition(moving, *pose), std::nullopt},
            };
        }
        break;
    }
    return {};
}

namespace {
// One table serves both directions, so what encode writes decode can read. A kind missing here
// would be written as an empty text, which does not read back.
const std::array<std::pair<GenerationProfile::MoveSpec::Kind, QLatin1String>, 4> kindTexts{{
    {GenerationProfile::MoveSpec::Kind::transition, QLatin1String("transition")},
    {GenerationProfile::MoveSpec::Kind::loop, QLatin1String("loop")},
    {GenerationProfile::MoveSpec::Kind::once, QLatin1String("once")},
    {GenerationProfile::MoveSpec::Kind::gait, QLatin1String("gait")},
}};

// Works as the table of kinds does; the texts are part of the JSON format, so changing one makes
// existing profiles that use it fail to decode.
const std::array<std::pair<GenerationProfile::PackSpec::Tier, QLatin1String>, 4> tierTexts{{
    {GenerationProfile::PackSpec::Tier::essential, QLatin1String("essential")},
    {GenerationProfile::PackSpec::Tier::daily, QLatin1String("daily")},
    {GenerationProfile::PackSpec::Tier::lively, QLatin1String("lively")},
    {GenerationProfile::PackSpec::Tier::tricks, QLatin1String("tricks")},
}};
} // namespace

QString GenerationProfile::MoveSpec::kindText(Kind kind)
{
    for (const auto& [k, text] : kindTexts)
        if (k == kind)
            return text;
    return {};
}

std::optional<GenerationProfile::MoveSpec::Kind> GenerationProfile::MoveSpec::kindFromText(const QString& text)
{
    for (const auto& [k, t] : kindTexts)
        if (text == t)
            return k;
    return std::nullopt;
}

GenerationProfile::MoveSpec GenerationProfile::MoveSpec::decode(const JSONDecoder& d)
{
    const auto k = d.keyed();
    MoveSpec m;
    m.name = k.required<QString>(QStringLiteral("name"));
    m.title = k.optional<LocalizedText>(QStringLiteral("title"));
    // Has to be read before endFrame, whose default depends on the kind.
    m.kind = decodeCase<Kind>(k, QStringLiteral("kind"), &kindFromText, "Kind");
    m.pose = k.optional<QString>(QStringLiteral("pose"));
    m.from = k.optional<QString>(QStringLiteral("from"));
    m.to = k.optional<QString>(QStringLiteral("to"));
    // The JSON key is "as", not the field's name; encode uses the same key.
    m.meaning = k.optional<Term>(QStringLiteral("as"));
    // Neither the length nor the frame rate is checked for range here, nor does planProblems look
    // at them.
    m.seconds = k.required<qint64>(QStringLiteral("seconds"));
    m.fps = k.value<double>(QStringLiteral("fps"), 24);
    m.endFrame = k.value<bool>(QStringLiteral("endFrame"), defaultEndFrame(m.kind));
    m.mirrorEnd = k.value<bool>(QStringLiteral("mirrorEnd"), false);
    m.travel = k.optional<double>(QStringLiteral("travel"));
    m.block = k.value<bool>(QStringLiteral("block"), false);
    return m;
}

JSONValue GenerationProfile::MoveSpec::encode() const
{
    JSONValue::Object o;
    o[QStringLiteral("name")] = name;
    putIfPresent(o, QStringLiteral("title"), title);
    o[QStringLiteral("kind")] = kindText(kind);
    putIfPresent(o, QStringLiteral("pose"), pose);
    putIfPresent(o, QStringLiteral("from"), from);
    putIfPresent(o, QStringLiteral("to"), to);
    putIfPresent(o, QStringLiteral("as"), meaning);
    o[QStringLiteral("seconds")] = seconds;
    // Values that decode filled in by default are written out too, so a profile that has been
    // saved no longer follows a later change of the defaults.
    o[QStringLiteral("fps")] = fps;
    o[QStringLiteral("endFrame")] = endFrame;
    o[QStringLiteral("mirrorEnd")] = mirrorEnd;
    putIfPresent(o, QStringLiteral("travel"), travel);
    o[QStringLiteral("block")] = block;
    return o;
}

// ---- PackSpec ----

const std::vector<GenerationProfile::PackSpec::Tier>& GenerationProfile::PackSpec::allTiers()
{
    // Built once and shared by reference. A new tier has to be added here as well as to the table
    // of texts.
    static const std::vector<Tier> all{Tier::essential, Tier::daily, Tier::lively, Tier::tricks};
    return all;
}

QString GenerationProfile::PackSpec::tierText(Tier tier)
{
    for (const auto& [t, text] : tierTexts)
        if (t == tier)
            return text;
    return {};
}

std::optional<GenerationProfile::PackSpec::Tier> GenerationProfile::PackSpec::tierFromText(const QString& text)
{
    for (const auto& [t, s] : tierTexts)
        if (text == s)
            return t;
    return std::nullopt;
}

GenerationProfile::PackSpec GenerationProfile::PackSpec::decode(const JSONDecoder& d)
{
    const auto k = d.keyed();
    PackSpec p;
    p.id = k.required<QString>(QStringLiteral("id"));
    p.title = k.required<LocalizedText>(QStringLiteral("title"));
    p.detail = k.optional<LocalizedText>(QStringLiteral("detail"));
    p.symbol = k.required<QString>(QStringLiteral("symbol"));
    // Names of moves, not the moves themselves; whether they exist is left to planProblems, so a
    // pack with an unknown move still decodes.
    p.moves = k.required<std::vector<QString>>(QStringLiteral("moves"));
    // A pack may go without a tier, but a tier text that is not in the table fails the decoding
    // instead of being passed over.
    if (k.has(QStringLiteral("tier")))
        p.tier = decodeCase<Tier>(k, QStringLiteral("tier"), &tierFromText, "Tier");
    return p;
}

JSONValue GenerationProfile::PackSpec::encode() const
{
    JSONValue::Object o;
    o[QStringLiteral("id")] = id;
    o[QStringLiteral("title")] = title.encode();
    putIfPresent(o, QStringLiteral("detail"), detail);
    o[QStringLiteral("symbol")] = symbol;
    o[QStringLiteral("moves")] = toJSON(moves);
    // Left out when unset, so that decoding again gives no tier rather than an empty text that
    // would fail.
    if (tier)
        o[QStringLiteral("tier")] = tierText(*tier);
    return o;
}

// ---- BundleSpec ----

GenerationProfile::BundleSpec GenerationProfile::BundleSpec::decode(const JSONDecoder& d)
{
    const auto k = d.keyed();
    BundleSpec b;
    b.id = k.required<QString>(QStringLiteral("id"));
    b.title = k.required<LocalizedText>(QStringLiteral("title"));
    b.detail = k.optional<LocalizedText>(QStringLiteral("detail"));
    // Ids of packs, resolved only on look-up; planProblems reports those that name no pack.
    b.packs = k.required<std::vector<QString>>(QStringLiteral("packs"));
    return b;
}

JSONValue GenerationProfile::BundleSpec::encode() const
{
    JSONValue::Object o;
    o[QStringLiteral("id")] = id;
    o[QStringLiteral("title")] = title.encode();
    putIfPresent(o, QStringLiteral("detail"), detail);
    o[QStringLiteral("packs")] = toJSON(packs);
    return o;
}

// ---- GenerationProfile: JSON ----

GenerationProfile GenerationProfile::decode(const JSONDecoder& d)
{
    // Only bundles and concurrency may be missing. References between the lists are not checked
    // here, so a decoded profile can still have problems.
    const auto k = d.keyed();
    GenerationProfile p;
    p.prompts = k.required<Prompts>(QStringLiteral("prompts"));
    p.basePose = k.required<PoseSpec>(QStringLiteral("basePose"));
    p.poses = k.required<std::vector<PoseSpec>>(QStringLiteral("poses"));
    p.moves = k.required<std::vector<MoveSpec>>(QStringLiteral("moves"));
    p.packs = k.required<std::vector<PackSpec>>(QStringLiteral("packs"));
    p.bundles = k.optional<std::vector<BundleSpec>>(QStringLiteral("bundles"));
    p.concurrency = k.optional<qint64>(QStringLiteral("concurrency"));
    return p;
}

JSONValue GenerationProfile::encode() const
{
    JSONValue::Object o;
    o[QStringLiteral("prompts")] = prompts.encode();
    o[QStringLiteral("basePose")] = basePose.encode();
    o[QStringLiteral("poses")] = toJSON(poses);
    o[QStringLiteral("moves")] = toJSON(moves);
    o[QStringLiteral("packs")] = toJSON(packs);
    // A profile without bundles is written without the key, which keeps it distinct from one with
    // an empty list.
    putIfPresent(o, QStringLiteral("bundles"), bundles);
    putIfPresent(o, QStringLiteral("concurrency"), concurrency);
    return o;
}

// ---- GenerationProfile: look-ups ----

std::optional<GenerationProfile::MoveSpec> GenerationProfile::move(const QString& named) const
{
    // Inside this class a plain move(...) is this look-up; moving a value needs std::move written
    // out.
    return firstWhere(moves, [&](const MoveSpec& m) { return m.name == named; });
}

std::optional<GenerationProfile::PoseSpec> GenerationProfile::pose(const QString& id) const
{
    // The base pose is kept outside the list, so it is checked first and wins over a listed pose
    // with the same id.
    if (basePose.id == id)
        return basePose;
    return firstWhere(poses, [&](const PoseSpec& p) { return p.id == id; });
}

std::optional<GenerationProfile::PackSpec> GenerationProfile::pack(const QString& id) const
{
    return firstWhere(packs, [&](const PackSpec& p) { return p.id == id; });
}

std::optional<GenerationProfile::BundleSpec> GenerationProfile::bundle(const QString& id) const
{
    // No list at all is treated like a list without the id.
    if (!bundles)
        return std::nullopt;
    return firstWhere(*bundles, [&](const BundleSpec& b) { return b.id == id; });
}

// ---- GenerationProfile: prompts ----

QStringList GenerationProfile::read(const QString& promptFolder)
{
    // Gathers the sections that match nothing in the profile, such as a misspelt name; they do not
    // stop the reading. A file or folder that cannot be read does, by throwing, and the texts set
    // before it stay set.
    QStringList reports;

    const auto shared = PromptBook::sections(readPromptFile(promptFolder + QStringLiteral("/shared.md")));
    // A section that is missing leaves an empty text and is not reported here.
    prompts.look = sectionText(shared, QStringLiteral("look"));
    prompts.pose = sectionText(shared, QStringLiteral("pose"));
    prompts.motionStyle = sectionText(shared, QStringLiteral("motionStyle"));
    prompts.motionQuality = sectionText(shared, QStringLiteral("motionQuality"));
    prompts.motionFrame = sectionText(shared, QStringLiteral("motionFrame"));
    prompts.motionFrameBlock = sectionText(shared, QStringLiteral("motionFrameBlock"));
    // The section names that count as known. A new shared section has to be added here as well as
    // to the assignments above, or it is reported as unknown.
    static const QSet<QString> sharedNames{
        QStringLiteral("look"),          QStringLiteral("pose"),        QStringLiteral("kitten"),
        QStringLiteral("motionStyle"),   QStringLiteral("motionQuality"), QStringLiteral("motionFrame"),
        QStringLiteral("motionFrameBlock"),
    };
    for (const auto& [name, body] : shared)
        if (!sharedNames.contains(name))
            reports.append(QStringLiteral("shared.md: ") + name);

    const auto poseSections = PromptBook::sections(readPromptFile(promptFolder + QStringLiteral("/poses.md")));
    // Matched by id, so the profile must already be decoded. A pose without a section gets an
    // empty prompt, which problems then reports.
    basePose.prompt = sectionText(poseSections, basePose.id);
    for (PoseSpec& p : poses)
        p.prompt = sectionText(poseSections, p.id);
    for (const auto& section : poseSections) {
        const QString& name = section.first;
        // The base pose is not in the list of poses and needs its own test, or its section would
        // be reported.
        const bool known = name == basePose.id
                           || std::any_of(poses.begin(), poses.end(), [&](const PoseSpec& p) { return p.id == name; });
        if (!known)
            reports.append(QStringLiteral("poses.md: ") + name);
    }

    const QString movesFolder = promptFolder + QStringLiteral("/moves");
    for (const QString& fileName : listFileNames(movesFolder)) {
        // The size check leaves out a file named just ".md", which would give an empty species.
        if (!fileName.endsWith(QLatin1String(".md")) || fileName.size() <= 3)
            continue;
        // The file name is the species: "cat.md" gives "cat", and "any.md" the text for animals
        // without their own.
        const QString species = fileName.chopped(3);
        const auto moveSections = PromptBook::sections(readPromptFile(movesFolder + u'/' + fileName));
        for (const auto& section : moveSections) {
            const QString& name = section.first;
            // Only the first move of a name receives the text, the same one the look-up by name
            // returns.
            auto it = std::find_if(moves.begin(), moves.end(), [&](const MoveSpec& m) { return m.name == name; });
            if (it != moves.end())
                it->prompt.values.insert_or_assign(species, section.second);
            else
                reports.append(QStringLiteral("moves/") + species + QStringLiteral(".md: ") + name);
        }
    }

    // Puts the reports of all the files into one order that does not depend on the order of
    // reading.
    std::sort(reports.begin(), reports.end());
    return reports;
}

std::optional<QString> GenerationProfile::posePrompt(const QString& id) const
{
    static const QString placeholder = QStringLiteral("{pose}");
    // The base pose uses the look template, the others the pose template. replace changes a string
    // in place, so it works on a copy and the template keeps its placeholder for the next call.
    if (id == basePose.id)
        return QString(prompts.look).replace(placeholder, basePose.prompt);
    for (const PoseSpec& p : poses)
        if (p.id == id)
            return QString(prompts.pose).replace(placeholder, p.prompt);
    // Only an unknown id gives none; a known pose without a text gives the template with nothing
    // filled in.
    return std::nullopt;
}

std::optional<QString> GenerationProfile::motionPrompt(const MoveSpec& move, const QString& species) const
{
    // None when the move has neither a text for this species nor one for any animal, since the
    // shared parts alone describe no motion.
    const auto text = move.prompt.text(species);
    if (!text)
        return std::nullopt;
    const QString separator = QStringLiteral("\n\n");
    // The order is style, the move's own text, quality, then the frame text, each parted by a
    // blank line. A block move takes its own frame text in place of the usual one.
    QString joined = prompts.motionStyle + separator + *text + separator + prompts.motionQuality + separator
                     + (move.block ? prompts.motionFrameBlock : prompts.motionFrame);
    // Done after joining, so that the placeholder is filled in whichever part it stands, the
    // move's own text included.
    return joined.replace(QStringLiteral("{bg}"), prompts.background);
}

// ---- GenerationProfile: checks and choices ----

QStringList GenerationProfile::planProblems() const
{
    QStringList problems;

    // Bundles are checked against the packs, packs against the moves, and moves against the poses,
    // so that each reference in the chain is followed once.
    if (bundles) {
        for (const BundleSpec& b : *bundles)
            for (const QString& id : b.packs)
                if (!pack(id))
                    problems.append(QStringLiteral("bundle ") + b.id + QStringLiteral(" uses unknown pack ") + id);
    }

    for (const PackSpec& p : packs)
        for (const QString& name : p.moves)
            if (!move(name))
                problems.append(QStringLiteral("pack ") + p.id + QStringLiteral(" uses unknown move ") + name);

    auto knownPose = [this](const QString& id) {
        return id == basePose.id || std::any_of(poses.begin(), poses.end(), [&](const PoseSpec& p) { return p.id == id; });
    };
    for (const MoveSpec& m : moves) {
        const auto ends = m.ends();
        // Without ends there are no poses to check, so the move gets this one report and the rest
        // is skipped.
        if (!ends) {
            problems.append(QStringLiteral("move ") + m.name + QStringLiteral(" needs pose, or from and to"));
            continue;
        }
        for (const QString& end : {ends->start, ends->end})
            if (!knownPose(end))
                problems.append(QStringLiteral("move ") + m.name + QStringLiteral(" uses unknown pose ") + end);
        // Turning round at the end is accepted only for a move that plays once; a loop, gait or
        // transition with it set is reported.
        if (m.mirrorEnd && m.kind != MoveSpec::Kind::once)
            problems.append(QStringLiteral("move ") + m.name + QStringLiteral(" can only turn round if it plays once"));
    }

    return problems;
}

QStringList GenerationProfile::problems() const
{
    // Missing prompts come first, then the structural problems, each group in the order of the
    // profile.
    QStringList result;
    if (basePose.prompt.isEmpty())
        result.append(QStringLiteral("pose ") + basePose.id + QStringLiteral(" has no prompt"));
    for (const PoseSpec& p : poses)
        if (p.prompt.isEmpty())
            result.append(QStringLiteral("pose ") + p.id + QStringLiteral(" has no prompt"));
    // A text for single species is not enough: the one for any animal must be there, as it is the
    // fallback for each species without its own. A move without ends is passed over because
    // planProblems reports it.
    for (const MoveSpec& m : moves)
        if (m.ends() && m.prompt.values.count(anySpecies) == 0)
            result.append(QStringLiteral("move ") + m.name + QStringLiteral(" has no prompt for any animal"));
    result.append(planProblems());
    return result;
}

// Names what was picked as briefly as the bundles allow, with learned packs helping to complete a
// bundle. If bundle A holds a, b and c, bundle B holds a and b, a and b are picked and c is
// learned, then A is complete and takes both picks; B then adds nothing, and the result is
// "bundle:A" alone.
QStringList GenerationProfile::choices(const QStringList& picked, const QStringList& learned) const
{
    // The picks that no chosen bundle stands for yet; it shrinks as bundles are taken.
    QSet<QString> remaining(picked.begin(), picked.end());
    // Picked and learned together, used only to judge whether a bundle is complete. It does not
    // shrink, so bundles that overlap can both be taken if each adds a pick.
    QSet<QString> covered = remaining;
    for (const QString& id : learned)
        covered.insert(id);

    QStringList result;
    if (bundles) {
        std::vector<const BundleSpec*> ordered;
        for (const BundleSpec& b : *bundles)
            ordered.push_back(&b);
        // Larger bundles go first so that they take up the picks before smaller ones inside them
        // can. The stable sort keeps the profile's order among bundles of equal size.
        std::stable_sort(ordered.begin(), ordered.end(),
                         [](const BundleSpec* a, const BundleSpec* b) { return a->packs.size() > b->packs.size(); });
        for (const BundleSpec* b : ordered) {
            const bool complete = std::all_of(b->packs.begin(), b->packs.end(),
                                              [&](const QString& id) { return covered.contains(id); });
            // Keeps out a bundle made up only of learned packs, and also an empty one, for which
            // the test above is true.
            const bool adds = std::any_of(b->packs.begin(), b->packs.end(),
                                          [&](const QString& id) { return remaining.contains(id); });
            if (!complete || !adds)
                continue;
            result.append(bundlePrefix + b->id);
            for (const QString& id : b->packs)
                remaining.remove(id);
        }
    }
    // Walking the profile's packs gives the rest in profile order, whatever the order of picking.
    // A picked id that names no pack drops out here.
    for (const PackSpec& p : packs)
        if (remaining.contains(p.id))
            result.append(p.id);
    return result;
}

// Turns one entry from choices back into pack ids. A bundle gives all its packs, including those
// that were already learned when it was chosen.
QStringList GenerationProfile::expand(const QString& choice) const
{
    if (choice.startsWith(bundlePrefix)) {
        QStringList out;
        // An unknown bundle gives an empty list, while a pack id is passed on below without a
        // check that it exists.
        if (const auto b = bundle(choice.mid(bundlePrefix.size())))
            for (const QString& id : b->packs)
                out.append(id);
        return out;
    }
    return {choice};
}

} // namespace TarvelKit
