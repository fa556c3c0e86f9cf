/*
 * Turns the state of the page's stores into lists, indexes and titles for the view, and carries
 * the user's choices back into those stores. The getters work their values out afresh on each
 * call, and the stores' own signals, forwarded by the constructor, tell the view when to read
 * again. A weather choice can take two steps: chooseWeather() may park it in m_askedWeather, and
 * answerWeatherQuestion() applies it or dismissWeatherQuestion() drops it.
 */
#include "ledgepage/LedgePageModel.h"

#include "base/AppLanguage.h"
#include "ledgepage/LedgePageEnvironment.h"

#include "PieceKind.h"
#include "Term.h"
#include "platform/Settings.h"
#include "ui/MainWindowOpener.h"
#include "world/MaterialLibrary.h"
#include "world/PowerGuard.h"
#include "world/Shelf.h"
#include "world/SystemHooks.h"
#include "world/World.h"

#include <algorithm>
#include <cmath>

using namespace TarvelKit;

namespace {
const LedgePageEnvironment& env() { return LedgePageEnvironment::app(); }
}

// The signals are tied to the stores the environment names now, while the getters ask the
// environment on each call. A store swapped in later would be read but its changes not announced,
// so replacements must be set before the model is built.
LedgePageModel::LedgePageModel(QObject* parent) : QObject(parent), m_owned(env().shelfOrShared())
{
    Shelf& shelf = env().shelfOrShared();
    World& world = env().worldOrShared();
    connect(&shelf, &Shelf::isReadOnlyChanged, this, &LedgePageModel::readOnlyChanged);
    connect(&shelf, &Shelf::instancesChanged, this, &LedgePageModel::hungryPieceNameChanged);
    connect(&shelf, &Shelf::templatesChanged, this, &LedgePageModel::hungryPieceNameChanged);
    connect(&world, &World::materialChanged, this, &LedgePageModel::materialsChanged);
    connect(&env().materialsOrShared(), &MaterialLibrary::materialsChanged, this, &LedgePageModel::materialsChanged);
    connect(&world, &World::daylightChanged, this, &LedgePageModel::daylightChanged);
    // The automatic tile shows the clock's time of day.
    connect(&env().hooksOrShared(), &SystemHooks::timeOfDayChanged, this, &LedgePageModel::daylightChanged);
    connect(&world, &World::weatherChanged, this, &LedgePageModel::weatherChanged);
    // A change of the setting, by the toggle or by an answer, has the guard look again; the value
    // the page starts with triggers nothing.
    connect(&env().settingsOrShared(), &Settings::changed, this, [this](const QString& key) {
        if (key != PowerGuard::pluggedInOnlyKey)
            return;
        // The guard looks again before the signal goes out, so a listener that reads its flags
        // finds them recomputed.
        if (const auto& recompute = env().recomputeGuard)
            recompute();
        else
            env().guardOrShared().recompute();
        emit weatherPluggedInOnlyChanged();
    });
}

bool LedgePageModel::readOnly() const
{
    return env().shelfOrShared().isReadOnly();
}

// The name of the first piece, in the order of `instances`, whose unmet needs include food, judged
// against all the other pieces; nullopt when there is none.
std::optional<QString> LedgePageModel::hungryPieceName(const std::vector<Instance>& instances,
                                                       const std::map<ObjectID, ObjectPackage>& templates,
                                                       const QStringList& languages)
{
    struct Kept {
        QUuid id;
        const ObjectManifest* manifest;
    };
    // An instance whose template is not in the map is left out altogether: it is neither checked
    // nor counted among the others. The manifests are pointers into `templates`, which must stay
    // unchanged during the call.
    std::vector<Kept> kept;
    for (const Instance& instance : instances)
        if (const auto it = templates.find(instance.templateID); it != templates.end())
            kept.push_back({instance.id(), &it->second.manifest});
    for (const Kept& piece : kept) {
        std::vector<ObjectManifest> others;
        // Told apart by instance id, not by template: with two pieces made from one template, each
        // still counts as a neighbour of the other.
        for (const Kept& other : kept)
            if (other.id != piece.id)
                others.push_back(*other.manifest);
        const std::vector<Term> missing = Needs::unmet(*piece.manifest, others);
        if (std::find(missing.begin(), missing.end(), Term::food) != missing.end())
            return piece.manifest->name.resolved(languages);
    }
    return std::nullopt;
}

