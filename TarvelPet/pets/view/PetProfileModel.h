#pragma once

// What the pet profile sheet shows and where it stands: the pet it was opened for, the parents
// opened in it one after another (the trail; the last one is shown), whether the paper flow
// replaces the profile and with which kind it starts, and the one paper row that is open. The
// papers and verification marks come from the sample store (papers/SocialSample.h).
//
// Opening a parent appends it to the trail, Back removes the last one; there is no depth limit.
// The open paper row is a paper id and stays as it is along the trail, so a row opens only where
// that paper is listed. The flow's starting kind is set each time the flow starts and is kept
// when it closes.
//
// Made by PetProfile.qml over the shared store, or by tests over their own store.

#include "papers/Submission.h"
#include "pets/PetFile.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

class SocialSample;

class PetProfileModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(PetFile file READ file WRITE setFile NOTIFY fileChanged)
    Q_PROPERTY(PetFile current READ current NOTIFY currentChanged)
    Q_PROPERTY(int depth READ depth NOTIFY currentChanged)
    // What the shown pet's body holds: its parents, its photos and papers, or the friends-only note.
    Q_PROPERTY(Body body READ body NOTIFY currentChanged)
    Q_PROPERTY(bool showsParents READ showsParents NOTIFY currentChanged)
    Q_PROPERTY(bool showsPapers READ showsPapers NOTIFY currentChanged)
    Q_PROPERTY(bool showsFriendsOnly READ showsFriendsOnly NOTIFY currentChanged)
    Q_PROPERTY(bool showsSummary READ showsSummary NOTIFY currentChanged)
    Q_PROPERTY(bool verified READ verified NOTIFY papersChanged)
    // The shown pet's papers (`submission` values) in the store's order.
    Q_PROPERTY(QVariantList papers READ paperList NOTIFY papersChanged)
    Q_PROPERTY(QString emptyPapersText READ emptyPapersText NOTIFY currentChanged)
    Q_PROPERTY(bool handingIn READ handingIn NOTIFY handingInChanged)
    // A PaperKind value, or -1 for none.
    Q_PROPERTY(int again READ againForQml NOTIFY handingInChanged)
    Q_PROPERTY(PetFile flowFile READ flowFile NOTIFY handingInChanged)
    Q_PROPERTY(QString reading READ reading NOTIFY readingChanged)

public:
    enum class Body { parents, photosAndPapers, friendsOnly };
    Q_ENUM(Body)

    explicit PetProfileModel(QObject* parent = nullptr);
    PetProfileModel(SocialSample& sample, QObject* parent = nullptr);

    const PetFile& file() const { return m_file; }
    // A new pet for the sheet: the trail, the flow and the open row start afresh.
    void setFile(const PetFile& file);
    // The last parent of the trail, else the pet the sheet was opened for.
    const PetFile& current() const;
    int depth() const { return int(m_trail.size()); }
    Body body() const;
    bool showsParents() const { return body() == Body::parents; }
    bool showsPapers() const { return body() == Body::photosAndPapers; }
    bool showsFriendsOnly() const { return body() == Body::friendsOnly; }
    // The summary block shows for a non-empty summary, and for a pet without parents (its
    // verified tag).
    bool showsSummary() const;
    bool verified() const;
    QList<Submission> papers() const;
    QString emptyPapersText() const;
    bool handingIn() const { return m_handingIn; }
    std::optional<PaperKind> again() const { return m_again; }
    // The pet a paper is handed in for: the shown pet when it is the user's own (only then are
    // the hand-in buttons shown), else the pet the sheet was opened for.
    PetFile flowFile() const;
    QString reading() const { return m_reading; }

    // Opens the shown pet's parent at `index` (of `current.parents`); another index does nothing.
    Q_INVOKABLE void openParent(int index);
    // One step up the trail; nothing on an empty trail.
    Q_INVOKABLE void back();
    // Opens the paper row `id`, or closes it when it is the open one.
    Q_INVOKABLE void toggle(const QString& id);
    // "Hand In a Paper": the flow with no kind. Nothing for a pet that is not the user's own.
    Q_INVOKABLE void handIn();
    // "Hand It In Again" on a paper of kind `kind` (a PaperKind value); likewise.
    Q_INVOKABLE void handInAgain(int kind);
    // The flow closed: the profile comes back with the same open row and starting kind.
    Q_INVOKABLE void closeFlow();

    // For the parent cards: a file's papers and verification mark.
    Q_INVOKABLE QVariantList papersOf(const PetFile& file) const;
    Q_INVOKABLE bool isVerified(const PetFile& file) const;
    // A kind's title and its icon in lists.
    Q_INVOKABLE static QString kindTitle(int kind);
    Q_INVOKABLE static QString kindIcon(int kind);
    // A paper's facts (`petFact` values) as its open row lists them.
    Q_INVOKABLE static QVariantList paperFacts(const Submission& paper);

    QVariantList paperList() const;
    int againForQml() const { return m_again ? int(*m_again) : -1; }

signals:
    void fileChanged();
    void currentChanged();
    void papersChanged();
    void handingInChanged();
    void readingChanged();

private:
    SocialSample* store() const;

    QPointer<SocialSample> m_sample;
    PetFile m_file;
    QList<PetFile> m_trail;
    bool m_handingIn = false;
    std::optional<PaperKind> m_again;
    QString m_reading;
};
