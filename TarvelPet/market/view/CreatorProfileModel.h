#pragma once

// The state and actions of a creator's profile sheet: the creator's works among the market
// listing, the header picture, the totals, the creator's series packs, the friend button, and
// picks of works (closeRequested, then workPicked, once per tap).
//
// Works are matched by author id wherever the work has one. A community profile also takes works
// without an author id whose author name equals the creator's (ignoring case); the official profile
// takes the works of official authors and nothing else, so nobody becomes "Official" by their name.

#include "market/MarketSheetEnvironment.h"
#include "market/WorkSeries.h"

#include "cloud/models/CloudWork.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <vector>

class CreatorProfileModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // A text, or undefined for the official profile.
    Q_PROPERTY(QVariant authorId READ authorIdForQml WRITE setAuthorIdForQml NOTIFY creatorChanged)
    Q_PROPERTY(QString authorName READ authorName WRITE setAuthorName NOTIFY creatorChanged)
    Q_PROPERTY(bool isOfficial READ isOfficial WRITE setOfficial NOTIFY creatorChanged)
    Q_PROPERTY(QVariantList works READ worksForQml NOTIFY worksChanged)
    Q_PROPERTY(QVariant avatar READ avatarForQml NOTIFY worksChanged)
    Q_PROPERTY(qint64 totalDownloads READ totalDownloads NOTIFY worksChanged)
    Q_PROPERTY(qint64 totalFavorites READ totalFavorites NOTIFY worksChanged)
    Q_PROPERTY(QVariantList series READ seriesForQml NOTIFY seriesChanged)
    // "none", "askedByMe", "asksMe", "friend"; "" without an author id (no button).
    Q_PROPERTY(QString friendButton READ friendButton NOTIFY relationChanged)
    Q_PROPERTY(QString blurb READ blurb NOTIFY creatorChanged)

public:
    explicit CreatorProfileModel(QObject* parent = nullptr);
    CreatorProfileModel(MarketSheetEnvironment services, QObject* parent = nullptr);

    const std::optional<QString>& authorId() const { return m_authorId; }
    void setAuthorId(std::optional<QString> id);
    const QString& authorName() const { return m_authorName; }
    void setAuthorName(const QString& name);
    bool isOfficial() const { return m_official; }
    void setOfficial(bool official);

    static std::vector<CloudWork> creatorWorks(const std::vector<CloudWork>& works, const std::optional<QString>& authorId,
                                               const QString& authorName, bool isOfficial);
    std::vector<CloudWork> creatorWorks() const;
    std::optional<QString> creatorAvatar() const;
    qint64 totalDownloads() const;
    qint64 totalFavorites() const;
    std::vector<WorkSeries> creatorSeries() const;
    QString friendButton() const;
    QString blurb() const;

    // Loads the series list once (each time the sheet shows).
    Q_INVOKABLE void appeared();
    Q_INVOKABLE void addFriend();
    Q_INVOKABLE void accept();
    Q_INVOKABLE void pick(const CloudWork& work);

    QVariant authorIdForQml() const;
    void setAuthorIdForQml(const QVariant& id);
    QVariantList worksForQml() const;
    QVariant avatarForQml() const;
    QVariantList seriesForQml() const;

signals:
    void creatorChanged();
    void worksChanged();
    void seriesChanged();
    void relationChanged();
    void closeRequested();
    void workPicked(const CloudWork& work);

private:
    MarketSheetEnvironment m_services;
    std::optional<QString> m_authorId;
    QString m_authorName;
    bool m_official = false;
};
