/*
 * Builds one pet's year card on demand and turns it into texts, a picture, a saved file or a
 * shared one. card() is the centre: it combines the package, the current local year and the
 * diary's totals, all asked for at that moment, with the social year kept in m_friends. Since no
 * card is stored, cardChanged is what tells readers to ask again; it follows a new pet id, the
 * arrival of the pet's still and the end of the load. An environment function that is unset leaves
 * its step out. The load is a coroutine that may outlast the model, so it shares the m_alive flag
 * with the destructor.
 */
#include "pets/view/ReportSheetModel.h"

#include "base/AppLanguage.h"
#include "base/Composed.h"
#include "life/ObjectArt.h"
#include "pets/CardExport.h"
#include "pictures/Raster.h"
#include "platform/Clock.h"
#include "platform/SharePicker.h"
#include "base/Analytics.h"
#include "social/CloudSocial.h"
#include "world/Shelf.h"

#include "Error.h"
#include "ObjectPackage.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcReportCard, "com.mivato.tarvel.reportcard")

ReportSheetEnvironment ReportSheetEnvironment::app()
{
    return Composed<ReportSheetEnvironment>::instance();
}

namespace {

std::function<ReportSheetEnvironment()>& startingReportEnvironment()
{
    // Made on first use, so setStarting() works however early it is called; it stays empty until
    // then.
    static std::function<ReportSheetEnvironment()> make;
    return make;
}

} // namespace

// Affects only models constructed afterwards, as the constructor copies what the function returns.
// Passing an empty function brings app() back.
void ReportSheetEnvironment::setStarting(std::function<ReportSheetEnvironment()> make)
{
    startingReportEnvironment() = std::move(make);
}

ReportSheetModel::ReportSheetModel(QObject* parent)
    : QObject(parent)
    , m_environment(startingReportEnvironment() ? startingReportEnvironment()() : ReportSheetEnvironment::app())
{
    // The pet's still is decoded on the pictures' worker: the card is drawn again once it is in.
    connect(&ObjectArt::Arrivals::shared(), &ObjectArt::Arrivals::arrived, this, [this](const QString& path) {
        // Arrivals are shared by all pictures, so the path is compared with this pet's still;
        // other arrivals must not cause a new rendering of the card.
        const std::optional<TarvelKit::ObjectPackage> pet = package();
        if (pet && pet->url(pet->manifest.look.still) == path)
            emit cardChanged();
    });
}

// runLoad() holds its own reference to the flag, so the flag outlives the model and a coroutine
// resumed later can read it without touching a member.
ReportSheetModel::~ReportSheetModel()
{
    *m_alive = false;
}

void ReportSheetModel::setPetId(const QString& id)
{
    if (id == m_petId)
        return;
    // The id is stored before the signals, because their receivers read the card of the new pet.
    // The social year stays: it belongs to the account, not to the pet.
    m_petId = id;
    emit petIdChanged();
    emit cardChanged();
}

QStringList ReportSheetModel::languages() const
{
    return m_environment.languages ? m_environment.languages() : QStringList();
}

std::optional<TarvelKit::ObjectPackage> ReportSheetModel::package() const
{
    if (m_petId.isEmpty() || !m_environment.package)
        return std::nullopt;
    return m_environment.package(m_petId);
}

std::optional<ReportCard> ReportSheetModel::card() const
{
    const std::optional<TarvelKit::ObjectPackage> pet = package();
    if (!pet)
        return std::nullopt;
    const Clock& clock = m_environment.clock ? *m_environment.clock : Clock::system();
    // The year is that of local time: at 23:30 UTC on 31 December, a computer one hour ahead
    // already gets the new year's card.
    const int year = clock.now().toLocalTime().date().year();
    const PetDiary::Year diary = m_environment.diary ? m_environment.diary(pet->manifest.id.rawValue, year) : PetDiary::Year();
    return ReportCard::make(*pet, languages(), year, diary, m_friends);
}

QImage ReportSheetModel::cardImage() const
{
    const std::optional<ReportCard> made = card();
    return made ? made->render(m_environment.locale) : QImage();
}

QString ReportSheetModel::title() const
{
    const std::optional<TarvelKit::ObjectPackage> pet = package();
    const QString name = pet ? pet->manifest.name.resolved(languages()) : QString();
    return QCoreApplication::translate("ReportCard", "%1's Year").arg(name);
}

QString ReportSheetModel::fileName() const
{
    const std::optional<TarvelKit::ObjectPackage> pet = package();
    if (!pet)
        return {};
    const std::optional<ReportCard> made = card();
    return ReportCardText::fileName(made->name, made->year, pet->manifest.id.safeFolderName().value_or(QString()));
}

