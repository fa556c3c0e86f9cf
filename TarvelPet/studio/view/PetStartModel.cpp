/*
 * Backs the page where the user gives photos, says what the animal is and starts the making. The
 * models for the start screen, a photo slot and the recognition panel hold a reference to the
 * Studio, which must outlive them, and relay its creationChanged as changed. They read it anew at
 * each call and send the user's actions to it, so edits travel through the Studio and not from
 * model to model. The species chooser makes no such connection: its selection is handed in through
 * setSelected().
 */
#include "PetStartModel.h"

#include "studio/Studio.h"
#include "studio/StudioRouter.h"
#include "world/ShippedAnimals.h"
#include "platform/Settings.h"

#include <QTimer>
#include <cmath>

using TarvelKit::Species;

namespace flowpage {

// A width of 800 gives 752 and is cut to 720, 500 gives 452, and 30 would give -18 and becomes 0.
double columnWidth(double width)
{
    return std::max(0.0, std::min(width - 48, 720.0));
}

// For example, 714 gives exactly 270, and the full column of 720 gives 272.3, rounded to 272.
double sideWidth(double width)
{
    // std::round rounds halves away from zero.
    return std::round((width - 16) * 270 / 698);
}

} // namespace flowpage

// ---- the start screen ----

PetStartModel::PetStartModel(QObject* parent) : PetStartModel(StudioPageEnvironment::app().studioOrShared(), parent) {}

// Two sources feed this screen: the creation itself and the settings, since the demo mode is
// stored there and demo() reads it at each call.
PetStartModel::PetStartModel(Studio& studio, QObject* parent) : QObject(parent), m_studio(studio)
{
    connect(&m_studio, &Studio::creationChanged, this, &PetStartModel::changed);
    connect(&m_studio.settings(), &Settings::changed, this, &PetStartModel::settingChanged);
}

void PetStartModel::settingChanged(const QString& key)
{
    // The signal covers the whole settings store, so changes to other keys must not set off a new
    // recognition.
    if (key != QLatin1String(Studio::demoModeKey))
        return;
    emit changed();
    // The recognition comes from the generator of the new mode, unless the pet is being made.
    if (!m_studio.savedCreation().making && !m_studio.photos().empty())
        m_studio.recognizePhotos();
}

QString PetStartModel::hint() const
{
    return photoHint(m_studio).value_or(QString());
}

QString PetStartModel::photoProblem() const
{
    return m_studio.photoProblemText();
}

bool PetStartModel::showsPanel() const
{
    return !m_studio.photos().empty();
}

bool PetStartModel::demo() const
{
    return m_studio.settings().boolean(QString::fromLatin1(Studio::demoModeKey), false);
}

QString PetStartModel::buttonTitle() const
{
    return m_studio.waitingToGo() ? tr("Recognising…") : tr("Join TarvelPet");
}

// While the Studio is waiting to go on, the button is disabled and buttonTitle() shows the
// recognising text, so a second press cannot call start() again.
bool PetStartModel::buttonEnabled() const
{
    return m_studio.canGoOn() && !m_studio.waitingToGo();
}

void PetStartModel::back()
{
    m_studio.pauseMaking();
}

void PetStartModel::start()
{
    m_studio.startMaking();
}

QString PetStartModel::demoNote()
{
    return tr("Demo pet: this makes the sample cat, and nothing is charged. Turn it off in Settings to draw your own.");
}

// ---- a photo slot ----

PhotoSlotModel::PhotoSlotModel(QObject* parent) : PhotoSlotModel(StudioPageEnvironment::app().studioOrShared(), parent) {}

PhotoSlotModel::PhotoSlotModel(Studio& studio, QObject* parent) : QObject(parent), m_studio(studio)
{
    connect(&m_studio, &Studio::creationChanged, this, &PhotoSlotModel::changed);
}

void PhotoSlotModel::setSlotText(const QString& text)
{
    // Text that names no slot is ignored and the slot stays as it was.
    if (const auto slot = slotNamed(text))
        setSlot(*slot);
}

void PhotoSlotModel::setSlot(StudioSlot slot)
{
    if (m_slot == slot)
        return;
    m_slot = slot;
    emit changed();
}

