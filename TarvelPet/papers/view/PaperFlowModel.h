#pragma once

// What the four-step hand-in flow (PaperFlow.qml) shows and does: Kind, Picture, Details, Hand In.
// The owner picks the kind of paper, gives a picture of its front (and of its other side if
// something is written there), copies who issued it, its number, an optional microchip number and
// the date off it, checks a summary and hands it in. Handing in puts one new paper, in review, at
// the front of the sample store's `submissions`; nothing is sent or written, and the pictures stay
// the owner's own files (their paths are kept, nothing is copied).
//
// The flow never closes itself: it emits `closeRequested` on Back from the first step and right
// after handing in, and whoever shows it (a pet's profile) removes it. Going back clears nothing.
//
// Made by PaperFlow.qml over the shared store, or by tests over their own store and clock.
// Main thread.

#include "papers/Submission.h"
#include "pets/PetFile.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

class SocialSample;

class PaperFlowModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The pet whose paper this is (a `petFile`).
    Q_PROPERTY(PetFile file READ file WRITE setFile NOTIFY fileChanged)
    // The kind to preselect once, when the flow starts (a sent-back paper handed in again); -1:
    // none. Setting it after a kind was chosen changes nothing.
    Q_PROPERTY(int starting READ startingForQml WRITE setStartingFromQml NOTIFY startingChanged)
    Q_PROPERTY(int step READ step NOTIFY stepChanged)
    Q_PROPERTY(QStringList stepTitles READ stepTitles CONSTANT)
    // The chosen kind as its PaperKind value, or -1.
    Q_PROPERTY(int kind READ kindForQml NOTIFY entryChanged)
    Q_PROPERTY(QString front READ front WRITE setFront NOTIFY entryChanged)
    Q_PROPERTY(QString back READ back WRITE setBack NOTIFY entryChanged)
    Q_PROPERTY(QString club READ club WRITE setClub NOTIFY entryChanged)
    Q_PROPERTY(QString issuer READ issuer WRITE setIssuer NOTIFY entryChanged)
    Q_PROPERTY(QString number READ number WRITE setNumber NOTIFY entryChanged)
    Q_PROPERTY(QString chip READ chip WRITE setChip NOTIFY entryChanged)
    Q_PROPERTY(QDateTime issued READ issued WRITE setIssued NOTIFY entryChanged)
    // The latest moment the date picker offers (its day is the last one): now.
    Q_PROPERTY(QDateTime latest READ latest NOTIFY entryChanged)

    // Texts of the current step.
    Q_PROPERTY(QString title READ title NOTIFY fileChanged)
    Q_PROPERTY(QString lead READ lead NOTIFY stepChanged)
    Q_PROPERTY(QString footnote READ footnote NOTIFY changed)
    Q_PROPERTY(QString actionText READ actionText NOTIFY stepChanged)
    Q_PROPERTY(bool canContinue READ canContinue NOTIFY changed)

    // The Details form.
    Q_PROPERTY(bool showsPicker READ showsPicker NOTIFY entryChanged)
    Q_PROPERTY(QStringList clubOptions READ clubOptions NOTIFY entryChanged)
    Q_PROPERTY(int clubIndex READ clubIndex NOTIFY entryChanged)
    Q_PROPERTY(bool showsIssuerField READ showsIssuerField NOTIFY entryChanged)
    Q_PROPERTY(QString issuerLabel READ issuerLabel NOTIFY entryChanged)
    Q_PROPERTY(QString issuerPrompt READ issuerPrompt NOTIFY entryChanged)
    Q_PROPERTY(QString numberLabel READ numberLabel NOTIFY entryChanged)
    Q_PROPERTY(bool showsChip READ showsChip NOTIFY entryChanged)
    // The comparison card's facts and the summary's fact rows (lists of `petFact`).
    Q_PROPERTY(QVariantList comparedFacts READ comparedFactsForQml NOTIFY fileChanged)
    Q_PROPERTY(QVariantList summaryFacts READ summaryFactsForQml NOTIFY changed)
    Q_PROPERTY(QString kindTitle READ kindTitle NOTIFY entryChanged)
    // Dropped or chosen pictures still being checked.
    Q_PROPERTY(int checking READ checking NOTIFY checkingChanged)

