#pragma once

// The wallet history's lines as the history panel shows them: what each movement was for, when
// it happened and how many coins came or went. The panel loads the history every time it comes
// on screen, and while it shows each time the wallet's balance moves (a pack bought, a pet adopted);
// failures keep the list shown before and say nothing. Main thread.

#include "cloud/CloudAccount.h"

#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <QTimeZone>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class HistoryPanelModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(CloudAccount* account READ account WRITE setAccount NOTIFY accountChanged)
    // The panel is on screen (the page sets it): only then does a new balance load the lines.
    Q_PROPERTY(bool showing READ showing WRITE setShowing NOTIFY showingChanged)

public:
    explicit HistoryPanelModel(QObject* parent = nullptr);

    CloudAccount* account() const { return m_account; }
    void setAccount(CloudAccount* account);
    bool showing() const { return m_showing; }
    void setShowing(bool showing);

    // The panel came on screen: load the history again.
    Q_INVOKABLE void appeared();

    // The label of a reason word: the ten known words, matched exactly; any other word with its
    // "_" as spaces and each word capitalised ("some_new_thing" → "Some New Thing").
    Q_INVOKABLE static QString reasonLabel(const QString& reason);
    // "+250" for coins in, "0" and "-150" otherwise; plain digits, never grouped.
    Q_INVOKABLE static QString amountText(qint64 amount);
    // When a movement happened, in the user's locale and time zone: month, day and time ("Mar 1,
    // 2:30 PM"), with the year too when it is not the year of `now` ("Mar 1, 2024, 2:30 PM"), so
    // lines of different years never read alike.
    static QString stampText(const QDateTime& when, const QDateTime& now, const QLocale& locale = QLocale(),
                             const QTimeZone& zone = QTimeZone::systemTimeZone());
    // The same against the current time (QML).
    Q_INVOKABLE QString stampText(const QDateTime& when) const;

signals:
    void accountChanged();
    void showingChanged();

private:
    // The user record changed: a new balance means new lines.
    void meChanged();

    QPointer<CloudAccount> m_account;
    QMetaObject::Connection m_meConnection;
    bool m_showing = false;
    // The wallet as last seen (balance, held), for telling a movement from another change.
    std::optional<std::pair<qint64, qint64>> m_coins;
};
