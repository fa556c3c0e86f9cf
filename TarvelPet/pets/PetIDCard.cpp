/*
 * Turns a pet's package and its card facts into the texts, number, link, machine-readable lines,
 * QR code and picture of its ID card. CardModel::texts settles the name and number first, because
 * the link and the machine-readable lines are built from them; CardModel::make then adds the
 * picture and encodes that link as the QR code. The label, field and accessibility methods read
 * the finished model. Pictures come through ObjectArt and may not be decoded yet, so a card on a
 * page takes what is there, while awaitedCardPicture runs an event loop until the picture arrives
 * or time runs out.
 */
#include "pets/PetIDCard.h"

#include "cloud/CloudPet.h"
#include "life/ObjectArt.h"
#include "world/ShippedAnimals.h"
#include "ui/Formats.h"

#include "PetCode.h"
#include "TextKit.h"

#include <QEventLoop>
#include <QTimer>
#include <QCoreApplication>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <memory>
#include <qrencode.h>
#include <unicode/locid.h>
#include <unicode/translit.h>
#include <unicode/unistr.h>

using TarvelKit::ObjectPackage;
using TarvelKit::PetCard;

namespace {

// The keys a card's labels show; their translations come from the "PetIDCard" context.
const char* const labelKeys[] = {
    QT_TRANSLATE_NOOP("PetIDCard", "Name"),   QT_TRANSLATE_NOOP("PetIDCard", "Breed"),
    QT_TRANSLATE_NOOP("PetIDCard", "Species"), QT_TRANSLATE_NOOP("PetIDCard", "Sex"),
    QT_TRANSLATE_NOOP("PetIDCard", "Born"),   QT_TRANSLATE_NOOP("PetIDCard", "Joined"),
    QT_TRANSLATE_NOOP("PetIDCard", "Number"),
};

constexpr qsizetype machineLineLength = 30;
const QChar filler = u'<';

QColor rgb(int r, int g, int b)
{
    return QColor(r, g, b);
}

// The first 30 user-perceived characters of `text` followed by 30 fillers.
QString padded(const QString& text)
{
    // Adding a whole line of fillers first means the text is long enough whatever its length, so
    // one cut does both jobs: "MIA" becomes MIA and 27 fillers, and a name of 40 letters loses its
    // last 10.
    return TarvelKit::graphemePrefix(text + QString(machineLineLength, filler), machineLineLength);
}

icu::UnicodeString unicode(const QString& text)
{
    // The length is in UTF-16 units, which both string types count in, so the text passes over
    // unchanged.
    return icu::UnicodeString(reinterpret_cast<const char16_t*>(text.utf16()), int32_t(text.size()));
}

// To Latin, diacritics removed, upper case; the name as it is when the transform cannot be made.
QString latinUpper(const QString& name)
{
    // One transform per thread: a transliterator is costly to make and not meant to be shared.
    thread_local std::unique_ptr<icu::Transliterator> transform = [] {
        // ICU calls return at once when handed a failed status, so it must start out as
        // U_ZERO_ERROR.
        UErrorCode status = U_ZERO_ERROR;
        // NFD splits a letter from its marks so that the marks can be removed, and NFC joins what
        // is left: "Zoë" becomes "Zoe".
        std::unique_ptr<icu::Transliterator> made(icu::Transliterator::createInstance(
            "Any-Latin; NFD; [:Nonspacing Mark:] Remove; NFC", UTRANS_FORWARD, status));
        // A failure is kept as null for the rest of the thread, so the transform is not tried
        // again for each name.
        return U_FAILURE(status) ? nullptr : std::move(made);
    }();
    icu::UnicodeString text = unicode(name);
    if (transform)
        transform->transliterate(text);
    // The locale is fixed because upper case depends on it: under Turkish rules "i" becomes a
    // dotted capital, which is outside A-Z and would be printed as a filler.
    text.toUpper(icu::Locale("en"));
    // This constructor copies the characters, so the result outlives the local ICU string.
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

} // namespace

const PetIDCard::Theme& PetIDCard::Theme::standard()
{
    static const Theme theme{
        {rgb(252, 252, 250), rgb(241, 241, 238)},
        rgb(22, 23, 26),
        {rgb(154, 154, 150), rgb(180, 176, 166), rgb(154, 154, 150)},
        {rgb(244, 244, 242), rgb(228, 228, 224)},
    };
    return theme;
}

std::array<QString, 2> PetIDCard::machineReadableLines(const QString& number, const QString& name)
{
    // The prefix takes 7 of the 30 places, which leaves 23 for the number; anything beyond is cut.
    QString first = QStringLiteral("PT<TVL<") + number;
    first.replace(u'-', filler);

    const QString latin = latinUpper(name);
    QString second;
    // Going by user-perceived characters gives one output character for each: an emoji of several
    // code units becomes one filler, not several. "MAX 2" gives "MAX<<", and an empty name gives a
    // line of fillers.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, latin);
    qsizetype from = 0;
    for (qsizetype to = finder.toNextBoundary(); to != -1; to = finder.toNextBoundary()) {
        const QStringView character = QStringView(latin).mid(from, to - from);
        // A kept character is a single unit in A-Z. The size is tested as well, since a letter
        // that still carries a combining mark starts with A-Z too.
        const bool keep = character.size() == 1 && character.front() >= u'A' && character.front() <= u'Z';
        second += keep ? character.front() : filler;
        from = to;
    }
    return {padded(first), padded(second)};
}

QImage PetIDCard::qrCode(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    // Version 0 lets the library choose the smallest code that holds the bytes. The length is
    // passed along, so the data needs no terminator.
    QRcode* code = QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.constData()), 0,
                                     QR_ECLEVEL_M);
    if (!code)
        return {};
    constexpr int margin = 1;
    constexpr int module = 8;
    // The smallest code is 21 modules wide: with the margin on both sides that makes 23 modules,
    // or 184 pixels.
    const int modules = code->width + 2 * margin;
    QImage image(modules * module, modules * module, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    for (int y = 0; y < code->width; ++y) {
        for (int x = 0; x < code->width; ++x) {
            // Each module is one byte, stored row by row, and only its lowest bit says black; the
            // other bits are the library's own marks and must be masked out.
            if (!(code->data[y * code->width + x] & 1))
                continue;
            for (int dy = 0; dy < module; ++dy) {
                // The image format has 32 bits per pixel, which is what allows a row to be written
                // as QRgb values.
                auto* line = reinterpret_cast<QRgb*>(image.scanLine((y + margin) * module + dy));
                std::fill_n(line + (x + margin) * module, module, qRgb(0, 0, 0));
            }
        }
    }
    // The library allocated the code, so it is released through the library, after the last read
    // of its data.
    QRcode_free(code);
    return image;
}

