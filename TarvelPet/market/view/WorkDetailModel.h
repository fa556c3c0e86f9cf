#pragma once

// The state and actions of a market work's sheet: which row the title column ends with (not here,
// in My Tarvel, on the ledge), the licence and origin lines, the first series the work is in, the
// download, ledge, favourite, report, "Make Your Own" and link actions, and the comments with their
// composer. The sheet (WorkDetailSheet.qml) draws this; the inner sheets it opens are named by
// `activeSheet` ("series-<id>", "creator-profile", "add-to-series").
//
// Tasks started here run to their end when the sheet goes: they act on the shared stores and say
// their notes through the main window's note queue; what they write back into this model they
// write only while it stands.

#include "base/NoteQueue.h"
#include "market/MarketSheetEnvironment.h"
#include "market/WorkSeries.h"

#include "cloud/models/CloudComment.h"
#include "cloud/models/CloudWork.h"

#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

class WorkDetailModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(CloudWork work READ work WRITE setWork NOTIFY workChanged)
    Q_PROPERTY(NoteQueue* notes READ notes WRITE setNotes NOTIFY notesChanged)
    Q_PROPERTY(Availability availability READ availability NOTIFY availabilityChanged)
    // The folder of the work's package installed on this computer, "" when it holds none: the
    // sheet's art shows the piece itself where the work has no preview.
    Q_PROPERTY(QString installedFolder READ installedFolder NOTIFY availabilityChanged)
    Q_PROPERTY(bool canAdapt READ canAdapt NOTIFY workChanged)
    // "<title> — <summary>" of a licence this app knows; empty otherwise.
    Q_PROPERTY(QString licenceLine READ licenceLine NOTIFY workChanged)
    // "“<name>” by <author>" of an adapted work; empty otherwise.
    Q_PROPERTY(QString originLine READ originLine NOTIFY workChanged)
    // The work has a public link to copy (none in a build without a web address).
    Q_PROPERTY(bool hasLink READ hasLink NOTIFY workChanged)
    Q_PROPERTY(QVariant firstSeries READ firstSeriesForQml NOTIFY seriesChanged)
    Q_PROPERTY(bool installing READ installing NOTIFY busyChanged)
    Q_PROPERTY(bool adapting READ adapting NOTIFY busyChanged)
    Q_PROPERTY(bool reporting READ reporting WRITE setReporting NOTIFY reportingChanged)
    Q_PROPERTY(QString activeSheet READ activeSheet NOTIFY activeSheetChanged)
    Q_PROPERTY(QVariant activeSeries READ activeSeriesForQml NOTIFY activeSheetChanged)
    Q_PROPERTY(QString problem READ problem NOTIFY problemChanged)
    // Comments, as maps: id, author, date, text, mine, reply.
    Q_PROPERTY(QVariantList comments READ commentsForQml NOTIFY commentsChanged)
    Q_PROPERTY(QString commentsTitle READ commentsTitle NOTIFY commentsChanged)
    Q_PROPERTY(bool canTranslate READ canTranslate NOTIFY commentsChanged)
    Q_PROPERTY(bool showingComments READ showingComments WRITE setShowingComments NOTIFY showingCommentsChanged)
    Q_PROPERTY(QString draft READ draft WRITE setDraft NOTIFY draftChanged)
    // The author of the comment being answered; empty when none (also for a nameless author).
    Q_PROPERTY(bool replying READ replying NOTIFY draftChanged)
    Q_PROPERTY(QString replyName READ replyName NOTIFY draftChanged)
    Q_PROPERTY(bool sending READ sending NOTIFY draftChanged)
    Q_PROPERTY(bool canSend READ canSend NOTIFY draftChanged)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY signedInChanged)