QVariantList ReportSheetModel::rowList() const
{
    QVariantList list;
    if (const std::optional<ReportCard> made = card()) {
        for (const ReportCard::Row& row : made->rows(m_environment.locale))
            list.append(QVariantMap{{QStringLiteral("value"), row.value}, {QStringLiteral("label"), row.label}});
    }
    return list;
}

QString ReportSheetModel::accessibleDescription() const
{
    const std::optional<ReportCard> made = card();
    if (!made)
        return {};
    QStringList parts{made->title()};
    for (const ReportCard::Row& row : made->rows(m_environment.locale))
        parts << row.value + u' ' + row.label;
    // Added only when there is one, so the joined text does not end in a stray separator.
    if (const QString friendLine = made->bestFriendLine(); !friendLine.isEmpty())
        parts << friendLine;
    return parts.join(QStringLiteral(". "));
}

void ReportSheetModel::setProblem(const QString& problem)
{
    if (problem == m_problem)
        return;
    m_problem = problem;
    emit problemChanged();
}

void ReportSheetModel::load()
{
    if (m_loadStarted)
        return;
    // Set before the coroutine starts, so a second call during the wait does not send another
    // request; m_loaded turns true only at the end.
    m_loadStarted = true;
    if (!m_environment.loadYear) {
        m_loaded = true;
        emit cardChanged();
        return;
    }
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle.
    runLoad(m_alive);
}

// `alive` is taken by value so that the coroutine's frame owns a reference; a reference to the
// member would dangle once the model is gone.
QCoro::Task<> ReportSheetModel::runLoad(std::shared_ptr<bool> alive)
{
    std::optional<CloudYear> year;
    try {
        // Without the catch below, an exception would skip the rest and leave `loaded` false for
        // good.
        year = co_await m_environment.loadYear();
    } catch (...) {
        // The store answers none on its failures; anything else counts as no answer too.
        year.reset();
    }
    // The sheet went away meanwhile: nothing is stored.
    if (!*alive)
        co_return;
    // Both members are set before the signal, since its receivers read them straight away.
    m_friends = std::move(year);
    m_loaded = true;
    emit cardChanged();
}

void ReportSheetModel::saveImage()
{
    const std::optional<ReportCard> made = card();
    if (!made)
        return;
    // Rendered before the location is asked for, so the file shows the card as it was when saving
    // began, however long the choice takes.
    const QImage picture = made->render(m_environment.locale);
    if (picture.isNull() || !m_environment.chooseLocation)
        return;
    const std::optional<QString> path = m_environment.chooseLocation(fileName());
    // Cancelling is no failure: an earlier problem stays as it was and no event is sent.
    if (!path || path->isEmpty())
        return;
    try {
        Raster::writePNG(picture, *path);
    } catch (const TarvelKit::Error& error) {
        qCWarning(lcReportCard) << "cannot save the report card to" << *path << ":" << error.describe();
        setProblem(QCoreApplication::translate("ReportCard", "The picture could not be saved. Try another location."));
        return;
    }
    // A success clears the sentence of an earlier failed attempt.
    setProblem(QString());
    if (m_environment.capture)
        m_environment.capture(QStringLiteral("report_card_saved"));
}

// Failures here are only logged; `problem` belongs to saving and is left alone.
void ReportSheetModel::shareImage()
{
    const std::optional<ReportCard> made = card();
    if (!made)
        return;
    const QImage picture = made->render(m_environment.locale);
    if (picture.isNull() || !m_environment.writeTemporary)
        return;
    QByteArray bytes;
    try {
        bytes = Raster::pngData(picture);
    } catch (const TarvelKit::Error& error) {
        qCWarning(lcReportCard) << "cannot encode the report card:" << error.describe();
        return;
    }
    const std::optional<QString> path = m_environment.writeTemporary(fileName(), bytes);
    if (!path) {
        qCWarning(lcReportCard) << "cannot write the report card for sharing";
        return;
    }
    // The menu needs an active window; without one the written file remains and no event is sent.
    if (!m_environment.hasActiveWindow || !m_environment.hasActiveWindow() || !m_environment.picker)
        return;
    const QPoint at = m_environment.pointer ? m_environment.pointer() : QPoint();
    // The event depends on show() returning true, so it must stay the left operand.
    if (m_environment.picker->show({{*path}, {}}, at) && m_environment.capture)
        m_environment.capture(QStringLiteral("report_card_shared"));
}

#include "moc_ReportSheetModel.cpp"
