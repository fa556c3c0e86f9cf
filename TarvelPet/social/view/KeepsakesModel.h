#pragma once

// The keepsakes sheet's state: its tab ("postcards" when it opens), the postcards as tiles
// (picture address in "pet-media", caption, date) and the guestbook as lines (name, owner and
// first visit, visits, separator), read from the social store as it publishes them. `open()` asks
// the store to load both lists; the load's end is not awaited by anything, and a sheet that has
// gone by then is not touched. A postcard is shared as its picture's public address through the
// app's one share menu. Main thread.

#include "platform/SharePicker.h"
#include "social/CloudSocial.h"

#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <QPoint>
#include <QTimeZone>
#include <QCoro/QCoroTask>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

class CloudClient;

struct KeepsakesEnvironment {
    CloudSocial* social = nullptr; // CloudSocial::shared() when null
    CloudClient* client = nullptr; // CloudClient::shared() when null: public addresses
    // The store's load (loadKeepsakes when empty).
    std::function<QCoro::Task<>()> load;
    // The share menu (SharePicker::shared() when empty).
    std::function<bool(const SharePicker::Items&, QPoint)> share;
    QLocale locale;
    std::optional<QTimeZone> zone; // the system's when unset
};

class KeepsakesModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The social store (the shared one unless set).
    Q_PROPERTY(CloudSocial* social READ socialStore WRITE setSocial NOTIFY postcardsChanged)
    Q_PROPERTY(QString tab READ tab WRITE setTab NOTIFY tabChanged)
    // Maps: id, picture (QUrl, empty when the path is refused), caption, date.
    Q_PROPERTY(QVariantList postcards READ postcards NOTIFY postcardsChanged)
    // Maps: id, name, line, visits, separated, pet (CloudPetCard).
    Q_PROPERTY(QVariantList guests READ guests NOTIFY guestsChanged)

public:
    explicit KeepsakesModel(QObject* parent = nullptr);
    explicit KeepsakesModel(KeepsakesEnvironment services, QObject* parent = nullptr);

    CloudSocial* socialStore() const { return &social(); }
    void setSocial(CloudSocial* social);
    const QString& tab() const { return m_tab; }
    void setTab(const QString& tab);
    QVariantList postcards() const;
    QVariantList guests() const;

    // " visits" after a count, through the plural tables.
    static QString visitsText(qint64 visits);

    // The sheet came on screen: the store loads both lists.
    Q_INVOKABLE void open();
    // Opens the share menu for postcard `index`'s picture address at a screen point.
    Q_INVOKABLE bool share(int index, QPoint at) const;

signals:
    void tabChanged();
    void postcardsChanged();
    void guestsChanged();

private:
    CloudSocial& social() const;
    QUrl pictureAddress(const QString& path) const;
    void follow();

    KeepsakesEnvironment m_services;
    QString m_tab = QStringLiteral("postcards");
};
