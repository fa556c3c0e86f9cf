/*
 * Builds the shop's list of cards from the world store and passes a press of the button back to
 * it. The constructor connects three store signals to rebuild() and runs it once, so the list is
 * filled before its first read. place() does not touch the list: a card changes when the store
 * signals that its instances changed. The rules in the PetShop namespace are plain functions of
 * their arguments, and rebuild() and place() share things(), so what can be placed is what would
 * be listed.
 */
#include "pets/view/PetShopModel.h"

#include "base/Analytics.h"
#include "base/AppLanguage.h"
#include "world/Shelf.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <algorithm>
#include <cmath>

namespace PetShop {

bool isPetProp(const std::vector<QString>& tags)
{
    // Both tags are needed. The tags "pet-prop" and "use-nap" pass, while either one alone does
    // not.
    const bool prop = std::find(tags.begin(), tags.end(), QStringLiteral("pet-prop")) != tags.end();
    const bool use = std::any_of(tags.begin(), tags.end(),
                                 [](const QString& tag) { return tag.startsWith(QLatin1String("use-")); });
    return prop && use;
}

std::vector<TarvelKit::ObjectPackage> things(const std::vector<TarvelKit::ObjectPackage>& starters)
{
    std::vector<TarvelKit::ObjectPackage> listed;
    std::copy_if(starters.begin(), starters.end(), std::back_inserter(listed),
                 [](const TarvelKit::ObjectPackage& package) { return isPetProp(package.manifest.tags); });
    return listed;
}

int thumbnailHeight(double cardWidth)
{
    // Adding 0.5 before the floor rounds halves upward: a width of 99 gives 82.5 and so 83, and a
    // width of 100 gives 83.33 and so 83.
    return int(std::floor(cardWidth * 80.0 / 96.0 + 0.5));
}

Button button(qsizetype placed, bool readOnly)
{
    // Placed is tested before read-only, so a prop already standing keeps its "On Your Tarvel"
    // label in a world that cannot be saved.
    if (placed > 0)
        return {QCoreApplication::translate("PetShop", "On Your Tarvel"), false};
    return {QCoreApplication::translate("PetShop", "Put on Tarvel"), !readOnly};
}

} // namespace PetShop

namespace {

struct ShopStarting {
    Shelf* shelf = nullptr;
    std::function<void(const QString&, const QVariantMap&)> capture;
};

// Held in a function so that it is created at first use, whatever order static objects are set up
// in.
ShopStarting& shopStarting()
{
    static ShopStarting starting;
    return starting;
}

} // namespace

void PetShopModel::setStarting(Shelf* shelf, std::function<void(const QString&, const QVariantMap&)> capture)
{
    // The shelf is kept as a bare pointer and not owned. Models made from it hold a reference, so
    // it must outlive them.
    shopStarting() = {shelf, std::move(capture)};
}

// The shelf and the event sink are chosen together. With a starting shelf and no capture the sink
// is empty, and place() then sends no event instead of falling back to the app's analytics.
PetShopModel::PetShopModel(QObject* parent)
    : PetShopModel(
          shopStarting().shelf ? *shopStarting().shelf : Shelf::shared(),
          shopStarting().shelf ? shopStarting().capture
                               : [](const QString& event, const QVariantMap& properties) {
                                     Analytics::shared().capture(event, properties);
                                 },
          [] { return appLanguages(); }, parent)
{
}

PetShopModel::PetShopModel(Shelf& shelf, std::function<void(const QString&, const QVariantMap&)> capture,
                           std::function<QStringList()> languages, QObject* parent)
    : QObject(parent)
    , m_shelf(shelf)
    , m_capture(std::move(capture))
    , m_languages(std::move(languages))
{
    connect(&m_shelf, &Shelf::starterTemplatesChanged, this, &PetShopModel::rebuild);
    connect(&m_shelf, &Shelf::instancesChanged, this, &PetShopModel::rebuild);
    connect(&m_shelf, &Shelf::isReadOnlyChanged, this, &PetShopModel::rebuild);
    rebuild();
}

void PetShopModel::rebuild()
{
    // The list is built anew instead of patched, so a prop that left the starters or changed its
    // count needs no handling of its own.
    m_list.clear();
    const QStringList languages = m_languages ? m_languages() : QStringList();
    for (const TarvelKit::ObjectPackage& package : PetShop::things(m_shelf.starterTemplates())) {
        const qsizetype placed = qsizetype(m_shelf.instancesOf(package.manifest.id).size());
        const PetShop::Button button = PetShop::button(placed, m_shelf.isReadOnly());
        // A still picture without a usable path becomes an empty string in the map, so the key is
        // present either way.
        const std::optional<QString> still = package.url(package.manifest.look.still);
        m_list.append(QVariantMap{
            {QStringLiteral("id"), package.manifest.id.rawValue},
            {QStringLiteral("name"), package.manifest.name.resolved(languages)},
            {QStringLiteral("still"), still ? *still : QString()},
            {QStringLiteral("folder"), package.root()},
            {QStringLiteral("placed"), placed},
            {QStringLiteral("label"), button.label},
            {QStringLiteral("enabled"), button.enabled},
        });
    }
    emit thingsChanged();
}

void PetShopModel::place(const QString& id)
{
    const TarvelKit::ObjectID template_(id);
    // Only what the shop lists. The store's answer is not waited on: the event is sent whether it
    // could place the prop or not (a world that cannot be saved places nothing).
    const auto listed = PetShop::things(m_shelf.starterTemplates());
    // An id that is not among the pet props is dropped here, before the store or the event sink
    // hears of it.
    const bool known = std::any_of(listed.begin(), listed.end(),
                                   [&](const TarvelKit::ObjectPackage& package) { return package.manifest.id == template_; });
    if (!known)
        return;
    m_shelf.place(template_);
    if (m_capture)
        m_capture(QStringLiteral("pet_thing_placed"), {{QStringLiteral("sku"), id}});
}

#include "moc_PetShopModel.cpp"