public:
    enum class Availability { NotHere, InMyTarvel, OnLedge };
    Q_ENUM(Availability)

    explicit WorkDetailModel(QObject* parent = nullptr);
    WorkDetailModel(MarketSheetEnvironment services, QObject* parent = nullptr);

    const CloudWork& work() const { return m_work; }
    void setWork(const CloudWork& work);
    NoteQueue* notes() const { return m_notes; }
    void setNotes(NoteQueue* notes);

    // The installed package of the work, when this computer holds one.
    std::optional<TarvelKit::ObjectID> localPackage() const;
    Availability availability() const;
    QString installedFolder() const;
    static bool canAdapt(const CloudWork& work);
    bool canAdapt() const { return canAdapt(m_work); }
    QString licenceLine() const;
    QString originLine() const;
    std::vector<WorkSeries> seriesMemberships() const;
    bool installing() const { return m_installing; }
    bool adapting() const { return m_adapting; }
    bool reporting() const { return m_reporting; }
    void setReporting(bool reporting);
    const QString& activeSheet() const { return m_activeSheet; }
    const std::optional<WorkSeries>& activeSeries() const { return m_activeSeries; }
    QString problem() const;
    const std::vector<CloudComment>& comments() const { return m_comments; }
    QString commentsTitle() const;
    bool canTranslate() const;
    bool showingComments() const { return m_showingComments; }
    void setShowingComments(bool showing);
    const QString& draft() const { return m_draft; }
    void setDraft(const QString& draft);
    bool replying() const { return m_replyTo.has_value(); }
    QString replyName() const { return m_replyTo ? m_replyTo->author.name : QString(); }
    const std::optional<CloudComment>& replyTo() const { return m_replyTo; }
    bool sending() const { return m_sending; }
    bool canSend() const { return !m_sending && !m_draft.trimmed().isEmpty(); }
    bool signedIn() const;

    // The date of a comment as the user's locale writes a short month and day.
    static QString commentDate(const QDateTime& at, const QLocale& locale);

    // ---- actions ----
    Q_INVOKABLE void appeared();
    Q_INVOKABLE void download(bool place);
    Q_INVOKABLE void putOnLedge();
    Q_INVOKABLE void takeOffLedge();
    Q_INVOKABLE void toggleFavourite();
    Q_INVOKABLE void askToReport();
    // "spam", "offensive" or "rights".
    Q_INVOKABLE void report(const QString& reason);
    Q_INVOKABLE void adapt();
    Q_INVOKABLE void copyLink();
    bool hasLink() const;
    Q_INVOKABLE void openCreator();
    Q_INVOKABLE void openFirstSeries();
    Q_INVOKABLE void openAddToSeries();
    Q_INVOKABLE void closeInner();
    // A work picked in an inner sheet replaces the shown one.
    Q_INVOKABLE void showWork(const CloudWork& work);
    Q_INVOKABLE void loadComments();
    Q_INVOKABLE void toggleComments() { setShowingComments(!m_showingComments); }
    Q_INVOKABLE void answer(const QString& commentId);
    Q_INVOKABLE void cancelReply();
    Q_INVOKABLE void send();
    Q_INVOKABLE void deleteComment(const QString& commentId);
    Q_INVOKABLE void translateOthers();
    Q_INVOKABLE void promptToComment();

    // For the tasks.
    const MarketSheetEnvironment& services() const { return m_services; }
    void setInstalling(bool on);
    void setAdapting(bool on);
    void setComments(std::vector<CloudComment> comments);
    void setSending(bool on);
    void commentSent();

    QVariant firstSeriesForQml() const;
    QVariant activeSeriesForQml() const;
    QVariantList commentsForQml() const;

signals:
    void workChanged();
    void notesChanged();
    void availabilityChanged();
    void seriesChanged();
    void busyChanged();
    void reportingChanged();
    void activeSheetChanged();
    void problemChanged();
    void commentsChanged();
    void showingCommentsChanged();
    void draftChanged();
    void signedInChanged();
    // The sheet is to go (after "Make Your Own" opened the copy's workbench).
    void closeRequested();

private:
    void setActiveSheet(QString sheet, std::optional<WorkSeries> series = std::nullopt);

    MarketSheetEnvironment m_services;
    QPointer<NoteQueue> m_notes;
    CloudWork m_work;
    std::vector<CloudComment> m_comments;
    QString m_draft;
    std::optional<CloudComment> m_replyTo;
    bool m_installing = false;
    bool m_adapting = false;
    bool m_reporting = false;
    bool m_sending = false;
    bool m_showingComments = false;
    QString m_activeSheet;
    std::optional<WorkSeries> m_activeSeries;
};