QString PhotoSlotModel::title() const
{
    return m_slot == StudioSlot::face ? tr("Face") : tr("Side, Whole Body");
}

QString PhotoSlotModel::hint() const
{
    return m_slot == StudioSlot::face ? tr("Its face, eyes and markings, clearly. Drop it here.")
                                      : tr("From head to tail, all in the picture. Drop it here.");
}

QString PhotoSlotModel::removeLabel() const
{
    return tr("Remove %1 photo").arg(title());
}

QUrl PhotoSlotModel::example() const
{
    return QUrl(m_slot == StudioSlot::face ? QStringLiteral("qrc:/tarvel/Resources/Studio/slot-face.png")
                                           : QStringLiteral("qrc:/tarvel/Resources/Studio/slot-side.png"));
}

QUrl PhotoSlotModel::photo() const
{
    // Looks the slot up with find() and not by index, so a slot without a photo gives an empty URL
    // and the Studio's photos stay untouched.
    const auto found = m_studio.photos().find(m_slot);
    return found == m_studio.photos().end() ? QUrl() : QUrl::fromLocalFile(found->second);
}

void PhotoSlotModel::choose()
{
    m_studio.choosePhoto(m_slot);
}

void PhotoSlotModel::remove()
{
    m_studio.removePhoto(m_slot);
}

bool PhotoSlotModel::acceptDrop(const QList<QUrl>& urls)
{
    if (urls.isEmpty())
        return false;
    // The URL and the slot are copied now, so a later change of this model's slot does not
    // redirect the drop.
    const QUrl first = urls.first();
    const StudioSlot slot = m_slot;
    // The Studio is the timer's context object and the lambda does not capture this model. The
    // photo is therefore still taken in if the slot's model goes away first, and the call is
    // dropped if the Studio does.
    QTimer::singleShot(0, &m_studio, [studio = &m_studio, first, slot] {
        if (!first.isLocalFile() || first.toLocalFile().isEmpty()) {
            studio->reportPhotoProblem(unopenableSentence());
            return;
        }
        studio->takePhoto(first.toLocalFile(), slot);
    });
    return true;
}

QString PhotoSlotModel::unopenableSentence()
{
    return tr("That file couldn't be opened as a photo. Choose a readable image file.");
}

// ---- what it is ----

WhatItIsModel::WhatItIsModel(QObject* parent)
    : WhatItIsModel(StudioPageEnvironment::app().studioOrShared(), speciesCatalog(), parent)
{
}

WhatItIsModel::WhatItIsModel(Studio& studio, const TarvelKit::SpeciesCatalog& catalog, QObject* parent)
    : QObject(parent), m_studio(studio), m_catalog(catalog)
{
    connect(&m_studio, &Studio::creationChanged, this, &WhatItIsModel::changed);
}

// Looks the card's species up in the catalog. The panel's other answers build on this, so a
// species the catalog cannot find counts as unknown there, while selectedSpecies() still returns
// the card's raw id.
std::optional<Species> WhatItIsModel::known() const
{
    return m_catalog.species(m_studio.card().species);
}

bool WhatItIsModel::showsWarning() const
{
    // There may be no recognition yet, so it is tested before it is read. Once the user has picked
    // a known species the warning goes, even though the recognition still says there is no animal.
    const auto& recognition = m_studio.recognition();
    return recognition && recognition->noAnimal && !known();
}

QString WhatItIsModel::speciesState() const
{
    const auto species = known();
    // A known species wins over a running recognition, so a pick is shown at once. With a known
    // species and the chooser opened by change(), neither case holds and the row is empty, as
    // showsChooser() takes its place.
    if (m_studio.recognizing() && !species)
        return QStringLiteral("recognizing");
    if (species && !m_choosing)
        return QStringLiteral("species");
    return {};
}

QString WhatItIsModel::speciesText() const
{
    const auto species = known();
    if (!species)
        return {};
    return species->emoji + u' ' + species->name.resolved(m_studio.preferredLanguages());
}

bool WhatItIsModel::showsChooser() const
{
    // The chooser opens by itself when nothing is known and no recognition is running. During a
    // recognition it stays hidden unless the user asked for it.
    return m_choosing || (!known() && !m_studio.recognizing());
}