QString LedgePageModel::hungryPieceName() const
{
    const Shelf& shelf = env().shelfOrShared();
    return hungryPieceName(shelf.instances(), shelf.templates(), appLanguages()).value_or(QString());
}

QVariantList LedgePageModel::materialChoices() const
{
    QVariantList list;
    // The size before the append is the entry's own position (0, 1, 2...), the same index
    // chooseMaterial() and removeMaterial() take.
    for (const LedgeMaterial& material : env().materialsOrShared().materials())
        list.append(QVariantMap{{QStringLiteral("index"), int(list.size())},
                                {QStringLiteral("name"), localizedName(material.names, material.id)},
                                {QStringLiteral("isGlass"), material.isGlass},
                                {QStringLiteral("material"), QVariant::fromValue(material)}});
    return list;
}

int LedgePageModel::materialIndex() const
{
    const auto& materials = env().materialsOrShared().materials();
    const auto it = std::find(materials.begin(), materials.end(), env().worldOrShared().material());
    // -1 when the world's material is not in the library; materialName() still has a name then, as
    // it asks the world and not the list.
    return it == materials.end() ? -1 : int(it - materials.begin());
}

QString LedgePageModel::materialName() const
{
    const LedgeMaterial& material = env().worldOrShared().material();
    return localizedName(material.names, material.id);
}

QVariantList LedgePageModel::daylightChoices() const
{
    // Read once, so that every tile is worked out from the same time of day.
    const SystemHooks::TimeOfDay clock = env().hooksOrShared().timeOfDay();
    QVariantList list;
    for (Daylight daylight : allDaylights)
        list.append(QVariantMap{{QStringLiteral("value"), rawValue(daylight)},
                                {QStringLiteral("title"), title(daylight)},
                                {QStringLiteral("time"), SystemHooks::rawValue(World::timeOfDay(daylight, clock))},
                                {QStringLiteral("automatic"), daylight == Daylight::automatic}});
    return list;
}

int LedgePageModel::daylightIndex() const
{
    const auto it = std::find(allDaylights.begin(), allDaylights.end(), env().worldOrShared().daylight());
    // There is no -1 here: allDaylights has to hold every value the world can have, or the index
    // lands one past the last tile.
    return int(it - allDaylights.begin());
}

QString LedgePageModel::daylightTitle() const
{
    return title(env().worldOrShared().daylight());
}

QVariantList LedgePageModel::weatherChoices() const
{
    QVariantList list;
    for (Weather weather : allWeathers)
        list.append(QVariantMap{{QStringLiteral("value"), rawValue(weather)}, {QStringLiteral("title"), title(weather)}});
    return list;
}

int LedgePageModel::weatherIndex() const
{
    const auto it = std::find(allWeathers.begin(), allWeathers.end(), env().worldOrShared().weather());
    return int(it - allWeathers.begin());
}

QString LedgePageModel::weather() const
{
    return rawValue(env().worldOrShared().weather());
}

QString LedgePageModel::weatherTitle() const
{
    return title(env().worldOrShared().weather());
}

QString LedgePageModel::askedWeather() const
{
    return m_askedWeather ? rawValue(*m_askedWeather) : QString();
}

QString LedgePageModel::questionTitle() const
{
    return m_askedWeather ? tr("Turn on %1?").arg(title(*m_askedWeather)) : QString();
}

bool LedgePageModel::weatherPluggedInOnly() const
{
    return env().settingsOrShared().boolean(PowerGuard::pluggedInOnlyKey, false);
}

void LedgePageModel::setWeatherPluggedInOnly(bool on)
{
    // Written even when unchanged, as a toggle writes its binding.
    env().settingsOrShared().setValue(PowerGuard::pluggedInOnlyKey, on);
}

StageModel* LedgePageModel::stage() const
{
    return env().stageModel ? env().stageModel() : nullptr;
}

QUrl LedgePageModel::invitePill() const
{
    return env().invitePill;
}

