/*
 * Answers a card's questions about one piece and carries out its actions on two stores: the shelf
 * holds the placed copies with their scales, the settings hold the size remembered for a piece id.
 * currentSize prefers a placed copy's scale over the remembered one. setSize writes the settings
 * first and then the copies, through scaleInstance, which also saves the world. With an empty
 * piece id, toggle, setSize and change return without effect.
 */
#include "ledgepage/OwnedPieceModel.h"

#include "ledgepage/LedgePageEnvironment.h"
#include "platform/Settings.h"
#include "ui/MainWindowOpener.h"
#include "ui/PieceSizes.h"
#include "world/Shelf.h"

#include <cmath>

using namespace TarvelKit;

namespace {
Settings& settings() { return LedgePageEnvironment::app().settingsOrShared(); }
}

OwnedPieceModel::OwnedPieceModel(QObject* parent) : MyPieceModel(parent)
{
    // The remembered sizes live in the settings.
    connect(&settings(), &Settings::changed, this, [this](const QString& key) {
        // The signal carries only the key, so the card refreshes without knowing which piece's
        // size was touched.
        if (key == pieceSizesKey)
            emit changed();
    });
}

QString OwnedPieceModel::statusText() const
{
    return placed() ? tr("On the Tarvel") : tr("Put away");
}

QString OwnedPieceModel::toolTip() const
{
    return placed() ? tr("Take it off the Tarvel") : tr("Put it on the Tarvel");
}

double OwnedPieceModel::currentSize() const
{
    if (pieceId().isEmpty())
        return 1.0;
    for (const Instance& instance : shelf()->instances())
        if (instance.templateID.rawValue == pieceId())
            return instance.placement.scale;
    return savedPieceSize(settings(), pieceId());
}

QVariantList OwnedPieceModel::sizeChoices() const
{
    const double current = currentSize();
    QVariantList list;
    // A current size of 1.01 checks a factor of 1, while 1.03 does not; a size between the choices
    // leaves them all unchecked.
    for (const PieceSizeChoice& choice : pieceSizeChoices())
        list.append(QVariantMap{{QStringLiteral("title"), choice.title},
                                {QStringLiteral("factor"), choice.factor},
                                {QStringLiteral("checked"), std::abs(current - choice.factor) < 0.02}});
    return list;
}

bool OwnedPieceModel::canChange() const
{
    return bool(LedgePageEnvironment::app().openInWorkbench);
}

void OwnedPieceModel::scaleInstance(const QUuid& id, double factor)
{
    Shelf& store = *shelf();
    // Works on a copy of the whole list; an id that is not in it changes and saves nothing.
    std::vector<Instance> instances = store.instances();
    for (Instance& instance : instances)
        if (instance.id() == id) {
            instance.placement.scale = factor;
            // The list is moved away here, so the loop must not go on: the return below is
            // required.
            store.setInstances(std::move(instances));
            store.save();
            return;
        }
}

void OwnedPieceModel::toggle()
{
    if (pieceId().isEmpty())
        return;
    Shelf& store = *shelf();
    const ObjectID id(pieceId());
    if (placed()) {
        store.removeInstances(id);
        return;
    }
    const double remembered = savedPieceSize(settings(), pieceId());
    const QUuid made = store.place(id);
    // place() is not given a size, so the remembered one is applied afterwards; 1.005 counts as
    // standard and spares the second write.
    if (std::abs(remembered - 1) > 0.01 && store.canSave() && !made.isNull())
        scaleInstance(made, remembered);
}

void OwnedPieceModel::setSize(double factor)
{
    if (pieceId().isEmpty())
        return;
    // Remembered even when no copy is placed, so that a later toggle can apply it.
    savePieceSize(settings(), factor, pieceId());
    Shelf& store = *shelf();
    // The ids are collected first because scaleInstance replaces the store's list, which must not
    // happen while looping over it.
    std::vector<QUuid> placedCopies;
    for (const Instance& instance : store.instances())
        if (instance.templateID.rawValue == pieceId())
            placedCopies.push_back(instance.id());
    for (const QUuid& copy : placedCopies)
        if (store.canSave())
            scaleInstance(copy, factor);
}

void OwnedPieceModel::change()
{
    const auto& open = LedgePageEnvironment::app().openInWorkbench;
    if (!open || pieceId().isEmpty())
        return;
    open(ObjectID(pieceId()));
    openMainWindow(MainWindowPage::studio, settings());
}

#include "moc_OwnedPieceModel.cpp"