QString WhatItIsModel::selectedSpecies() const
{
    return m_studio.card().species.value_or(QString());
}

QString WhatItIsModel::breed() const
{
    return m_studio.card().breed.value_or(QString());
}

QStringList WhatItIsModel::looks() const
{
    QStringList looks;
    for (const QString& look : m_studio.card().looks)
        looks.push_back(look);
    return looks;
}

void WhatItIsModel::change()
{
    if (m_choosing)
        return;
    m_choosing = true;
    emit changed();
}

void WhatItIsModel::pick(const QString& species)
{
    // The species goes on the card before the chooser closes, so whoever reads on changed already
    // finds the new one. If the chooser was open only because no species was known, m_choosing is
    // false and the update is left to the Studio's creationChanged.
    m_studio.setSpecies(species);
    if (m_choosing) {
        m_choosing = false;
        emit changed();
    }
}

void WhatItIsModel::setBreed(const QString& text)
{
    // A card without a breed reads as empty text, so writing empty text to it does not reach the
    // Studio.
    if (text == breed())
        return;
    m_studio.setBreed(text);
}

void WhatItIsModel::removeLook(const QString& word)
{
    m_studio.removeLook(word);
}

QString WhatItIsModel::addLook(const QString& text)
{
    m_studio.addLook(text.trimmed());
    return {};
}

QString WhatItIsModel::removeLookLabel(const QString& word)
{
    return tr("Remove %1").arg(word);
}

QString WhatItIsModel::warningSentence()
{
    return tr("I couldn't spot an animal in this photo. Choose another, or pick its species below.");
}

// ---- the species chooser ----

SpeciesGridModel::SpeciesGridModel(QObject* parent)
    : QObject(parent), m_languages(StudioPageEnvironment::app().studioOrShared().preferredLanguages())
{
}

// The chips' selected flags are derived from this id when the groups are next read, so a change
// has to signal the whole list.
void SpeciesGridModel::setSelected(const QString& selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    emit changed();
}

QString SpeciesGridModel::groupTitle(Species::Group group)
{
    switch (group) {
    case Species::Group::catsAndDogs:
        return tr("Cats and Dogs");
    case Species::Group::smallMammals:
        return tr("Small Mammals");
    case Species::Group::birds:
        return tr("Birds");
    case Species::Group::reptiles:
        return tr("Reptiles");
    case Species::Group::aquatic:
        return tr("Fish");
    case Species::Group::amphibians:
        return tr("Amphibians");
    // This group leaves the switch and shares the final title with any value that has no case.
    case Species::Group::other:
        break;
    }
    return tr("Something Else");
}

std::vector<SpeciesGroupChips> SpeciesGridModel::groups(const TarvelKit::SpeciesCatalog& catalog,
                                                        const QString& selected, const QStringList& languages)
{
    std::vector<SpeciesGroupChips> groups;
    // The order of allGroups sets the order on screen, and a group without members is left out so
    // that no bare heading appears.
    for (const Species::Group group : Species::allGroups) {
        const std::vector<Species> members = catalog.members(group);
        if (members.empty())
            continue;
        SpeciesGroupChips chips{groupTitle(group), {}};
        // A chip is selected when its id equals the given one, so an id outside the catalog
        // selects none.
        for (const Species& species : members)
            chips.chips.push_back(
                {species.id, species.emoji + u' ' + species.name.resolved(languages), species.id == selected});
        groups.push_back(std::move(chips));
    }
    return groups;
}

QVariantList SpeciesGridModel::groupList() const
{
    // Rebuilds the nested lists at each read, from the languages taken when this model was
    // constructed, as maps whose keys QML reads by name.
    QVariantList list;
    for (const SpeciesGroupChips& group : groups(speciesCatalog(), m_selected, m_languages)) {
        QVariantList chips;
        for (const SpeciesChip& chip : group.chips)
            chips.push_back(QVariantMap{{QStringLiteral("id"), chip.id},
                                        {QStringLiteral("label"), chip.label},
                                        {QStringLiteral("selected"), chip.selected}});
        list.push_back(QVariantMap{{QStringLiteral("title"), group.title}, {QStringLiteral("chips"), chips}});
    }
    return list;
}

#include "moc_PetStartModel.cpp"
