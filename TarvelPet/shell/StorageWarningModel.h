#pragma once

// What stands behind the storage warning at the top of the main window's page area
// (StorageWarning.qml): the world store's storage error as a title, a message and the ways out —
// try again, show the file in the file manager, start a new Tarvel (while the world is read-only)
// or dismiss (otherwise). It holds no state of its own: every property is read from the Shelf and
// changes with it. Used by QML; tests hand in their own Shelf and reveal action. Main thread.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <functional>

class Shelf;

class StorageWarningModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The store reports an error: the strip shows.
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    // The store's error sentence.
    Q_PROPERTY(QString message READ message NOTIFY changed)
    // The world document could not be read: "Start New Tarvel…" instead of "Dismiss".
    Q_PROPERTY(bool readOnly READ readOnly NOTIFY changed)
    // "Try Again" is offered: the error concerns the world document.
    Q_PROPERTY(bool canRetry READ canRetry NOTIFY changed)
    // The file or folder "Show in Folder" selects.
    Q_PROPERTY(QString revealTarget READ revealTarget NOTIFY changed)

public:
    using Reveal = std::function<void(const QString& path)>;

    // The app's Shelf, revealed through the file manager (revealFile).
    explicit StorageWarningModel(QObject* parent = nullptr);
    StorageWarningModel(Shelf& shelf, Reveal reveal, QObject* parent = nullptr);

    bool shown() const;
    QString title() const;
    QString message() const;
    bool readOnly() const;
    bool canRetry() const;
    QString revealTarget() const;

    // Reads the world again (read-only) or saves it again (otherwise).
    Q_INVOKABLE void retry();
    // Selects revealTarget in the file manager.
    Q_INVOKABLE void reveal();
    // Clears the error unless the world is read-only; nothing is written.
    Q_INVOKABLE void dismiss();
    // Keeps the unreadable world beside a new, empty one (after the user confirmed).
    Q_INVOKABLE void startNew();

signals:
    void changed();

private:
    QPointer<Shelf> m_shelf;
    Reveal m_reveal;
};
