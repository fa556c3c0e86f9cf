#pragma once

// Pets, species, contexts and translations for the identity card tests.

#include "TempFolder.h"
#include "pets/CardLayout.h"
#include "pets/PetIDCard.h"

#include "AnimalSpecies.h"
#include "LocalizedText.h"
#include "ObjectManifest.h"
#include "ObjectPackage.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QDir>
#include <QTranslator>
#include <map>
#include <ostream>

// Failures show texts as text.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace cardtest {

inline QDateTime utc(int y, int mo, int d, int h = 12)
{
    return QDateTime(QDate(y, mo, d), QTime(h, 0), Qt::UTC);
}

inline TarvelKit::Species species(const QString& id, const QString& english, const QString& chinese)
{
    return TarvelKit::Species(id, QStringLiteral("🐾"), TarvelKit::Species::Group::catsAndDogs,
                              TarvelKit::Species::Body::quadruped,
                              TarvelKit::LocalizedText{{QStringLiteral("en"), english}, {QStringLiteral("zh-Hans"), chinese}},
                              std::nullopt, 0.5, std::nullopt);
}

inline const TarvelKit::SpeciesCatalog& catalog()
{
    static const TarvelKit::SpeciesCatalog made{
        {species(QStringLiteral("cat"), QStringLiteral("Cat"), QStringLiteral("猫")),
         species(QStringLiteral("dog"), QStringLiteral("Dog"), QStringLiteral("狗"))}};
    return made;
}

// English, in UTC, on 1 June 2025.
inline CardContext english()
{
    return {{QStringLiteral("en-US"), QStringLiteral("en")}, QLocale(QStringLiteral("en_US")), QTimeZone::utc(),
            utc(2025, 6, 1), &catalog()};
}

inline TarvelKit::PetCard card(std::optional<QString> species = QStringLiteral("cat"),
                               std::optional<QString> breed = std::nullopt,
                               std::optional<TarvelKit::PetCard::Sex> sex = std::nullopt,
                               std::optional<QDateTime> birthday = std::nullopt, bool approximate = false)
{
    return TarvelKit::PetCard(std::move(species), std::move(breed), {}, sex, std::move(birthday), approximate,
                              std::nullopt);
}

// A disk of one colour on a transparent square: the pet's picture.
inline QImage disk(int side, const QColor& color)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QRectF(side * 0.1, side * 0.1, side * 0.8, side * 0.8));
    return image;
}

// A pet package "tarvel/<folder>" written under `objects`: named `name` in English, tagged, with a
// still picture unless `picture` is null.
inline TarvelKit::ObjectPackage pet(const QString& objects, const QString& folder, const QString& name,
                                    std::vector<QString> tags = {QStringLiteral("pet"), QStringLiteral("cat")},
                                    const QImage& picture = disk(64, QColor(0xE0, 0x80, 0x30)))
{
    const QString root = objects + QStringLiteral("/tarvel__") + folder;
    QDir().mkpath(root);
    if (!picture.isNull())
        writeTestFile(root + QStringLiteral("/look/still.png"), pngBytes(picture));
    TarvelKit::ObjectManifest manifest = TarvelKit::ObjectManifest::pet(
        TarvelKit::ObjectID(QStringLiteral("tarvel/") + folder), TarvelKit::LocalizedText{{QStringLiteral("en"), name}},
        QStringLiteral("stand"), 1, 0);
    manifest.tags = std::move(tags);
    TarvelKit::ObjectPackage package(root, manifest);
    package.save();
    return package;
}

inline void writeCloud(const TarvelKit::ObjectPackage& package, const QByteArray& json)
{
    writeTestFile(package.root() + QStringLiteral("/source/cloud.json"), json);
}

// Translations of the card's words for one test; installed while it lives.
class Translations : public QTranslator {
public:
    explicit Translations(std::map<QString, QString> texts) : m_texts(std::move(texts))
    {
        QCoreApplication::installTranslator(this);
    }
    ~Translations() override { QCoreApplication::removeTranslator(this); }
    bool isEmpty() const override { return false; }
    QString translate(const char*, const char* source, const char* = nullptr, int = -1) const override
    {
        const auto found = m_texts.find(QString::fromUtf8(source));
        return found == m_texts.end() ? QString() : found->second;
    }

private:
    std::map<QString, QString> m_texts;
};

// Fixed measures: every character `advance` wide at full size (scaled with the face), kern after
// every character; glyph tops, ascents and descents from the tables, or 0.7, 0.8 and 0.2 of the
// face's size.
class FixedMetrics final : public CardMetrics {
public:
    double perCharacter = 6;
    std::map<QString, double> tops; // text → glyph top

    double advance(const QString& text, CardFace face, double kern, double scale = 1) const override
    {
        const double n = double(text.size());
        return n * perCharacter * scale * cardFaceSpec(face).size / 10 + n * kern;
    }
    double glyphTop(const QString& text, CardFace face, double) const override
    {
        const auto found = tops.find(text);
        if (found != tops.end())
            return found->second;
        return text.isEmpty() ? 0 : 0.7 * cardFaceSpec(face).size;
    }
    double ascent(CardFace face) const override { return 0.8 * cardFaceSpec(face).size; }
    double descent(CardFace face) const override { return 0.2 * cardFaceSpec(face).size; }
};

} // namespace cardtest
