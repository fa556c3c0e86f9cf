/*
 * Backs the sheet that puts one pet up for adoption, either showing its current listing or taking
 * a price and a note for a new one. Nothing is cached about the pet: its package is looked up on
 * the shelf by id at each use, and its listing in the hall. Requests run as detached coroutines
 * that can outlive the sheet, so they are free functions that hold it through a guarded pointer.
 * Changes in the hall come back through its signal, and edits through the form signal.
 */
#include "RehomeSheetModel.h"

#include "HallFigures.h"
#include "base/AppLanguage.h"

#include "base/CloudAccountSupport.h"
#include "social/CloudHall.h"
#include "world/Shelf.h"

#include <algorithm>
#include <QLocale>

using namespace TarvelKit;

namespace {

// Package, note and callback are taken by value so that they live in the coroutine across the
// wait. The hall is a reference and must outlive the request.
QCoro::Task<> rehomeSheetList(QPointer<RehomeSheetModel> sheet, CloudHall& hall, ObjectPackage package, qint64 price,
                              QString note, std::function<void(std::optional<QString>)> done)
{
    QCoro::Task<std::optional<QString>> listing = hall.list(std::move(package), price, std::move(note));
    const std::optional<QString> answer = co_await std::move(listing);
    // `done` captures the raw model pointer, so it may run only while the guarded pointer is still
    // set.
    if (sheet)
        done(answer);
}

QCoro::Task<> rehomeSheetTakeDown(QPointer<RehomeSheetModel> sheet, CloudHall& hall, ObjectPackage package)
{
    QCoro::Task<> unlisting = hall.unlist(std::move(package));
    co_await std::move(unlisting);
    if (sheet)
        emit sheet->close();
}

// Touches only the hall, so it needs no guard for the sheet.
QCoro::Task<> rehomeSheetRefresh(CloudHall& hall)
{
    co_await hall.refresh();
}

} // namespace

RehomeSheetModel::RehomeSheetModel(QObject* parent) : RehomeSheetModel(CloudHall::shared(), Shelf::shared(), parent) {}

RehomeSheetModel::RehomeSheetModel(CloudHall& hall, Shelf& shelf, QObject* parent)
    : QObject(parent), m_hall(&hall), m_shelf(&shelf), m_priceText(QLocale().toString(startingPrice))
{
    connect(m_hall, &CloudHall::listingsChanged, this, &RehomeSheetModel::listingChanged);
}

std::optional<ObjectPackage> RehomeSheetModel::package() const
{
    if (m_petId.isEmpty())
        return std::nullopt;
    return m_shelf->templateFor(ObjectID(m_petId));
}

void RehomeSheetModel::setPetId(const QString& id)
{
    if (id == m_petId)
        return;
    m_petId = id;
    emit petChanged();
    // The listing lines are looked up by pet, so they change with the id even when the hall's
    // listings have not.
    emit listingChanged();
}

QString RehomeSheetModel::petName() const
{
    const std::optional<ObjectPackage> pet = package();
    return pet ? pet->manifest.name.resolved(appLanguages()) : QString();
}

QString RehomeSheetModel::title() const
{
    return tr("Find %1 a New Home").arg(petName());
}

void RehomeSheetModel::setPriceText(const QString& text)
{
    if (text == m_priceText)
        return;
    m_priceText = text;
    emit formChanged();
}

void RehomeSheetModel::setNote(const QString& note)
{
    if (note == m_note)
        return;
    m_note = note;
    emit formChanged();
}

std::optional<qint64> RehomeSheetModel::price() const
{
    bool ok = false;
    // In a US English locale "1,200" reads as 1200, while "12.5" or an empty field gives none.
    const qint64 value = QLocale().toLongLong(m_priceText.trimmed(), &ok);
    if (!ok) // a plain number typed without the locale's grouping
        return std::nullopt;
    return value;
}

bool RehomeSheetModel::canList() const
{
    const std::optional<qint64> p = price();
    return !m_working && p && *p >= CloudHall::lowestPrice && *p <= CloudHall::highestPrice && package();
}

bool RehomeSheetModel::canStepUp() const
{
    // An unreadable price falls back to the limit itself, which makes the comparison false and
    // disables the button. canStepDown does the same with the lower limit.
    return price().value_or(CloudHall::highestPrice) < CloudHall::highestPrice;
}

bool RehomeSheetModel::canStepDown() const
{
    return price().value_or(CloudHall::lowestPrice) > CloudHall::lowestPrice;
}

void RehomeSheetModel::setPrice(qint64 price)
{
    setPriceText(QLocale().toString(price));
}

void RehomeSheetModel::stepUp()
{
    // The clamp shortens the last step and also pulls in a price typed out of range: with a range
    // of 100 to 50000, 49950 goes to 50000 and −500 goes to 100.
    if (const std::optional<qint64> p = price(); p && *p < CloudHall::highestPrice)
        setPrice(std::clamp(*p + step, CloudHall::lowestPrice, CloudHall::highestPrice));
}

void RehomeSheetModel::stepDown()
{
    if (const std::optional<qint64> p = price(); p && *p > CloudHall::lowestPrice)
        setPrice(std::clamp(*p - step, CloudHall::lowestPrice, CloudHall::highestPrice));
}

QString RehomeSheetModel::payoutLine() const
{
    // An unreadable price counts as 0 here, so the line can be shown while the user is still
    // typing.
    return tr("You get %1 after TarvelPet's %2%").arg(QString::number(hall::payout(price().value_or(0))),
                                                       QString::number(hall::feePercent));
}

qint64 RehomeSheetModel::listedPrice() const
{
    const std::optional<ObjectPackage> pet = package();
    if (!pet)
        return -1;
    const std::optional<CloudPetListing> listing = m_hall->myListing(*pet);
    return listing ? listing->priceCoins : -1;
}

QString RehomeSheetModel::listedLine() const
{
    const qint64 listed = listedPrice();
    if (listed < 0)
        return QString();
    if (listed == 1)
        return tr("%1 is in the Adoption Hall for one paw coin.").arg(petName());
    // The number passed to tr() picks the plural form; the visible figure is filled in by arg().
    return tr("%1 is in the Adoption Hall for %2 paw coins.", nullptr, int(listed)).arg(petName(), QString::number(listed));
}

void RehomeSheetModel::appeared()
{
    startDetached(rehomeSheetRefresh(*m_hall));
}

void RehomeSheetModel::list()
{
    const std::optional<ObjectPackage> pet = package();
    if (!canList() || !pet)
        return;
    // Set before the request starts, so that canList() refuses a second press until the answer
    // arrives.
    m_working = true;
    m_problem.clear();
    emit formChanged();
    // Kept apart from the field, which can be edited during the wait; the closing sentence must
    // name the price that was sent.
    const qint64 asked = *price();
    startDetached(rehomeSheetList(this, *m_hall, *pet, asked, m_note, [this, asked](std::optional<QString> answer) {
        m_problem = answer.value_or(QString());
        m_working = false;
        emit formChanged();
        // No answer and an empty answer both count as success. Any other text stays in `problem`
        // and leaves the sheet open for another try.
        if (m_problem.isEmpty()) {
            emit listed(tr("%1 is in the Adoption Hall now, for %2 paw coins.", nullptr, int(asked))
                            .arg(petName(), QString::number(asked)));
            emit close();
        }
    }));
}

void RehomeSheetModel::takeDown()
{
    if (const std::optional<ObjectPackage> pet = package())
        startDetached(rehomeSheetTakeDown(this, *m_hall, *pet));
    else
        emit close();
}

#include "moc_RehomeSheetModel.cpp"
