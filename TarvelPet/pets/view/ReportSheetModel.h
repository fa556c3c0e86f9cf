#pragma once

// The report card sheet's state (ReportSheet.qml): the pet of `petId`, its card made afresh each
// time it is shown, saved or shared (so all three show the same data at that moment, the diary's
// latest counts included), and the account's social year, loaded once when the sheet opens.
//
// Until the load has finished `loaded` is false and the card shows only what this computer
// counted; the load never fails aloud (signed out, a failed request or an unreadable reply leave
// the social rows out). A sheet that goes away before the answer comes stores nothing.
//
// Save Image asks where (PNG only, "<name> <year> · TarvelPet.png" proposed, the name made one
// safe file-name component) and writes the picture atomically; a write that fails shows `problem`
// in the sheet and sends nothing; a saved picture sends "report_card_saved". Share writes the
// picture into the private temporary folder (0600, replacing an earlier share of that name,
// removed when the app quits) and opens the share menu at the pointer; opening it sends
// "report_card_shared". Main thread.

#include "cloud/models/CloudYear.h"
#include "life/PetDiary.h"
#include "pets/ReportCard.h"

#include "ObjectPackage.h"

#include <QImage>
#include <QObject>
#include <QPoint>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>
#include <QCoro/QCoroTask>

class Clock;
class SharePicker;

struct ReportSheetEnvironment {
    // The installed pet of an id, or none.
    std::function<std::optional<TarvelKit::ObjectPackage>(const QString& id)> package;
    // The time the card's year is taken from.
    const Clock* clock = nullptr;
    // The pet's totals of a year on this computer.
    std::function<PetDiary::Year(const QString& id, int year)> diary;
    // The account's social year; none when signed out or on any failure.
    std::function<QCoro::Task<std::optional<CloudYear>>()> loadYear;
    // Asks where to save, proposing a file name; the chosen path, or none when cancelled.
    std::function<std::optional<QString>(const QString& proposedName)> chooseLocation;
    // Writes a file into the private temporary folder, replacing one of that name; its path.
    std::function<std::optional<QString>(const QString& name, const QByteArray& bytes)> writeTemporary;
    // Whether a window of the app is active, and where the pointer is (global).
    std::function<bool()> hasActiveWindow;
    std::function<QPoint()> pointer;
    SharePicker* picker = nullptr;
    std::function<void(const QString& event)> capture;
    std::function<QStringList()> languages;
    QLocale locale;

    // The app's: the world store, the system clock, the pet diary, the social store, the save
    // dialog, the private folder, the share menu and analytics.
    static ReportSheetEnvironment app();
    // What sheets made from now on start with (app() when none is set): previews and page tests
    // put their own world in before QML makes a sheet.
    static void setStarting(std::function<ReportSheetEnvironment()> make);
};

class ReportSheetModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The installed pet's id ("author/name").
    Q_PROPERTY(QString petId READ petId WRITE setPetId NOTIFY petIdChanged)
    // "<name>'s Year".
    Q_PROPERTY(QString title READ title NOTIFY cardChanged)
    // Whether the social year's load has finished, whatever its answer.
    Q_PROPERTY(bool loaded READ loaded NOTIFY cardChanged)
    // The card's rows as {value, label} maps, and its texts for a screen reader.
    Q_PROPERTY(QVariantList rows READ rowList NOTIFY cardChanged)
    Q_PROPERTY(QString accessibleDescription READ accessibleDescription NOTIFY cardChanged)
    // The sentence of a save that failed; empty when there is none.
    Q_PROPERTY(QString problem READ problem NOTIFY problemChanged)

public:
    explicit ReportSheetModel(QObject* parent = nullptr);
    ~ReportSheetModel() override;

    // Tests put their own world, clock, diary and store in before the sheet opens.
    void setEnvironment(ReportSheetEnvironment environment) { m_environment = std::move(environment); }

    QString petId() const { return m_petId; }
    void setPetId(const QString& id);
    QString title() const;
    bool loaded() const { return m_loaded; }
    QVariantList rowList() const;
    QString accessibleDescription() const;
    QString problem() const { return m_problem; }
    const std::optional<CloudYear>& friends() const { return m_friends; }

    // The card as it is now; none when the pet is not installed.
    std::optional<ReportCard> card() const;
    // Its picture at full size; null when there is no card.
    QImage cardImage() const;
    // "<name> <year> · TarvelPet.png" of the card.
    QString fileName() const;

    // Called by QML when the sheet opens: loads the social year once.
    Q_INVOKABLE void load();
    // "Save Image" and "Share".
    Q_INVOKABLE void saveImage();
    Q_INVOKABLE void shareImage();

signals:
    void petIdChanged();
    void cardChanged();
    void problemChanged();

private:
    QCoro::Task<> runLoad(std::shared_ptr<bool> alive);
    void setProblem(const QString& problem);
    QStringList languages() const;
    std::optional<TarvelKit::ObjectPackage> package() const;

    ReportSheetEnvironment m_environment;
    QString m_petId;
    std::optional<CloudYear> m_friends;
    bool m_loaded = false;
    bool m_loadStarted = false;
    QString m_problem;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
