#pragma once

// The rehome sheet's values: the pet's own listing in the Adoption Hall (the listed face) or the
// form (price, note) that lists it. The price is typed as text in the user's locale and read
// with it; a price outside 100…50000, or text that is not a number, only disables listing (it
// stays as typed); the − / + pair steps by 100 within the range. A listing request's answer
// comes back into `problem`; on success the model tells the sentence that says where the pet is
// now (`listed`, which the sheet hands to its page's note) and the sheet closes. Button tasks run on after the sheet
// has gone and then write nothing; the refresh when shown is the hall's own. Main thread.

#include <ObjectPackage.h>

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <optional>

class CloudHall;
class Shelf;

class RehomeSheetModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The pet, by its package id ("me/…").
    Q_PROPERTY(QString petId READ petId WRITE setPetId NOTIFY petChanged)
    Q_PROPERTY(QString petName READ petName NOTIFY petChanged)
    // The price as typed.
    Q_PROPERTY(QString priceText READ priceText WRITE setPriceText NOTIFY formChanged)
    Q_PROPERTY(QString note READ note WRITE setNote NOTIFY formChanged)
    Q_PROPERTY(bool working READ working NOTIFY formChanged)
    Q_PROPERTY(QString problem READ problem NOTIFY formChanged)
    Q_PROPERTY(bool canList READ canList NOTIFY formChanged)
    Q_PROPERTY(bool canStepUp READ canStepUp NOTIFY formChanged)
    Q_PROPERTY(bool canStepDown READ canStepDown NOTIFY formChanged)
    Q_PROPERTY(QString payoutLine READ payoutLine NOTIFY formChanged)
    // The listed face: the price of the pet's listing, -1 while it is not listed.
    Q_PROPERTY(qint64 listedPrice READ listedPrice NOTIFY listingChanged)
    Q_PROPERTY(QString listedLine READ listedLine NOTIFY listingChanged)
    Q_PROPERTY(QString title READ title NOTIFY petChanged)

public:
    static constexpr qint64 startingPrice = 700;
    static constexpr qint64 step = 100;

    explicit RehomeSheetModel(QObject* parent = nullptr);
    RehomeSheetModel(CloudHall& hall, Shelf& shelf, QObject* parent = nullptr);

    QString petId() const { return m_petId; }
    void setPetId(const QString& id);
    QString petName() const;
    QString title() const;
    QString priceText() const { return m_priceText; }
    void setPriceText(const QString& text);
    QString note() const { return m_note; }
    void setNote(const QString& note);
    bool working() const { return m_working; }
    QString problem() const { return m_problem; }
    // The typed price read in the user's locale; none when it is not a whole number.
    std::optional<qint64> price() const;
    bool canList() const;
    bool canStepUp() const;
    bool canStepDown() const;
    QString payoutLine() const;
    qint64 listedPrice() const;
    QString listedLine() const;

    // Reloads the hall's listings (when the sheet is shown).
    Q_INVOKABLE void appeared();
    Q_INVOKABLE void stepUp();
    Q_INVOKABLE void stepDown();
    // "List in the Adoption Hall".
    Q_INVOKABLE void list();
    // "Take It Down".
    Q_INVOKABLE void takeDown();

signals:
    void petChanged();
    void formChanged();
    void listingChanged();
    // The pet went into the hall: `sentence` says so ("Mochi is in the Adoption Hall now, for 700
    // paw coins."), for the note of the page that opened the sheet. Comes just before `close`.
    void listed(const QString& sentence);
    // The sheet closes.
    void close();

private:
    std::optional<TarvelKit::ObjectPackage> package() const;
    void setPrice(qint64 price);

    CloudHall* m_hall;
    Shelf* m_shelf;
    QString m_petId;
    QString m_priceText;
    QString m_note;
    bool m_working = false;
    QString m_problem;
};
