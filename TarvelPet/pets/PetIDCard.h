#pragma once

// A pet's identity card: a picture of an official-looking document with the brand and title, the
// pet's picture, its name and facts, its number with a QR code and two machine-readable lines,
// printed over a security print. The card is always 428 × 270 card units (points) and is drawn in
// light colours whatever the appearance.
//
// `PetIDCard` is the value a page holds (package, card, joined date, theme, name override);
// `CardModel::make` works out everything the card shows from it, reading "source/cloud.json" from
// disk every time (nothing is cached); CardLayout places it and CardPainter draws it, the same
// way on a page (PetIDCardItem) and in a picture (renderCard). `CardModel::fields` is also the
// card's accessibility value and the facts of the pet's profile.
//
// Texts are looked up in the translation context "PetIDCard" by their English text; a missing
// fact is one em dash. Main thread (the picture comes from the picture cache).

#include "AnimalSpecies.h"
#include "ObjectPackage.h"
#include "PetCard.h"

#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <array>
#include <map>
#include <optional>
#include <vector>

struct PetIDCard {
    // The colours of a card; all print is in `ink`.
    struct Theme {
        std::vector<QColor> paper;           // the paper's gradient, top-left to bottom-right
        QColor ink;                          // every text and line
        std::vector<QColor> guilloche;       // the guilloche lines' gradient
        std::vector<QColor> photoBackground; // behind the picture, top to bottom

        // The one theme: warm white paper, near-black ink, grey guilloche. Made once.
        static const Theme& standard();
        bool operator==(const Theme&) const = default;
    };

    // One fact: translated key and value.
    struct Field {
        QString key;
        QString value;
        bool operator==(const Field&) const = default;
    };

    TarvelKit::ObjectPackage package;     // name, id, tags, look; the folder with "source/cloud.json"
    TarvelKit::PetCard card;              // species, breed, sex, birthday
    std::optional<QDateTime> joined;      // printed as "Joined"; worked out by the caller
    Theme theme = Theme::standard();
    std::optional<QString> nameOverride;  // printed instead of the manifest name

    // The missing-value mark, U+2014.
    static inline const QString missing = QStringLiteral("\u2014");

    // The two machine-readable lines of a number and a name, exactly 30 characters each:
    // "PT<TVL<" + the number with "-" as "<", then the name transliterated to Latin, without
    // diacritics, in upper case, every character that is not A-Z as "<"; both padded with "<"
    // and cut at 30. There are no check digits.
    static std::array<QString, 2> machineReadableLines(const QString& number, const QString& name);

    // The QR code of a text's UTF-8 bytes (error correction M), one module of white margin, every
    // module 8 × 8 pixels, black on white; null when the text cannot be encoded.
    static QImage qrCode(const QString& text);
};

// The picture the card shows: the thumbnail of the look's "stand" pose, else of its still; null
// when neither can be made, or, on the main thread, while it is still being decoded on its worker
// (a card on a page draws again when it arrives).
QImage cardPicture(const TarvelKit::ObjectPackage& package);

// The same for a card drawn into a file (saved, shared, rendered from the command line): a picture
// on its way is waited for, the main loop running meanwhile; null when it cannot be made.
QImage awaitedCardPicture(const TarvelKit::ObjectPackage& package);

// A date as the card prints every date: numeric, the year in its usual digits, month and day in
// two, in the locale's order and separators ("03/01/2025", "01.03.2025", "2025/03/01").
QString cardDateText(const QDateTime& date, const QLocale& locale = QLocale(),
                     const QTimeZone& zone = QTimeZone::systemTimeZone());

// What a card's texts are made with; `current()` is the user's.
struct CardContext {
    QStringList languages;             // preferred languages, for names
    QLocale locale;                    // for dates
    QTimeZone zone = QTimeZone::systemTimeZone();
    QDateTime now;                     // ages are counted to this date
    const TarvelKit::SpeciesCatalog* catalog = nullptr; // none: the app's catalog

    static CardContext current();
};

// Everything one card shows, worked out from a PetIDCard.
struct CardModel {
    QString name;                       // the override, else the manifest name
    QString number;                     // the cloud record's code, else PetCode of species and id
    std::optional<QString> adoptedFrom; // from the cloud record
    QString speciesName;                // or the em dash
    QString breed;                      // as written, else "Mixed or not sure"
    QString sexText;                    // "Male", "Female" or the em dash
    QString bornText;                   // the date, "About N years old" or the em dash
    QString joinedText;                 // the date or the em dash
    QString link;                       // "tarvelpet://pet/<number>"
    bool demo = false;                  // tagged "demo": the DEMO badge
    std::array<QString, 2> machineLines;
    QImage picture;                     // cardPicture, possibly null
    QImage qr;                          // qrCode(link), possibly null
    PetIDCard::Theme theme;

    // Translations of the card's own words; equal to the English word when there is none.
    QString title;                         // "Pet ID Card"
    QString demoWord;                      // "Demo"
    std::map<QString, QString> labels;     // every label key → its translation

    // The six facts in card order: Species, Adopted from or Breed, Sex, Born, Joined, Number.
    std::vector<PetIDCard::Field> fields() const;
    // "Pet ID Card, <name>" and the facts as "key: value", joined by ", ".
    QString accessibleName() const;
    QString accessibleValue() const;

    static CardModel make(const PetIDCard& card, const CardContext& context = CardContext::current());
    // The same without the picture and the QR code, for those who only read the texts and facts.
    static CardModel texts(const PetIDCard& card, const CardContext& context = CardContext::current());

    // The translation of a label key ("Breed"); the key itself without one.
    QString label(const QString& key) const;
};

// The English words the card translates, for lookups in the "PetIDCard" context.
namespace CardWords {
inline constexpr char context[] = "PetIDCard";
QString translate(const char* english);
} // namespace CardWords
