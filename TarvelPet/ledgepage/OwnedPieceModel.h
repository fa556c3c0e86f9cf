#pragma once

// What stands behind a card of "My things" (LedgeOwnedCard.qml). It shares the Studio card's rules
// (MyPieceModel: the name, placement, "Publish" never for a pet, "Delete…" only for an installed
// piece, the move to the Trash) and adds what the My Tarvel page does differently: a piece put on
// the ledge takes the size last chosen for it, the Size menu marks the piece's current size and
// resizes every placed copy, and "Change it" opens the Studio's workbench through the page's hook
// (disabled while the hook is empty). Main thread.

#include "world/MyPieceModel.h"

#include <QVariantList>

class OwnedPieceModel : public MyPieceModel {
    Q_OBJECT
    QML_ELEMENT
    // "On the Tarvel" / "Put away".
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    // "Take it off the Tarvel" / "Put it on the Tarvel".
    Q_PROPERTY(QString toolTip READ toolTip NOTIFY changed)
    // The scale of the first placed copy in ledge order, else the remembered size.
    Q_PROPERTY(double currentSize READ currentSize NOTIFY changed)
    // {title, factor, checked} for Small, Standard and Large; checked within 0.02 of currentSize.
    Q_PROPERTY(QVariantList sizeChoices READ sizeChoices NOTIFY changed)
    Q_PROPERTY(bool canChange READ canChange CONSTANT)
public:
    explicit OwnedPieceModel(QObject* parent = nullptr);

    QString statusText() const;
    QString toolTip() const;
    double currentSize() const;
    QVariantList sizeChoices() const;
    bool canChange() const;

    // Placed: every copy goes. Else one copy is put on the ledge and, when the remembered size
    // differs from 1 by more than 0.01 and the world can be saved, takes that size.
    Q_INVOKABLE void toggle();
    // Remembers the size and gives it to every placed copy (the world saved once per copy).
    Q_INVOKABLE void setSize(double factor);
    // "Change it": the workbench, then the Studio page.
    Q_INVOKABLE void change();

private:
    void scaleInstance(const QUuid& id, double factor);
};
