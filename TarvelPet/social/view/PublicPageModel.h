#pragma once

// The state of the sheet that gives one of the user's pets a public page on the web site: a page
// anyone with its link can open, showing the pet's picture, card and a 10-second clip of it.
//
// "Make Public" (and "Update Clip", the same again) registers the pet when it has no cloud record
// yet, backs it up, renders the clip into the private folder, uploads it to "pet-media" at
// "<user>/<cloud pet>/life.mp4", registers it ("set_pet_file"), removes the local clip and sets the
// pet's visibility to "public" ("update_pet"); the link is then "https://<web domain>/p/<code>".
// "Make Private" sets the visibility to "friends". One operation at a time; a failure stops the
// sequence where it happens and shows its sentence in `problem`, keeping what was done before.
// The clip file is removed on every path once it exists.
//
// "Make Private" is offered whenever the pet has a cloud record, not only after a publish in this
// sheet: the sheet never asks the backend whether the page is public, so a page published in an
// earlier sitting must be reachable too. After a switch to private it goes until the next publish.
//
// Closing the sheet does not stop a running operation; it runs to its end with nothing left to
// show its outcome. Main thread.

#include "cloud/CloudPet.h"

#include <ObjectPackage.h>

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

class CloudAccount;
class CloudClient;

struct PublicPageEnvironment {
    CloudClient* client = nullptr; // CloudClient::shared() when null
    // Whose the pet is (CloudAccount::ownsPackage); CloudAccount::shared() when null.
    CloudAccount* account = nullptr;
    // The pet's cloud record, registering it first when it has none (registeredCloudPet).
    std::function<QCoro::Task<CloudPet>(TarvelKit::ObjectPackage)> registered;
    // The pet's backup (the shared CloudBackup); it reports its own failures.
    std::function<QCoro::Task<>(TarvelKit::ObjectID)> backUp;
    // Renders the pet's 10-second life clip as MP4 into the given file; throws on failure.
    std::function<QCoro::Task<>(TarvelKit::ObjectPackage, QString)> lifeClip;
    // The folder the clip is written to (the private folder when empty).
    std::function<std::optional<QString>()> clipFolder;
    // A package of the user's library by id (the shelf's when empty).
    std::function<std::optional<TarvelKit::ObjectPackage>(const QString&)> package;
    std::function<QStringList()> languages;
    // The product's web domain (the cloud configuration's when empty).
    std::function<QString()> webDomain;
    // Usage events (Analytics when empty).
    std::function<void(const QString&)> capture;
    // Puts the text on the clipboard / opens an address (QClipboard / QDesktopServices when empty).
    std::function<void(const QString&)> copy;
    std::function<void(const QUrl&)> open;

    // What the app fills (without a clip maker publishing fails with a sentence).
    static PublicPageEnvironment& app();
};

class PublicPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The pet's package id in the user's library.
    Q_PROPERTY(QString packageId READ packageId WRITE setPackageId NOTIFY packageChanged)
    Q_PROPERTY(QString petName READ petName NOTIFY packageChanged)
    Q_PROPERTY(QString title READ title NOTIFY packageChanged)
    Q_PROPERTY(QString explanation READ explanation NOTIFY packageChanged)
    Q_PROPERTY(bool working READ working NOTIFY stateChanged)
    Q_PROPERTY(QString problem READ problem NOTIFY stateChanged)
    // The page link with and without "https://"; empty until a publish in this sheet.
    Q_PROPERTY(QString link READ link NOTIFY stateChanged)
    Q_PROPERTY(QString linkText READ linkText NOTIFY stateChanged)
    Q_PROPERTY(bool offersPrivate READ offersPrivate NOTIFY stateChanged)
    Q_PROPERTY(QString mainTitle READ mainTitle NOTIFY stateChanged)

public:
    explicit PublicPageModel(QObject* parent = nullptr);
    explicit PublicPageModel(PublicPageEnvironment services, QObject* parent = nullptr);
    ~PublicPageModel() override;

    static constexpr double tokenValidity = 60;

    const QString& packageId() const { return m_packageId; }
    void setPackageId(const QString& id);
    QString petName() const;
    QString title() const;
    QString explanation() const;
    bool working() const { return m_working; }
    const QString& problem() const { return m_problem; }
    QString link() const { return m_published ? m_published->toString() : QString(); }
    QString linkText() const;
    bool offersPrivate() const;
    QString mainTitle() const;

    // The page link of a pet code on a web domain: the code is one encoded path segment. Empty
    // when the domain is empty or the text does not form an address.
    static QUrl pageLink(const QString& webDomain, const QString& code);
    // The clip's place in "pet-media".
    static QString clipPath(const QString& userId, const QString& cloudPetId);

    // The buttons: "Make Public" / "Update Clip" (true) and "Make Private" (false). Nothing
    // happens while an operation runs.
    Q_INVOKABLE void setPublic(bool makePublic);
    QCoro::Task<> run(bool makePublic);

    Q_INVOKABLE void copyLink() const;
    Q_INVOKABLE void openLink() const;

signals:
    void packageChanged();
    void stateChanged();

private:
    std::optional<TarvelKit::ObjectPackage> package() const;
    void refreshRecord();

    PublicPageEnvironment m_services;
    QString m_packageId;
    bool m_working = false;
    QString m_problem;
    std::optional<QUrl> m_published;
    bool m_hasRecord = false;
    bool m_madePrivate = false; // switched to private in this sheet, not published since
};
