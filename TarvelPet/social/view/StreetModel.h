#pragma once

// The street's values: one house per friend as the social store last loaded it, with its status
// words and its pets' portrait addresses, and the reload loop: while the street is shown it loads
// at once, then again after each minute; hiding it ends the loop, showing it again loads at once.

#include <QObject>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

class CloudClient;
class CloudSocial;
struct CloudPetCardFile;

struct StreetEnvironment {
    CloudSocial* social = nullptr; // CloudSocial::shared() when unset
    CloudClient* client = nullptr; // CloudClient::shared() when unset (portrait addresses)
    // Waits that many seconds; the pages' pause (PageLife::pause) when unset.
    std::function<QCoro::Task<>(double seconds)> sleep;
};

class StreetModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Whether the street is on screen; the view binds it to its visibility.
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)
    // {userId, name, avatar, open, homeText, emptyText, opacity, level,
    //  pets: [{id, name, status, portrait}]}
    Q_PROPERTY(QVariantList houses READ houses NOTIFY housesChanged)

public:
    static constexpr double reloadSeconds = 60;

    explicit StreetModel(QObject* parent = nullptr);
    explicit StreetModel(StreetEnvironment environment, QObject* parent = nullptr);

    bool shown() const { return m_shown; }
    void setShown(bool shown);
    QVariantList houses() const;

    // The status word of a pet by what it is doing.
    static QString statusText(const std::optional<QString>& doing);
    // The public address of a portrait: its store without "supabase:" is the bucket.
    static QUrl portraitURL(const CloudClient& client, const CloudPetCardFile& portrait);

signals:
    void shownChanged();
    void housesChanged();

private:
    QCoro::Task<> reload(quint64 round);

    StreetEnvironment m_environment;
    bool m_shown = false;
    quint64 m_round = 0; // each showing starts a round; hiding passes it
};
