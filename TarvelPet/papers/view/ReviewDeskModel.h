#pragma once

// What the Verification Desk page (ReviewDesk.qml) shows and does: the papers of the sample
// store split into "Waiting" (in review, the longest waiting first) and "Decided" (verified or
// sent back, the newest first), the paper shown in the detail, and recording a decision.
// Nothing is kept: lists and the current paper are worked out from the store each time.
//
// Only an administrator may use the desk. The flag comes from the signed-in user's "me" record
// (`me`, bound by the page to CloudAccount.me) and nowhere else: while there is no record, or its
// `admin` is absent or false, the desk lists nothing, shows no paper and records nothing, whoever
// got the page shown. It follows the record live, so signing out empties it at once.
//
// Made by the page (the shared store) or by tests (their own). Main thread.

#include "cloud/models/CloudMe.h"
#include "papers/view/ReviewDetailModel.h"
#include "papers/Submission.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

class SocialSample;

class ReviewDeskModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The signed-in user's record (a CloudMe) or undefined; set by the page's binding.
    Q_PROPERTY(QVariant me READ meForQml WRITE setMeFromQml NOTIFY meChanged)
    // Whether the record says this user is an administrator.
    Q_PROPERTY(bool allowed READ allowed NOTIFY meChanged)
    // The tab shown.
    Q_PROPERTY(Showing showing READ showing WRITE setShowing NOTIFY showingChanged)
    // The papers of the shown tab (list of `submission`), in queue order.
    Q_PROPERTY(QVariantList papers READ papersForQml NOTIFY changed)
    // The paper in the detail (`submission`), or undefined.
    Q_PROPERTY(QVariant current READ currentForQml NOTIFY changed)
    // Its id; empty when there is none.
    Q_PROPERTY(QString currentId READ currentId NOTIFY changed)

public:
    enum class Showing { waiting, decided };
    Q_ENUM(Showing)

    // Over the shared sample store.
    explicit ReviewDeskModel(QObject* parent = nullptr);
    explicit ReviewDeskModel(SocialSample& sample, QObject* parent = nullptr);

    const std::optional<CloudMe>& me() const { return m_me; }
    void setMe(const std::optional<CloudMe>& me);
    bool allowed() const;

    Showing showing() const { return m_showing; }
    void setShowing(Showing showing);

    // The papers listed under `tab`; none while not allowed.
    QList<Submission> papers(Showing tab) const;
    // "Waiting 3": the tab's word, a space and its count.
    Q_INVOKABLE QString tabLabel(Showing tab) const;
    // The picked paper when the shown tab lists it, else the tab's first paper.
    std::optional<Submission> current() const;
    QString currentId() const;
    QString picked() const { return m_picked; }
    // Whether another animal already has this paper's number.
    Q_INVOKABLE bool clashes(const QString& id) const;

    Q_INVOKABLE void pick(const QString& id);
    // Back to "Waiting" with nothing picked: the page calls it when it is left, so that coming
    // back starts afresh.
    Q_INVOKABLE void reset();
    // Gives the paper the status through the store and forgets the pick; nothing while not allowed.
    Q_INVOKABLE void record(const QString& id, const SubmissionStatus& status);

    // A fresh detail for the paper `id` over the same store, its decisions recorded here (so
    // through the same check); owned by the caller (QML: the JavaScript engine). None for a
    // paper the desk does not show.
    Q_INVOKABLE ReviewDetailModel* detailFor(const QString& id);

    // A paper kind's title ("Pedigree certificate"), for the views.
    Q_INVOKABLE static QString kindTitle(PaperKind kind);

    QVariant meForQml() const;
    void setMeFromQml(const QVariant& me);
    QVariantList papersForQml() const;
    QVariant currentForQml() const;

signals:
    void meChanged();
    void showingChanged();
    void changed();

private:
    QPointer<SocialSample> m_sample;
    std::optional<CloudMe> m_me;
    Showing m_showing = Showing::waiting;
    QString m_picked;
};
