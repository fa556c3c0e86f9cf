#pragma once

// What stands behind the Studio's card for one of the user's own pieces (MyPieceCard.qml): the
// piece's name, subtitle and placement as the Shelf has them now, and the card's actions —
// putting the piece on the ledge or taking every instance of it off, publishing it, and moving it
// to the Trash. Publishing and stopping the piece's generation work belong to later subsystems and
// come through MyPieceEnvironment; while the publish hook is unset, "Publish" stays in place, disabled.
// Main thread.

#include "ObjectID.h"
#include "WorldDocument.h"

#include <QObject>
#include <QPointer>
#include <QUuid>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>
#include <vector>

class Shelf;

struct MyPieceEnvironment {
    // The world store; null: the app's (Shelf::shared()).
    Shelf* shelf = nullptr;
    // Stops any generation or training work for a pet (harmless for a piece without any).
    std::function<void(const TarvelKit::ObjectID&)> cancelGeneration;
    // Opens the share sheet for a piece.
    std::function<void(const TarvelKit::ObjectID&)> publish;

    // The app's environment; each hook is filled by the subsystem that does the work, tests set
    // their own Shelf and hooks.
    static MyPieceEnvironment& app();
};

class MyPieceModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The piece's id ("author/name"); empty or unknown: an empty card.
    Q_PROPERTY(QString pieceId READ pieceId WRITE setPieceId NOTIFY pieceIdChanged)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(bool placed READ placed NOTIFY changed)
    // The package folder, for the thumbnail; empty when the piece is not known.
    Q_PROPERTY(QString folder READ folder NOTIFY changed)
    // The manifest's version: a new version makes a new thumbnail.
    Q_PROPERTY(QString version READ version NOTIFY changed)
    // A pet is never published from here, nor a piece that is not the person's (Shelf::mayChange:
    // made here by another person).
    Q_PROPERTY(bool showsPublish READ showsPublish NOTIFY changed)
    Q_PROPERTY(bool canPublish READ canPublish NOTIFY changed)
    // Only installed pieces can be deleted (starter pieces cannot), and never another account's pet
    // or a piece another person made here.
    Q_PROPERTY(bool canDelete READ canDelete NOTIFY changed)

public:
    explicit MyPieceModel(QObject* parent = nullptr);

    QString pieceId() const { return m_pieceId; }
    void setPieceId(const QString& id);
    Shelf* shelf() const;
    // The languages names are resolved for; empty: the user's preferred ones at each use.
    void setLanguages(const QStringList& languages);

    QString name() const;
    QString subtitle() const;
    bool placed() const;
    QString folder() const;
    QString version() const;
    bool showsPublish() const;
    bool canPublish() const;
    bool canDelete() const;

    // Placed: every instance of the piece goes; else one new instance is put on the ledge. Answers
    // the sentence that says what happened ("" when nothing changed); undoPlacement takes it back.
    Q_INVOKABLE QString togglePlacement();
    // Undoes the last togglePlacement: the instances taken off come back where they stood, or the
    // instance put out goes again. Nothing when there is nothing to undo.
    Q_INVOKABLE void undoPlacement();
    Q_INVOKABLE void publish();
    // Asks the Shelf to uninstall the piece; only when it accepts is the piece's generation work
    // stopped (a read-only world keeps both). Answers whether the Shelf accepted.
    Q_INVOKABLE bool moveToTrash();

signals:
    void pieceIdChanged();
    void changed();

private:
    TarvelKit::ObjectID id() const { return TarvelKit::ObjectID(m_pieceId); }
    void connectShelf();
    const MyPieceEnvironment& hooks() const { return MyPieceEnvironment::app(); }

    QString m_pieceId;
    QPointer<Shelf> m_connected;
    QList<QMetaObject::Connection> m_connections;
    QStringList m_languages;
    // What the last togglePlacement did: the instances it took off, or the one it put out.
    std::vector<TarvelKit::Instance> m_takenOff;
    std::optional<QUuid> m_putOut;
};
