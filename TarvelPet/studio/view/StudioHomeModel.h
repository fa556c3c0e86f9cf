#pragma once

// What the Studio's landing page decides, for the page to lay out: which sections show (decided on
// the stores' unfiltered lists, never on the search), the rows of the learning jobs and of the tool
// drafts, the user's pieces after the search and the height their grid gets, and the page's
// actions on the Studio, the pet forge and the tool drafts. It reads the stores of
// StudioPageEnvironment and keeps nothing of its own but the search text. A drop is taken in on the
// next turn of the event loop, never while the drag is being delivered. Each kind of change has its
// own signal, so a job stepping forward never touches the pieces' cards. Main thread.

#include "studio/StudioHomeRows.h"
#include "base/Note.h"

#include <QJSValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>

class PetForge;
class Shelf;
class Studio;
class StudioToolDrafts;

class StudioHomeModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The header's search text, as typed.
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged)
    // The unfinished pet creation card shows: the creation has photos.
    Q_PROPERTY(bool showsCreation READ showsCreation NOTIFY creationChanged)
    // The header's search field shows: the user has pieces of their own (as listed by myPieces).
    Q_PROPERTY(bool showsSearch READ showsSearch NOTIFY installedChanged)
    // The signed-in person's learning jobs, one StudioJobRow each, in the forge's order.
    Q_PROPERTY(QVariantList jobs READ jobs NOTIFY jobsChanged)
    // The unfinished tool drafts the search lets through and the discarded ones (StudioDraftRow).
    Q_PROPERTY(bool showsDrafts READ showsDrafts NOTIFY draftsChanged)
    Q_PROPERTY(QVariantList drafts READ draftRows NOTIFY draftsChanged)
    Q_PROPERTY(bool showsDiscarded READ showsDiscarded NOTIFY draftsChanged)
    Q_PROPERTY(QVariantList discarded READ discardedRows NOTIFY draftsChanged)
    // The ids of the pieces listed under "Your pieces", in the Shelf's order.
    Q_PROPERTY(QStringList pieces READ pieces NOTIFY piecesChanged)

public:
    explicit StudioHomeModel(QObject* parent = nullptr);

    const QString& search() const { return m_search; }
    void setSearch(const QString& search);
    bool showsCreation() const;
    bool showsSearch() const;
    QVariantList jobs() const;
    bool showsDrafts() const;
    bool showsDiscarded() const;
    QVariantList draftRows() const;
    QVariantList discardedRows() const;
    const QStringList& pieces() const { return m_pieces; }

    // The unfinished drafts the search lets through: all for an empty search, else those whose
    // name or words contain it (untrimmed, case-insensitive).
    std::vector<ToolDraft> visibleDrafts() const;
    // The user's installed pieces that match the search, less those an unfinished draft is still
    // making and the pieces (not pets) that are not the person's (Shelf::mayChange: made here by
    // another person).
    QStringList myPieces() const;
    // The height the pieces grid gets at this width, for the pieces listed now or for `pieces`.
    double gridHeight(double width) const;
    Q_INVOKABLE static double gridHeightFor(double width, qsizetype pieces);
    // Whether a piece of the user's library is listed as the person's: a pet, or a piece they may
    // change.
    bool listedAsTheirs(const TarvelKit::ObjectPackage& package) const;

    // Door 1 and the card's Continue: the make-a-pet flow where it stands.
    // The page came on screen: the tool service is asked to start (for the drafts), once per showing.
    Q_INVOKABLE void appeared();
    Q_INVOKABLE void openPetFlow();
    // Door 2: the tool workbench with no tool and no placed instance.
    Q_INVOKABLE void openTools();
    // A job's row, a piece's edit: the workbench of that piece.
    Q_INVOKABLE void openWorkbench(const QString& id);
    // A draft's row: the tool workbench on that draft.
    Q_INVOKABLE void openDraft(const QString& id);
    // Door 3: the file picker; the chosen file's URL, empty on cancel.
    Q_INVOKABLE QUrl chooseUpload();
    // The pet discard dialog's Discard; when the creation cannot be cleared, the Studio's reason
    // is said as a problem note.
    Q_INVOKABLE void discardCreation(const QJSValue& say);
    // Says the Studio's start note (once in the run), as a problem note.
    Q_INVOKABLE void sayStartNote(const QJSValue& say);
    // The drop on door 1: false for no item; else the first item is taken in on the next turn of
    // the event loop (a note when it is not a file) and true is answered at once.
    Q_INVOKABLE bool acceptDrop(const QList<QUrl>& urls, const QJSValue& say);
    // A stopped job's Continue or Try Again, and the Stop of any job.
    Q_INVOKABLE void recoverJob(const QString& id);
    Q_INVOKABLE void stopJob(const QString& id);
    // Discard (`deleted`) or Restore of a tool draft; a refusal is said as a problem note.
    Q_INVOKABLE void setDraftDeleted(const QString& id, bool deleted, const QJSValue& say);

    static QString unreadableDropSentence();

signals:
    void searchChanged();
    void creationChanged();
    void installedChanged();
    void jobsChanged();
    void draftsChanged();
    void piecesChanged();

private:
    std::function<void(const Note&)> sayer(const QJSValue& say);
    void refreshPieces();
    const std::vector<ToolDraft>& unfinished() const;
    // Why a stopped job is not asked again from its row: the rule the pet's page asks.
    std::optional<QString> restartRefusal(const PetForge::Job& job) const;

    Studio& m_studio;
    Shelf& m_shelf;
    PetForge& m_forge;
    QPointer<StudioToolDrafts> m_tools;
    QString m_search;
    QStringList m_pieces;
};
