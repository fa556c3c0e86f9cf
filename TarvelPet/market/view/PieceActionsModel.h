#pragma once

// What stands behind PieceActions.qml, the pair of buttons the pages about one piece show: one
// puts the piece on the ledge or takes it off again, the other asks for the share sheet (never for
// a pet, nor for a piece another person made here). `placed` and `pet` are read from the Shelf at
// each use, so the first button's label follows the ledge, and whose the piece is follows who is
// signed in. Main thread.

#include "ObjectPackage.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>

class Shelf;

class PieceActionsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The piece's id ("author/name"), resolved through the Shelf's catalogue.
    Q_PROPERTY(QString pieceId READ pieceId WRITE setPieceId NOTIFY pieceIdChanged)
    Q_PROPERTY(bool placed READ placed NOTIFY changed)
    Q_PROPERTY(bool pet READ pet NOTIFY changed)
    // "Publish" is offered: not a pet, and the person's own (Shelf::mayChange: never a piece
    // another person made here).
    Q_PROPERTY(bool publishable READ publishable NOTIFY changed)
    Q_PROPERTY(QString placementLabel READ placementLabel NOTIFY changed)

public:
    // `shelf` null: the world store of the Studio's cards (MyPieceEnvironment), else Shelf::shared().
    explicit PieceActionsModel(QObject* parent = nullptr, Shelf* shelf = nullptr);

    QString pieceId() const { return m_pieceId; }
    void setPieceId(const QString& id);
    // Sets the piece from a package in hand (a piece not in the catalogue, a workbench's draft).
    void setPackage(const TarvelKit::ObjectPackage& package);
    const std::optional<TarvelKit::ObjectPackage>& package() const { return m_package; }

    bool placed() const;
    bool pet() const;
    bool publishable() const;
    QString placementLabel() const;

    // Not placed: one new instance. Placed: every instance off — one save for a piece, one save
    // per instance, in ledge order, for a pet.
    static void toggle(Shelf& shelf, const TarvelKit::ObjectPackage& package, bool placed, bool pet);
    // Sets the share request for a copy of `package`.
    static void publish(const TarvelKit::ObjectPackage& package);

    // The buttons' actions, with the facts as they are now.
    Q_INVOKABLE void toggle();
    Q_INVOKABLE void publish();

signals:
    void pieceIdChanged();
    void changed();

private:
    Shelf& shelf() const;

    QPointer<Shelf> m_shelf;
    QString m_pieceId;
    std::optional<TarvelKit::ObjectPackage> m_package;
};
