/*
 * Walks the store's pet templates and writes two PNG files for each chosen pet, an identity card
 * and a room picture. The options are parsed once; each template then passes the tag and name
 * filters before its card details are gathered and its pictures drawn. Every write answers a
 * reason or none, and the reasons are collected so that one bad file does not end the run. A still
 * may arrive late from a worker, so drawing a room can run a nested event loop first. The launch
 * hook turns the collected failures into lines on stderr and one closing sentence.
 */
#include "pets/RenderPetCards.h"

#include "base/Composed.h"
#include "life/GroundedPreview.h"
#include "life/ObjectArt.h"
#include "pets/CardPainter.h"
#include "world/PetFiles.h"
#include "pictures/Raster.h"
#include "world/Shelf.h"
#include "world/World.h"

#include "Error.h"
#include "Files.h"

#include <QEventLoop>
#include <QTimer>
#include <QCoreApplication>
#include <QPainter>
#include <cstdio>

using TarvelKit::ObjectPackage;
using TarvelKit::PetCard;

namespace {

const QString petsOption = QStringLiteral("--pets");
const QString nameOption = QStringLiteral("--name");
const QString sampleOption = QStringLiteral("--sample");

// The argument after the option is taken as it stands, even when it begins with dashes.
std::optional<QString> valueOf(const QStringList& arguments, const QString& option)
{
    const qsizetype at = arguments.indexOf(option);
    if (at < 0 || at + 1 >= arguments.size())
        return std::nullopt;
    return arguments.at(at + 1);
}

// Writes a picture; the failure's reason, or none.
std::optional<QString> write(const QImage& picture, const QString& path, const char* what)
{
    // A null picture is reported here, before the encoder sees it, as for example "the card could
    // not be drawn".
    if (picture.isNull())
        return QStringLiteral("the %1 could not be drawn").arg(QLatin1String(what));
    // Only the kit's own errors become a reason; an exception of another type passes through and
    // ends the run.
    try {
        Raster::writePNG(picture, path);
    } catch (const TarvelKit::Error& error) {
        return error.describe();
    }
    return std::nullopt;
}

} // namespace

RenderOptions RenderOptions::parse(const QStringList& arguments)
{
    RenderOptions options;
    // A given but empty list differs from an absent one: "--pets ," yields a list with no names,
    // which matches no pet, while leaving the option out selects every pet.
    if (const std::optional<QString> pets = valueOf(arguments, petsOption))
        options.pets = pets->split(u',', Qt::SkipEmptyParts);
    options.name = valueOf(arguments, nameOption);
    options.sample = arguments.contains(sampleOption);
    return options;
}

RenderEnvironment RenderEnvironment::app()
{
    // The context is set on a local copy at each call, so languages and time are those of this
    // run.
    RenderEnvironment environment = Composed<RenderEnvironment>::instance();
    environment.context = CardContext::current();
    return environment;
}

QString renderLanguageTag(const QStringList& languages)
{
    const QString first = languages.value(0);
    // The prefixes with a dot catch C locales that carry an encoding, such as "C.UTF-8". An
    // ordinary "de-DE" falls through and gives "de".
    if (first.isEmpty() || first == u"C" || first == u"POSIX" || first.startsWith(u"C.") || first.startsWith(u"POSIX."))
        return QStringLiteral("en");
    return first.left(2);
}

// Works on its own copy of the card and fills only what is unset, so details the pet already has
// are kept.
PetCard sampleCard(PetCard card, const QDateTime& now, const QTimeZone& zone)
{
    if (!card.breed)
        card.breed = QCoreApplication::translate("PetIDCard", "Domestic Shorthair");
    if (!card.sex)
        card.sex = PetCard::Sex::female;
    if (!card.birthday)
        card.setAge(3, now, zone);
    return card;
}

