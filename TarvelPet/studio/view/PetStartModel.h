#pragma once

// What the make-a-pet start screen decides for its QML: the column and photo-row sizes, the photo
// hint, whether the recognition panel shows, the note (demo or the account's making note), the
// go-on button's title and whether it is enabled; and the screen's calls on the Studio. When the
// stored "demoMode" changes while the screen is shown, the photos are recognised again by the
// generator of the new mode, unless the kept creation is being made.
//
// Beside it: `PhotoSlotModel` (one photo place: its texts, its photo, choose, remove, a drop),
// `WhatItIsModel` (the recognition panel: warning, species row, chooser, breed and looks) and
// `SpeciesGridModel` (the species chooser's groups and chips). They read the Studio of
// StudioPageEnvironment (or the one given) and keep nothing but their own view state. Main thread.

#include "studio/StudioRoute.h"

#include <AnimalSpecies.h>

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <vector>

class Studio;

namespace flowpage {
// The column the flow page hands its content for a middle area `width` wide: at most 720, 48 less
// than the area, never below 0.
double columnWidth(double width);
// The side of a square beside the rest of a row `width` wide with a 16-point gap (270 of every
// 698 points, rounded half away from zero): the photo row's height, the on-the-way photo card and
// the arrived screen's preview.
double sideWidth(double width);
} // namespace flowpage

// The flow's sizes for QML.
class FlowMetrics : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE double columnWidth(double width) const { return flowpage::columnWidth(width); }
    Q_INVOKABLE double sideWidth(double width) const { return flowpage::sideWidth(width); }
};

class PetStartModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString hint READ hint NOTIFY changed)
    Q_PROPERTY(QString photoProblem READ photoProblem NOTIFY changed)
    Q_PROPERTY(bool showsPanel READ showsPanel NOTIFY changed)
    Q_PROPERTY(bool demo READ demo NOTIFY changed)
    Q_PROPERTY(QString buttonTitle READ buttonTitle NOTIFY changed)
    Q_PROPERTY(bool buttonEnabled READ buttonEnabled NOTIFY changed)

public:
    explicit PetStartModel(QObject* parent = nullptr);
    explicit PetStartModel(Studio& studio, QObject* parent = nullptr);

    QString hint() const;
    QString photoProblem() const;
    bool showsPanel() const;
    bool demo() const;
    QString buttonTitle() const;
    bool buttonEnabled() const;

    Q_INVOKABLE static double columnWidth(double width) { return flowpage::columnWidth(width); }
    Q_INVOKABLE static double photoRowHeight(double column) { return flowpage::sideWidth(column); }

    Q_INVOKABLE void back();
    Q_INVOKABLE void start();

    static QString demoNote();

signals:
    void changed();

private:
    void settingChanged(const QString& key);

    Studio& m_studio;
};

class PhotoSlotModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // "face" or "side".
    Q_PROPERTY(QString slot READ slotText WRITE setSlotText NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString hint READ hint NOTIFY changed)
    Q_PROPERTY(QString removeLabel READ removeLabel NOTIFY changed)
    // The example picture ("slot-face.png", "slot-side.png").
    Q_PROPERTY(QUrl example READ example NOTIFY changed)
    // The chosen photo (empty when none); the slot shows it when it decodes.
    Q_PROPERTY(QUrl photo READ photo NOTIFY changed)

public:
    explicit PhotoSlotModel(QObject* parent = nullptr);
    explicit PhotoSlotModel(Studio& studio, QObject* parent = nullptr);

    QString slotText() const { return slotName(m_slot); }
    void setSlotText(const QString& text);
    StudioSlot slot() const { return m_slot; }
    void setSlot(StudioSlot slot);

    QString title() const;
    QString hint() const;
    QString removeLabel() const;
    QUrl example() const;
    QUrl photo() const;

    Q_INVOKABLE void choose();
    Q_INVOKABLE void remove();
    // A drop: false for no item; else the first item is taken in on the next turn of the event
    // loop and true is answered at once. An item that is no file sets the Studio's photo problem.
    Q_INVOKABLE bool acceptDrop(const QList<QUrl>& urls);

    static QString unopenableSentence();

signals:
    void changed();

private:
    Studio& m_studio;
    StudioSlot m_slot = StudioSlot::face;
};

class WhatItIsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The user asked to change the species (view state, false at first).
    Q_PROPERTY(bool choosingSpecies READ choosingSpecies NOTIFY changed)
    Q_PROPERTY(bool showsWarning READ showsWarning NOTIFY changed)
    // The species row's value: "recognizing", "species" or "" (nothing).
    Q_PROPERTY(QString speciesState READ speciesState NOTIFY changed)
    // The species' emoji, a space and its name.
    Q_PROPERTY(QString speciesText READ speciesText NOTIFY changed)
    Q_PROPERTY(bool showsChooser READ showsChooser NOTIFY changed)
    // The breed and looks rows show (the card's species is one the catalog knows).
    Q_PROPERTY(bool showsDetails READ showsDetails NOTIFY changed)
    Q_PROPERTY(QString selectedSpecies READ selectedSpecies NOTIFY changed)
    Q_PROPERTY(QString breed READ breed NOTIFY changed)
    Q_PROPERTY(QStringList looks READ looks NOTIFY changed)

public:
    explicit WhatItIsModel(QObject* parent = nullptr);
    WhatItIsModel(Studio& studio, const TarvelKit::SpeciesCatalog& catalog, QObject* parent = nullptr);

    bool choosingSpecies() const { return m_choosing; }
    bool showsWarning() const;
    QString speciesState() const;
    QString speciesText() const;
    bool showsChooser() const;
    bool showsDetails() const { return known().has_value(); }
    QString selectedSpecies() const;
    QString breed() const;
    QStringList looks() const;

    // "Change": opens the chooser.
    Q_INVOKABLE void change();
    // A chip of the chooser: the species goes on the card and the chooser closes.
    Q_INVOKABLE void pick(const QString& species);
    Q_INVOKABLE void setBreed(const QString& text);
    Q_INVOKABLE void removeLook(const QString& word);
    // Return in the look field: the trimmed word goes on the card; answers the field's new text
    // (always empty).
    Q_INVOKABLE QString addLook(const QString& text);
    Q_INVOKABLE static QString removeLookLabel(const QString& word);

    static QString warningSentence();

signals:
    void changed();

private:
    std::optional<TarvelKit::Species> known() const;

    Studio& m_studio;
    const TarvelKit::SpeciesCatalog& m_catalog;
    bool m_choosing = false;
};

// One chip of the species chooser.
struct SpeciesChip {
    QString id;
    QString label; // emoji, a space, the name in the preferred languages
    bool selected = false;
    bool operator==(const SpeciesChip&) const = default;
};
struct SpeciesGroupChips {
    QString title;
    std::vector<SpeciesChip> chips;
};

class SpeciesGridModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The species on the card ("" for none).
    Q_PROPERTY(QString selected READ selected WRITE setSelected NOTIFY changed)
    // [{title, chips: [{id, label, selected}]}], only groups with members, in group order.
    Q_PROPERTY(QVariantList groups READ groupList NOTIFY changed)

public:
    explicit SpeciesGridModel(QObject* parent = nullptr);

    QString selected() const { return m_selected; }
    void setSelected(const QString& selected);
    QVariantList groupList() const;

    static QString groupTitle(TarvelKit::Species::Group group);
    static std::vector<SpeciesGroupChips> groups(const TarvelKit::SpeciesCatalog& catalog, const QString& selected,
                                                 const QStringList& languages);

signals:
    void changed();

private:
    QString m_selected;
    QStringList m_languages;
};
