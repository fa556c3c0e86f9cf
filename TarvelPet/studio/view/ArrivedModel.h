#pragma once

// What the arrived screen decides for its QML once the new pet is on the ledge: whether the pet is
// still there (removed meanwhile, the screen keeps only its bar and back), the greeting title, the
// handling tip ("arrivalTipSeen"), the redraw ("Doesn't Look Like Them? Draw Again": off while it
// runs and for a demo pet outside demo mode or a real one inside it), its progress and failure, the
// next button ("Next: Teach It Moves" when moves are possible, else "Done") and the preview's
// identity (the still's path and whether a redraw runs). Main thread.

#include <ObjectID.h>

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>

class PetForge;
class PetIDCardItem;
class Shelf;
class Studio;

// The forge the arrived screen reads. Unset, the app's shared one; tests set their own.
struct ArrivedEnvironment {
    PetForge* forge = nullptr;
    PetForge& forgeOrShared() const;
    static ArrivedEnvironment& app();
};

class ArrivedModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The new pet's id, as the route holds it.
    Q_PROPERTY(QString pieceId READ pieceId WRITE setPieceId NOTIFY changed)
    // The pet is installed (else the screen is empty below its bar).
    Q_PROPERTY(bool exists READ exists NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool showsTip READ showsTip NOTIFY changed)
    Q_PROPERTY(bool redrawing READ redrawing NOTIFY changed)
    Q_PROPERTY(bool redrawEnabled READ redrawEnabled NOTIFY changed)
    Q_PROPERTY(QString problem READ problem NOTIFY changed)
    Q_PROPERTY(QString nextTitle READ nextTitle NOTIFY changed)
    Q_PROPERTY(bool nextEnabled READ nextEnabled NOTIFY changed)
    // Changes when a redraw starts or ends and when the still changes: the preview is made again.
    Q_PROPERTY(QString previewKey READ previewKey NOTIFY changed)
    // The installed package's folder ("" when gone).
    Q_PROPERTY(QString folder READ folder NOTIFY changed)
    // The pet arrived while its name was being typed: the name field comes along with what was
    // typed, and what is typed on names the pet once the typing is done (nameCarried).
    Q_PROPERTY(bool carriesName READ carriesName NOTIFY changed)
    Q_PROPERTY(QString carriedName READ carriedName WRITE setCarriedName NOTIFY changed)
    Q_PROPERTY(QString namePrompt READ namePrompt NOTIFY changed)

public:
    static constexpr const char* tipSeenKey = "arrivalTipSeen";

    explicit ArrivedModel(QObject* parent = nullptr);
    ArrivedModel(Studio& studio, Shelf& shelf, PetForge& forge, QObject* parent = nullptr);

    QString pieceId() const { return m_id.rawValue; }
    void setPieceId(const QString& id);

    bool exists() const;
    QString title() const;
    bool showsTip() const;
    bool redrawing() const;
    bool redrawEnabled() const;
    QString problem() const { return m_problem.value_or(QString()); }
    bool movesPossible() const;
    QString nextTitle() const;
    bool nextEnabled() const { return !redrawing(); }
    QString previewKey() const;
    QString folder() const;
    bool carriesName() const;
    QString carriedName() const;
    void setCarriedName(const QString& typed);
    QString namePrompt() const;

    // Puts the pet's identity card (its card, joined date, the standard theme) on the item.
    Q_INVOKABLE void fillCard(PetIDCardItem* item) const;

    // The name field was left or Return pressed in it: the pet takes the typed name (once).
    Q_INVOKABLE void nameCarried();
    Q_INVOKABLE void back();
    Q_INVOKABLE void closeTip();
    Q_INVOKABLE void drawAgain();
    Q_INVOKABLE void next();

signals:
    void changed();

private:
    Studio& m_studio;
    Shelf& m_shelf;
    PetForge& m_forge;
    TarvelKit::ObjectID m_id;
    std::optional<QString> m_problem;
};
