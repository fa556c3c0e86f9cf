/*
 * Keeps each pet's yearly totals in one JSON text in the settings, with no copy held between
 * calls. A stroke or a timer tick runs the same round: load the text, raise a number, save.
 * Loading leaves out what does not decode, so saving parses the stored text again and merges the
 * totals into that tree instead of writing the loaded diary alone. The timer counts nothing until
 * start() is called.
 */
#include "PetDiary.h"

#include "base/Composed.h"
#include "base/AppLog.h"
#include "Error.h"
#include "platform/Clock.h"
#include "platform/Settings.h"
#include "world/Shelf.h"

#include <algorithm>

using namespace TarvelKit;

namespace {

// load and save share this test, so a year that load skips is the same one that save counts as
// unreadable.
std::optional<PetDiary::Year> decodeYear(const JSONValue& value)
{
    try {
        return JSONDecoder(value).decode<PetDiary::Year>();
    } catch (const DecodeError&) {
        return std::nullopt;
    }
}

// The stored text as a JSON object; none when it is not one.
std::optional<JSONValue::Object> parseObject(const QByteArray& text)
{
    try {
        JSONValue value = JSONValue::parse(text);
        if (auto* object = value.object())
            return std::move(*object);
    } catch (const DecodeError&) {
    }
    // Reached by text that does not parse and also by valid JSON whose root is not an object, such
    // as an array.
    return std::nullopt;
}

} // namespace

// All three fields are required: a year that lacks one is not read in part but counts as
// undecodable as a whole.
PetDiary::Year PetDiary::Year::decode(const JSONDecoder& d)
{
    const KeyedReader k = d.keyed();
    Year y;
    y.asleep = k.required<double>(QStringLiteral("asleep"));
    y.awake = k.required<double>(QStringLiteral("awake"));
    y.strokes = k.required<qint64>(QStringLiteral("strokes"));
    return y;
}

JSONValue PetDiary::Year::encode() const
{
    return JSONValue::Object{{QStringLiteral("asleep"), asleep},
                             {QStringLiteral("awake"), awake},
                             {QStringLiteral("strokes"), strokes}};
}

PetDiary::PetDiary(Settings& settings, const Clock& clock, Shelf& shelf, AsleepLookup asleep, QObject* parent)
    : QObject(parent), m_settings(settings), m_clock(clock), m_shelf(shelf), m_asleep(std::move(asleep))
{
    // The interval and the amount that tally adds come from the same constant, 60 s here, so
    // changing it keeps them in step.
    m_timer.setInterval(tallySeconds * 1000);
    m_timer.setSingleShot(false);
    connect(&m_timer, &QTimer::timeout, this, &PetDiary::tally);
}

PetDiary& PetDiary::shared()
{
    return Composed<PetDiary>::instance();
}

void PetDiary::start()
{
    // Starting a running QTimer again would restart its interval, so repeated calls could keep
    // putting the next tally off.
    if (!m_timer.isActive())
        m_timer.start();
}

QString PetDiary::currentYearKey() const
{
    // The year turns at local midnight, not at midnight UTC.
    return QString::number(m_clock.now().toLocalTime().date().year());
}

std::optional<QByteArray> PetDiary::storedText() const
{
    // Tells a missing key from an empty text: the empty one is still returned and then fails to
    // parse.
    if (!m_settings.contains(key))
        return std::nullopt;
    const QVariant value = m_settings.value(key);
    if (value.typeId() == QMetaType::QString)
        return value.toString().toUtf8();
    return value.toByteArray();
}

PetDiary::Diary PetDiary::load() const
{
    Diary diary;
    const auto text = storedText();
    if (!text)
        return diary;
    const auto object = parseObject(*text);
    if (!object)
        return diary;
    for (const auto& [pet, node] : *object) {
        const JSONValue::Object* years = node.object();
        if (!years)
            continue;
        for (const auto& [yearKey, yearNode] : *years) {
            if (auto year = decodeYear(yearNode))
                diary[pet][yearKey] = *year;
        }
    }
    return diary;
}