QImage renderRoom(const ObjectPackage& package, World* world)
{
    constexpr double side = 210, padding = 12, scale = 2;
    GroundedPreview preview(package, nullptr, nullptr, world);
    // The size is set before anything is painted, since the item has no parent layout to give it
    // one.
    preview.setSize(QSizeF(side, side));
    // The still comes from the pictures' worker: waited for, the main loop running meanwhile.
    if (preview.still().isNull() && ObjectArt::picturesArriving() > 0) {
        QEventLoop loop;
        // An arrival may belong to another picture, so the loop ends only when this still is there
        // or nothing is pending. The loop is also the connection's context: the connection goes
        // when it does, before the captured references could dangle.
        QObject::connect(&ObjectArt::Arrivals::shared(), &ObjectArt::Arrivals::arrived, &loop, [&] {
            if (!preview.still().isNull() || ObjectArt::picturesArriving() == 0)
                loop.quit();
        });
        // Limits the wait to 30 seconds; after that the room is drawn with whatever the preview
        // has.
        QTimer::singleShot(30'000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    const int pixels = int((side + 2 * padding) * scale);
    QImage picture(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    // Scaling comes before translating, so the padding is measured in points: 12 points move the
    // origin by 24 pixels.
    painter.scale(scale, scale);
    painter.translate(padding, padding);
    // The card's drop shadow lies outside the card, in the padding.
    if (auto* shadow = qobject_cast<QQuickPaintedItem*>(preview.shadowItem())) {
        // Save and restore keep the shadow's offset from shifting the card, which is painted over
        // it next.
        painter.save();
        painter.translate(shadow->position());
        shadow->paint(&painter);
        painter.restore();
    }
    preview.paint(&painter);
    return picture;
}

std::vector<RenderFailure> renderPetCards(const QString& folder, const QStringList& arguments,
                                          const RenderEnvironment& environment)
{
    const RenderOptions options = RenderOptions::parse(arguments);
    const CardContext& context = environment.context;
    const QString language = renderLanguageTag(context.languages);
    // The shelf is dereferenced unconditionally and must be set; the world may be null.
    Shelf& shelf = *environment.shelf;

    std::vector<RenderFailure> failures;
    const auto keep = [&failures](const QString& path, std::optional<QString> reason) {
        if (reason)
            failures.push_back({path, *reason});
    };
    // A copy: drawing may not change the store, but the loop must not depend on that.
    const std::map<TarvelKit::ObjectID, ObjectPackage> templates = shelf.templates();
    for (const auto& [id, package] : templates) {
        if (!package.manifest.hasTag(QStringLiteral("pet")))
            continue;
        // The name is resolved in the user's languages, so --pets has to list names as they read
        // in that language.
        const QString name = package.manifest.name.resolved(context.languages);
        if (options.pets && !options.pets->contains(name))
            continue;

        // The environment's functions are optional: without one the card comes from petCard, and
        // the joined date below is left out.
        PetCard card = environment.card ? environment.card(package) : petCard(package);
        if (options.sample)
            card = sampleCard(std::move(card), context.now, context.zone);
        const std::optional<QDateTime> joined = environment.joined ? environment.joined(package) : std::nullopt;
        const PetIDCard identity{package, card, joined, PetIDCard::Theme::standard(), options.name};
        // The id's folder name stands in when nothing of the pet's name survives as a file name.
        const QString stem = folder + u'/' + TarvelKit::fileNameComponent(name, id.safeFolderName().value_or(QString()));

        CardModel model = CardModel::make(identity, context);
        // The picture must be in the model before the layout is made from it below.
        if (model.picture.isNull())
            model.picture = awaitedCardPicture(package);
        const QString cardPath = stem + u'-' + language + QStringLiteral(".png");
        keep(cardPath, write(renderCard(model, CardLayout::make(model), 3), cardPath, "card"));
        const QString roomPath = stem + QStringLiteral("-room.png");
        keep(roomPath, write(renderRoom(package, environment.world), roomPath, "room picture"));
    }
    return failures;
}

std::optional<QString> renderCardsAtLaunch(const QString& folder, const QStringList& arguments)
{
    // Runs with the default environment, the app's own.
    const std::vector<RenderFailure> failures = renderPetCards(folder, arguments);
    for (const RenderFailure& failure : failures)
        std::fprintf(stderr, "tarvelpet: cannot write %s: %s\n", qPrintable(failure.file), qPrintable(failure.reason));
    if (failures.empty())
        return std::nullopt;
    if (failures.size() == 1)
        return QStringLiteral("1 picture could not be written");
    return QStringLiteral("%1 pictures could not be written").arg(failures.size());
}