void LedgePageModel::chooseMaterial(int index)
{
    // An index outside the list, such as the -1 of materialIndex(), is ignored.
    const auto& materials = env().materialsOrShared().materials();
    if (index >= 0 && index < int(materials.size()))
        env().worldOrShared().setMaterial(materials[size_t(index)]);
}

void LedgePageModel::chooseDaylight(const QString& raw)
{
    if (const auto daylight = daylightFromRawValue(raw))
        env().worldOrShared().setDaylight(*daylight);
}

void LedgePageModel::chooseWeather(const QString& raw)
{
    const auto weather = weatherFromRawValue(raw);
    if (!weather)
        return;
    World& world = env().worldOrShared();
    // Only the step from clear to another weather asks first. The world stays clear until the
    // answer, and a second choice made meanwhile replaces the first. Between two weathers that are
    // not clear, or back to clear, the change is made at once.
    if (world.weather() == Weather::clear && *weather != Weather::clear) {
        m_askedWeather = *weather;
        emit askedWeatherChanged();
        return;
    }
    world.setWeather(*weather);
}

void LedgePageModel::answerWeatherQuestion(bool pluggedInOnly)
{
    if (!m_askedWeather)
        return;
    // Copied before the calls below, which can run other code that reaches m_askedWeather.
    const Weather asked = *m_askedWeather;
    // The order matters: the answer is stored, then the guard recomputes from it, and only then
    // does the weather change, so it starts under the flags the user has just chosen. The
    // recompute is called here directly and does not rest on the settings reporting a change.
    env().settingsOrShared().setValue(PowerGuard::pluggedInOnlyKey, pluggedInOnly);
    if (const auto& recompute = env().recomputeGuard)
        recompute();
    else
        env().guardOrShared().recompute();
    env().worldOrShared().setWeather(asked);
    // Cleared before the signal, so that askedWeather() and questionTitle() already read empty in
    // its listeners.
    m_askedWeather.reset();
    emit askedWeatherChanged();
}

// Drops the parked choice alone: neither the world's weather nor the plugged-in setting is
// touched.
void LedgePageModel::dismissWeatherQuestion()
{
    if (!m_askedWeather)
        return;
    m_askedWeather.reset();
    emit askedWeatherChanged();
}

// False for glass and for an index outside the list; removeMaterial() checks it again itself, so a
// stale index from the view does nothing.
bool LedgePageModel::canRemoveMaterial(int index) const
{
    const auto& materials = env().materialsOrShared().materials();
    return index >= 0 && index < int(materials.size()) && !materials[size_t(index)].isGlass;
}

void LedgePageModel::removeMaterial(int index)
{
    if (!canRemoveMaterial(index))
        return;
    MaterialLibrary& library = env().materialsOrShared();
    // A copy, not a reference: remove() works on the very list the element lives in.
    const LedgeMaterial material = library.materials()[size_t(index)];
    library.remove(material);
}

void LedgePageModel::browse()
{
    openMainWindow(MainWindowPage::market, env().settingsOrShared());
}

void LedgePageModel::make()
{
    // The page is opened before the hook runs, as the flow appears on it; with the hook empty,
    // only the page opens.
    openMainWindow(MainWindowPage::studio, env().settingsOrShared());
    if (const auto& makePet = env().makePet)
        makePet();
}

// The height of `count` tiles laid out in `width`. For 432 and 10 tiles: 448 / 112 gives 4
// columns, 13 / 4 gives 3 rows, a row is 108 * 80 / 96 + 26 = 116 high, and 3 * 116 + 2 * 20 =
// 388.
double LedgePageModel::gridHeight(double width, int count)
{
    // At least one column, however narrow the width, which also keeps the divisions below from
    // dividing by zero.
    const int columns = std::max(1, int(std::floor((width + 16) / 112)));
    // Rounded up, so a last row that is only partly filled counts in full; a count of 0 still
    // takes one row.
    const int rows = std::max(1, (count + columns - 1) / columns);
    return (width / columns * 80 / 96 + 8 + 18) * rows + 20 * (rows - 1);
}

#include "moc_LedgePageModel.cpp"