public:
    enum Step { kindStep = 0, pictureStep = 1, detailsStep = 2, handInStep = 3 };
    using Clock = std::function<QDateTime()>;

    // Over the shared sample store and the system clock.
    explicit PaperFlowModel(QObject* parent = nullptr);
    PaperFlowModel(SocialSample& sample, Clock clock, QObject* parent = nullptr);

    const PetFile& file() const { return m_file; }
    void setFile(const PetFile& file);
    std::optional<PaperKind> starting() const { return m_starting; }
    void setStarting(std::optional<PaperKind> kind);

    int step() const { return m_step; }
    static QStringList stepTitles();
    std::optional<PaperKind> kind() const { return m_kind; }
    QString front() const { return m_front; }
    void setFront(const QString& path);
    QString back() const { return m_back; }
    void setBack(const QString& path);
    QString club() const { return m_club; }
    void setClub(const QString& club);
    QString issuer() const { return m_issuer; }
    void setIssuer(const QString& issuer);
    QString number() const { return m_number; }
    void setNumber(const QString& number);
    QString chip() const { return m_chip; }
    void setChip(const QString& chip);
    QDateTime issued() const { return m_issued; }
    void setIssued(const QDateTime& issued);
    QDateTime latest() const;

    QString title() const;
    QString lead() const;
    QString footnote() const;
    QString actionText() const;
    // Whether the step's button may be pressed (always on the last step).
    bool canContinue() const;
    // Whether the Details step has who issued it and its number.
    bool detailsComplete() const;

    bool showsPicker() const;
    // The registries' names, then "Another club".
    QStringList clubOptions() const;
    // The picker's row for `club`: the registry's, or the last ("Another club") for the empty text.
    int clubIndex() const;
    bool showsIssuerField() const;
    QString issuerLabel() const;
    QString issuerPrompt() const;
    QString numberLabel() const;
    bool showsChip() const;
    QString kindTitle() const;

    // Who issued the paper: the picked registry, else the typed issuer cut of spaces and tabs.
    QString issuerText() const;
    // "Name" with the pet's name, then the pet's "Breed", "Sex" and "Born" facts in their order.
    QList<PetFile::Fact> comparedFacts() const;
    // The paper as it would be handed in now (a fresh id each time).
    Submission newSubmission() const;

    // A tile's action: a new kind empties the issuer and the number and picks its first registry;
    // the same kind keeps everything.
    Q_INVOKABLE void selectKind(int kind);
    void selectKind(PaperKind kind);
    // A row of the Issued by picker: a registry's name, or the empty text for "Another club".
    Q_INVOKABLE void pickClub(int index);
    // Back: one step back, or close from the first step.
    Q_INVOKABLE void goBack();
    // The step's button: the next step when allowed, handing in on the last.
    Q_INVOKABLE void proceed();
    // Puts the new paper at the front of the store's papers, then closes. Only for the user's own
    // pet (`file.mine`): for any other nothing is put in.
    Q_INVOKABLE void handIn();

    // Of dropped or chosen URLs, the first, when it is a local regular file whose picture is
    // within Raster's limits and decodes at pictureCheckSide pixels (JPEGs at a reduced scale);
    // its path.
    // Empty otherwise (the slot keeps what it had). Reads the file: any thread but the main one.
    static QString droppedPicture(const QList<QUrl>& urls);
    static constexpr int pictureCheckSide = 256;
    // Checks dropped or chosen URLs as droppedPicture does, on a worker thread, and answers with
    // `pictureTaken(ticket, path)` on the main thread when the first is a picture (nothing when
    // it is not). Returns the ticket.
    Q_INVOKABLE int takePicture(const QList<QUrl>& urls);
    int checking() const { return m_checking; }
    // Whether the file at `path` is a regular file whose header gives a picture size within
    // Raster's limits; reads a few bytes and decodes nothing, so views may ask on every change.
    Q_INVOKABLE static bool decodes(const QString& path);
    // The height of the steps' panels for the content width `width`: round((W − 16) × 270 / 698),
    // never below 0.
    Q_INVOKABLE static int panelHeight(double width);
    // A kind's title, blurb, source and icon, for the tiles.
    Q_INVOKABLE static QString titleOf(int kind);
    Q_INVOKABLE static QString blurbOf(int kind);
    Q_INVOKABLE static QString sourceOf(int kind);
    Q_INVOKABLE static QString iconOf(int kind);

    int startingForQml() const { return m_starting ? int(*m_starting) : -1; }
    void setStartingFromQml(int kind);
    int kindForQml() const { return m_kind ? int(*m_kind) : -1; }
    QVariantList comparedFactsForQml() const;
    QVariantList summaryFactsForQml() const;

signals:
    void fileChanged();
    void startingChanged();
    void stepChanged();
    void entryChanged();
    // Anything the step's texts or button depend on.
    void changed();
    // Back from the first step, or a paper handed in: whoever shows the flow removes it.
    void closeRequested();
    // A picture checked by takePicture: the slot that asked under `ticket` takes `path`.
    void pictureTaken(int ticket, const QString& path);
    void checkingChanged();

private:
    void setStep(int step);
    void touched();

    QPointer<SocialSample> m_sample;
    Clock m_clock;
    PetFile m_file;
    std::optional<PaperKind> m_starting;
    int m_step = kindStep;
    std::optional<PaperKind> m_kind;
    QString m_front;
    QString m_back;
    QString m_club;
    QString m_issuer;
    QString m_number;
    QString m_chip;
    QDateTime m_issued;
    int m_checking = 0;
    int m_tickets = 0;
};
