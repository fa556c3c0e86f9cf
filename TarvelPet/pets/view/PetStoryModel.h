#pragma once

// The pet story on a page (PetStory.qml): the moments of the installed pet `petId`, worked out
// again whenever the pet's package changes in the world store or the page calls refresh(). Each
// moment reaches QML as a map:
//   id, kind ("photos", "joined", "learned", "renamed", "redrawn", "reissued", "born", "cameHome"),
//   icon, day ("Mar 5"), longDate ("March 5, 2025", the day's tooltip), title, strong (joined),
//   canPlay (the pet's look holds the whole pack), packId,
//   picture (joined and redrawn: the kept look's file, inside the package and present; else ""),
//   clipRoot and clipName (learned: the pack's sample when it comes from the pet's own package).
// `photos` are the package's source photos that exist ("source/photo.png", "source/photo-2.png"),
// shown only to the person whose pet it is (`isPersons`): to anybody else the story says it was
// made from photos, and shows none.
// play(packId) asks the page to perform that pack (`performRequested`). Main thread.

#include "GenerationProfile.h"
#include "ObjectPackage.h"
#include "pets/MoveSample.h"
#include "pets/PetStory.h"

#include <QLocale>
#include <QObject>
#include <QStringList>
#include <QTimeZone>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

struct PetStoryEnvironment {
    std::function<std::optional<TarvelKit::ObjectPackage>(const QString& id)> package;
    // The generation profile; none when it cannot be loaded.
    std::function<std::optional<TarvelKit::GenerationProfile>()> profile;
    DemoCatSource demoCat;
    std::function<QStringList()> languages;
    // Whether the pet is the person's here (the world store's owner rule; a pet never registered
    // and made while nobody was signed in, or before makers were recorded, is this computer's and
    // so everyone's here). Unset: nobody's, and its photos are shown to nobody.
    std::function<bool(const TarvelKit::ObjectPackage&)> isPersons;
    QLocale locale;
    QTimeZone zone = QTimeZone::systemTimeZone();

    // The app's: the world store and its owner rule, the shipped profile, the demo cat, the user's
    // languages.
    static PetStoryEnvironment app();
    // What stories made from now on start with (app() when none is set): page tests.
    static void setStarting(std::function<PetStoryEnvironment()> make);
};

class PetStoryModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString petId READ petId WRITE setPetId NOTIFY petIdChanged)
    Q_PROPERTY(QVariantList moments READ momentList NOTIFY momentsChanged)
    Q_PROPERTY(QStringList photos READ photos NOTIFY momentsChanged)

public:
    explicit PetStoryModel(QObject* parent = nullptr);

    void setEnvironment(PetStoryEnvironment environment);

    QString petId() const { return m_petId; }
    void setPetId(const QString& id);
    QVariantList momentList() const { return m_list; }
    QStringList photos() const { return m_photos; }

    Q_INVOKABLE void refresh();
    Q_INVOKABLE void play(const QString& packId);

signals:
    void petIdChanged();
    void momentsChanged();
    // The page performs the pack of this id (what playing does is the home page's).
    void performRequested(const QString& packId);

private:
    PetStoryEnvironment m_environment;
    QString m_petId;
    bool m_watching = false;
    std::optional<TarvelKit::GenerationProfile> m_profile;
    QVariantList m_list;
    QStringList m_photos;
};
