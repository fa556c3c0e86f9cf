#pragma once

// The wallet history's lines as the history panel shows them: what each movement was for, when
// it happened and how many coins came or went. The panel loads the history every time it comes
// on screen; failures keep the list shown before and say nothing. Main thread.

#include "cloud/CloudAccount.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class HistoryPanelModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(CloudAccount* account READ account WRITE setAccount NOTIFY accountChanged)

public:
    explicit HistoryPanelModel(QObject* parent = nullptr);

    CloudAccount* account() const { return m_account; }
    void setAccount(CloudAccount* account);

    // The panel came on screen: load the history again.
    Q_INVOKABLE void appeared();

    // The label of a reason word: the ten known words, matched exactly; any other word with its
    // "_" as spaces and each word capitalised ("some_new_thing" → "Some New Thing").
    Q_INVOKABLE static QString reasonLabel(const QString& reason);
    // "+250" for coins in, "0" and "-150" otherwise; plain digits, never grouped.
    Q_INVOKABLE static QString amountText(qint64 amount);

signals:
    void accountChanged();

private:
    QPointer<CloudAccount> m_account;
};