QImage cardPicture(const ObjectPackage& package)
{
    const TarvelKit::Look& look = package.manifest.look;
    // The still is the fallback in three cases: the look has no "stand" pose, the pose has no
    // file, or its thumbnail is null. While the pose is being decoded, the card may therefore show
    // the still first.
    if (const auto stand = look.poses.find(QStringLiteral("stand")); stand != look.poses.end()) {
        if (const std::optional<QString> file = package.url(stand->second)) {
            QImage picture = ObjectArt::thumbnail(*file);
            if (!picture.isNull())
                return picture;
        }
    }
    if (const std::optional<QString> file = package.url(look.still))
        return ObjectArt::thumbnail(*file);
    return {};
}

QImage awaitedCardPicture(const ObjectPackage& package)
{
    QImage picture = cardPicture(package);
    // True while either of the two files cardPicture may use is still being decoded. It is asked
    // anew each time, as the answer changes during the wait.
    const auto arriving = [&] {
        const TarvelKit::Look& look = package.manifest.look;
        QStringList paths{look.still};
        if (const auto stand = look.poses.find(QStringLiteral("stand")); stand != look.poses.end())
            paths << stand->second;
        return std::any_of(paths.begin(), paths.end(), [&](const QString& path) {
            const std::optional<QString> file = package.url(path);
            return file && ObjectArt::isArriving(*file);
        });
    };
    // Whatever picture is there ends the matter, even the still while the pose is on its way. With
    // nothing on its way there is nothing to wait for, and the null picture is returned at once.
    if (!picture.isNull() || !arriving())
        return picture;
    QEventLoop loop;
    // The signal may come for some other picture, so the loop ends only once neither of this
    // card's files is pending. With the loop as context, the connection ends when the loop is
    // destroyed.
    QObject::connect(&ObjectArt::Arrivals::shared(), &ObjectArt::Arrivals::arrived, &loop, [&] {
        if (!arriving())
            loop.quit();
    });
    // A decoding that never ends leaves the card without its picture.
    QTimer::singleShot(30'000, &loop, &QEventLoop::quit);
    // Other events are handled during the wait, so the caller's code can be entered again here,
    // and the package, held by reference, must stay alive until this returns.
    loop.exec();
    // Asked again because the first attempt found nothing; after a timeout or a failed decoding
    // this can still be null.
    return cardPicture(package);
}

QString cardDateText(const QDateTime& date, const QLocale& locale, const QTimeZone& zone)
{
    return Formats::date(date, Formats::numericDate, locale, zone);
}

CardContext CardContext::current()
{
    const QLocale locale;
    // The null catalog makes CardModel::texts use the app's own. The time is in UTC, and the zone
    // is handed over separately for ages and dates.
    return {locale.uiLanguages(), locale, QTimeZone::systemTimeZone(), QDateTime::currentDateTimeUtc(), nullptr};
}

QString CardWords::translate(const char* english)
{
    return QCoreApplication::translate(context, english);
}

CardModel CardModel::texts(const PetIDCard& card, const CardContext& context)
{
    const ObjectPackage& package = card.package;
    const TarvelKit::ObjectManifest& manifest = package.manifest;
    const TarvelKit::SpeciesCatalog& catalog = context.catalog ? *context.catalog : speciesCatalog();

    CardModel model;
    // An override counts as soon as it is set, so an empty one prints an empty name.
    model.name = card.nameOverride.value_or(manifest.name.resolved(context.languages));
    const std::optional<CloudPet> cloud = CloudPet::read(package);
    // A record with an empty code would print no number and link to no pet: the computed number
    // stands in, as it does without a record.
    if (cloud && !cloud->code.trimmed().isEmpty())
        model.number = cloud->code;
    else
        model.number = TarvelKit::PetCode::make(card.card.species, manifest.id);
    if (cloud)
        model.adoptedFrom = cloud->adoptedFrom;

    const std::optional<TarvelKit::Species> species = catalog.species(card.card.species);
    model.speciesName = species ? species->name.resolved(context.languages) : PetIDCard::missing;
    model.breed = card.card.breed ? *card.card.breed : CardWords::translate(QT_TRANSLATE_NOOP("PetIDCard", "Mixed or not sure"));
    if (card.card.sex == PetCard::Sex::male)
        model.sexText = CardWords::translate(QT_TRANSLATE_NOOP("PetIDCard", "Male"));
    else if (card.card.sex == PetCard::Sex::female)
        model.sexText = CardWords::translate(QT_TRANSLATE_NOOP("PetIDCard", "Female"));
    else
        model.sexText = PetIDCard::missing;

    if (!card.card.birthday) {
        model.bornText = PetIDCard::missing;
    } else if (card.card.birthdayIsApproximate) {
        // An approximate birthday prints an age instead of a date; an age that can't be worked out
        // counts as 0. The count goes in as an int so that the translation can pick its plural
        // form, hence the cap before the conversion.
        const qint64 age = card.card.age(context.now, context.zone).value_or(0);
        model.bornText = QCoreApplication::translate(CardWords::context, QT_TRANSLATE_NOOP("PetIDCard", "About %n years old"),
                                                     nullptr, int(std::min<qint64>(age, std::numeric_limits<int>::max())));
    } else {
        model.bornText = cardDateText(*card.card.birthday, context.locale, context.zone);
    }
    model.joinedText = card.joined ? cardDateText(*card.joined, context.locale, context.zone) : PetIDCard::missing;
    // A date that comes out as empty text gets the same mark as a missing one, so that no fact is
    // left blank.
    if (model.bornText.isEmpty())
        model.bornText = PetIDCard::missing;
    if (model.joinedText.isEmpty())
        model.joinedText = PetIDCard::missing;

    // Built after the number is settled, whether from the record or computed, so the QR code and
    // the printed number name the same pet.
    model.link = QStringLiteral("tarvelpet://pet/") + model.number;
    model.demo = manifest.hasTag(QStringLiteral("demo"));
    model.machineLines = PetIDCard::machineReadableLines(model.number, model.name);
    model.theme = card.theme;

    model.title = CardWords::translate(QT_TRANSLATE_NOOP("PetIDCard", "Pet ID Card"));
    model.demoWord = CardWords::translate(QT_TRANSLATE_NOOP("PetIDCard", "Demo"));
    // "Adopted from" is not among these keys, so fields() translates it itself. A new label that
    // is looked up through label() belongs in labelKeys.
    for (const char* key : labelKeys)
        model.labels[QString::fromLatin1(key)] = CardWords::translate(key);
    return model;
}

CardModel CardModel::make(const PetIDCard& card, const CardContext& context)
{
    // The texts must come first, because the QR code encodes the link they set.
    CardModel model = texts(card, context);
    model.picture = cardPicture(card.package);
    model.qr = PetIDCard::qrCode(model.link);
    return model;
}

QString CardModel::label(const QString& key) const
{
    // Falling back to the key keeps a label readable in English when the map is empty or lacks it.
    const auto found = labels.find(key);
    return found == labels.end() ? key : found->second;
}

// "Adopted from" takes the place of the breed instead of adding a row, so there are six facts
// either way and the later ones keep their positions.
std::vector<PetIDCard::Field> CardModel::fields() const
{
    std::vector<PetIDCard::Field> out;
    out.push_back({label(QStringLiteral("Species")), speciesName});
    if (adoptedFrom)
        out.push_back({CardWords::translate(QT_TRANSLATE_NOOP("PetIDCard", "Adopted from")), *adoptedFrom});
    else
        out.push_back({label(QStringLiteral("Breed")), breed});
    out.push_back({label(QStringLiteral("Sex")), sexText});
    out.push_back({label(QStringLiteral("Born")), bornText});
    out.push_back({label(QStringLiteral("Joined")), joinedText});
    out.push_back({label(QStringLiteral("Number")), number});
    return out;
}

QString CardModel::accessibleName() const
{
    return title + QStringLiteral(", ") + name;
}

// Built from fields(), so a change to the facts or their order also reaches what is read aloud,
// for example "Species: Cat, Breed: Mixed or not sure" and so on.
QString CardModel::accessibleValue() const
{
    QStringList parts;
    for (const PetIDCard::Field& field : fields())
        parts << field.key + QStringLiteral(": ") + field.value;
    return parts.join(QStringLiteral(", "));
}
