#pragma once

// The market page's "For Your Pets" section (PetShop.qml): the pet props that ship with the app,
// each with a button that puts one on the ledge. A pet prop is a starter package tagged "pet-prop"
// with a further tag beginning with "use-" (what pets do with it). The list follows the world
// store's starter packages in the order it publishes them; installed and visiting packages are
// never listed. A card reads "Put on Tarvel" (enabled unless the world cannot be saved) while no
// instance of the prop stands on the ledge, else "On Your Tarvel" (disabled).
//
// Each prop reaches QML as a map: id, name, still (the still picture's file, "" when unsafe),
// placed (instances on the ledge), label and enabled. place(id) puts one on the ledge and sends
// "pet_thing_placed" with its "sku", whatever the store made of it. Main thread.

#include "ObjectPackage.h"

#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <vector>

class Shelf;

namespace PetShop {

// Whether the tags make a pet prop: "pet-prop" exactly, and a tag beginning with "use-".
bool isPetProp(const std::vector<QString>& tags);
// The pet props among the starter packages, in their order.
std::vector<TarvelKit::ObjectPackage> things(const std::vector<TarvelKit::ObjectPackage>& starters);
// The thumbnail frame's height for a card width: width × 80 / 96 to the nearest whole point,
// halves upward.
int thumbnailHeight(double cardWidth);

struct Button {
    QString label;
    bool enabled = false;
    bool operator==(const Button&) const = default;
};
Button button(qsizetype placed, bool readOnly);

} // namespace PetShop

class PetShopModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList things READ thingList NOTIFY thingsChanged)

public:
    explicit PetShopModel(QObject* parent = nullptr);
    // Over another world store and event sink (tests).
    PetShopModel(Shelf& shelf, std::function<void(const QString& event, const QVariantMap& properties)> capture,
                 std::function<QStringList()> languages, QObject* parent = nullptr);

    // The store and event sink shops made from now on use instead of the app's (page tests);
    // none goes back to the app's.
    static void setStarting(Shelf* shelf, std::function<void(const QString&, const QVariantMap&)> capture = {});

    QVariantList thingList() const { return m_list; }

    Q_INVOKABLE void place(const QString& id);
    Q_INVOKABLE int thumbnailHeight(double cardWidth) const { return PetShop::thumbnailHeight(cardWidth); }

signals:
    void thingsChanged();

private:
    void rebuild();

    Shelf& m_shelf;
    std::function<void(const QString&, const QVariantMap&)> m_capture;
    std::function<QStringList()> m_languages;
    QVariantList m_list;
};
