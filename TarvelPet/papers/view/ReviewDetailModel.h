#pragma once

// What the review detail (ReviewDetail.qml) of one paper works out and does: its checklist
// (the look-up item only when the paper has a look-up), the ticks, when "Verify" may be used
// (every item ticked and no other animal holding the number), the clash it is held against, the
// widths of its content, sending it back with one of the fixed reasons, copying a value and
// opening a look-up page. The desk makes one per paper shown, so ticks always start empty.
//
// The decision itself is not taken here: `decided` carries it to the desk, which records it
// only for an administrator. The reasons menu and the browser go through replaceable hooks
// (tests give their own). Main thread.

#include "papers/Submission.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

class SocialSample;

class ReviewDetailModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The paper under review (a `submission`); set once by the desk.
    Q_PROPERTY(QVariant paper READ paperForQml WRITE setPaperFromQml NOTIFY paperChanged)
    // The checklist texts, two or three.
    Q_PROPERTY(QStringList checklist READ checklist NOTIFY paperChanged)
    // The fixed reasons for sending a paper back, in menu order.
    Q_PROPERTY(QStringList reasons READ reasons CONSTANT)
    // How many checklist items are ticked.
    Q_PROPERTY(int tickedCount READ tickedCount NOTIFY tickedChanged)
    // "1 of 3 checked", or why the paper cannot be verified while its number is taken.
    Q_PROPERTY(QString progress READ progress NOTIFY tickedChanged)
    // Every item ticked and no clash.
    Q_PROPERTY(bool canVerify READ canVerify NOTIFY tickedChanged)
    // The other animal's paper with the same number (a `submission`), or undefined.
    Q_PROPERTY(QVariant clash READ clashForQml NOTIFY paperChanged)
    // The clash notice's detail: name · whose · kind · status; empty without a clash.
    Q_PROPERTY(QString clashDetail READ clashDetail NOTIFY paperChanged)
    // What its person copied off the paper (petFact values), in order.
    Q_PROPERTY(QVariantList facts READ factsForQml NOTIFY paperChanged)
    // The look-up links: objects with "title" and "url".
    Q_PROPERTY(QVariantList lookups READ lookupsForQml NOTIFY paperChanged)

public:
    // Shows the reasons as a menu; answers the picked index or none when dismissed.
    using Chooser = std::function<std::optional<int>(const QStringList& reasons)>;
    // Opens an address in the user's browser.
    using Opener = std::function<void(const QUrl& url)>;

    // Over the shared sample store, with the pop-up menu and the desktop's browser.
    explicit ReviewDetailModel(QObject* parent = nullptr);
    explicit ReviewDetailModel(SocialSample& sample, QObject* parent = nullptr);

    void setChooser(Chooser chooser) { m_chooser = std::move(chooser); }
    void setOpener(Opener opener) { m_opener = std::move(opener); }

    const std::optional<Submission>& paper() const { return m_paper; }
    void setPaper(const Submission& paper);

    QStringList checklist() const;
    static QStringList reasons();
    bool isTicked(int position) const { return m_ticked.contains(position); }
    Q_INVOKABLE bool ticked(int position) const { return isTicked(position); }
    int tickedCount() const { return int(m_ticked.size()); }
    QString progress() const;
    bool canVerify() const;
    std::optional<Submission> clash() const;
    QString clashDetail() const;

    // The content's width in a detail `width` wide: 48 less, at most 720, never below 0.
    Q_INVOKABLE static double contentWidth(double width);
    // Whether the comparison cards stand side by side at content width `width`.
    Q_INVOKABLE static bool sideBySide(double width) { return width > 480; }
    // Whether a fact value of the paper gets a copy button: it is the number or the chip.
    Q_INVOKABLE bool copyable(const QString& value) const;

    Q_INVOKABLE void toggle(int position);
    // "Verify": the verified decision, only when it may be used.
    Q_INVOKABLE void verify();
    // "Send Back…": offers the reasons; a pick sends the paper back with it, a dismissal nothing.
    Q_INVOKABLE void sendBack();
    // "Review It Again".
    Q_INVOKABLE void reviewAgain();
    // Empties the clipboard, then puts `text` on it as plain text.
    Q_INVOKABLE void copy(const QString& text);
    Q_INVOKABLE void open(const QUrl& url);

    // A paper kind's title ("Pedigree certificate"), for the views.
    Q_INVOKABLE static QString kindTitle(PaperKind kind);

    QVariant paperForQml() const;
    void setPaperFromQml(const QVariant& paper);
    QVariant clashForQml() const;
    QVariantList lookupsForQml() const;
    QVariantList factsForQml() const;

signals:
    void paperChanged();
    void tickedChanged();
    // The reviewer's decision on the paper, for the desk to record.
    void decided(const QString& id, const SubmissionStatus& status);

private:
    QPointer<SocialSample> m_sample;
    std::optional<Submission> m_paper;
    QSet<int> m_ticked;
    Chooser m_chooser;
    Opener m_opener;
};