void PetDiary::save(const Diary& diary)
{
    // Read afresh because `diary` lacks the entries that did not decode; building the text from it
    // alone would lose them.
    const auto text = storedText();
    JSONValue::Object tree;
    bool replacesUnreadable = false;
    if (text) {
        if (auto object = parseObject(*text))
            tree = std::move(*object);
        else
            replacesUnreadable = true;
    }

    for (const auto& [pet, years] : diary) {
        // Must come before tree[pet], which inserts a missing pet; asked afterwards, a new pet
        // would pass for an unreadable one.
        const bool storedBefore = tree.count(pet) > 0;
        JSONValue& petNode = tree[pet];
        if (!petNode.isObject()) {
            if (storedBefore)
                replacesUnreadable = true;
            petNode = JSONValue::Object{};
        }
        JSONValue::Object& stored = *petNode.object();
        // Only years named in `diary` are touched, so leaving one out does not delete it from the
        // settings.
        for (const auto& [yearKey, year] : years) {
            auto found = stored.find(yearKey);
            if (found == stored.end()) {
                stored.emplace(yearKey, year.encode());
                continue;
            }
            // A stored year with asleep 120 and awake 60 but no strokes does not decode. The next
            // stroke therefore starts from zeros and writes 0, 0 and 1 here, and the 120 and 60
            // live on only in the copy set aside.
            JSONValue& node = found->second;
            if (JSONValue::Object* fields = node.object()) {
                // Keys this version does not know stay as they are.
                if (!decodeYear(node))
                    replacesUnreadable = true;
                (*fields)[QStringLiteral("asleep")] = year.asleep;
                (*fields)[QStringLiteral("awake")] = year.awake;
                (*fields)[QStringLiteral("strokes")] = year.strokes;
            } else {
                replacesUnreadable = true;
                node = year.encode();
            }
        }
    }

    QByteArray encoded;
    try {
        encoded = JSONValue(std::move(tree)).serialized(JSONFormat::compact());
    } catch (const Error& error) {
        qCWarning(appLog) << "The pet diary could not be encoded; the stored diary stays:" << error.describe();
        return;
    }
    // Comes after the encoding, so a failed save leaves no copy behind, and before setValue, which
    // overwrites the text being copied.
    if (replacesUnreadable && text)
        setAside(*text);
    m_settings.setValue(key, QString::fromUtf8(encoded));
}

void PetDiary::setAside(const QByteArray& text)
{
    const QString textValue = QString::fromUtf8(text);
    // Tries petDiary.unreadable, then petDiary.unreadable.2, .3 and so on, ending at the first key
    // that is free or already holds this text.
    for (int n = 1;; ++n) {
        const QString slot = n == 1 ? asideKey : asideKey + u'.' + QString::number(n);
        if (!m_settings.contains(slot)) {
            qCWarning(appLog) << "Part of the stored pet diary could not be read; it is kept under" << slot;
            m_settings.setValue(slot, textValue);
            return;
        }
        if (m_settings.value(slot).toString() == textValue)
            return;
    }
}

PetDiary::Year PetDiary::year(const QString& petID, int year) const
{
    const Diary diary = load();
    auto pet = diary.find(petID);
    if (pet == diary.end())
        return {};
    auto found = pet->second.find(QString::number(year));
    return found == pet->second.end() ? Year{} : found->second;
}

void PetDiary::countStroke(const QString& petID)
{
    Diary diary = load();
    // A missing pet or year is created here with zeros, so the first stroke of a year gives 1.
    diary[petID][currentYearKey()].strokes += 1;
    save(diary);
}

void PetDiary::tally()
{
    Diary diary = load();
    // Taken once, so one tick counts for a single year even when midnight passes during the loop.
    const QString yearKey = currentYearKey();
    const auto& templates = m_shelf.templates();
    for (const Instance& instance : m_shelf.instances()) {
        auto templ = templates.find(instance.templateID);
        if (templ == templates.end())
            continue;
        if (!templ->second.manifest.hasTag(QStringLiteral("pet")) || templ->second.manifest.hasTag(QStringLiteral("visitor")))
            continue;
        // Without a lookup nobody is counted. The state at the tick stands for the whole interval:
        // a pet that fell asleep five seconds ago still gains 60 s asleep.
        const std::optional<bool> asleep = m_asleep ? m_asleep(instance.id()) : std::nullopt;
        if (!asleep)
            continue;
        // Keyed by the package, not the placed instance: two copies of one pet, both awake, add
        // 120 s to the same year in one tick.
        Year& entry = diary[instance.templateID.rawValue][yearKey];
        if (*asleep)
            entry.asleep += tallySeconds;
        else
            entry.awake += tallySeconds;
    }
    save(diary);
}

#include "moc_PetDiary.cpp"
