#pragma once

// A list of records that keeps its rows by a key: each new list is laid over the old one row by
// row, so a view's delegate for a record that stays (same key) lives on and only sees its value
// change, while records that come or go insert or remove their own rows. The litter cards and
// kitten tiles are kept this way, so a kitten name being typed or a card's sentence of a failed
// answer outlives the refresh of the litter list.
//
// A record is a gadget (CloudLitter, CloudLitterKitten …) or a map; `key` names the property (or
// map entry) whose text names it, "id" by default. Records without that key are kept by position.
// Two records with the same key are told apart by their order. Main thread; QML sets `values`.

#include <QAbstractListModel>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class KeyedRowsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList values READ values WRITE setValues NOTIFY valuesChanged)
    Q_PROPERTY(QString key READ key WRITE setKey NOTIFY keyChanged)
    Q_PROPERTY(int count READ count NOTIFY valuesChanged)

public:
    enum Role {
        ValueRole = Qt::UserRole + 1, // "value": the record
        KeyRole,                      // "key": the text that keeps its row
    };
    Q_ENUM(Role)

    explicit KeyedRowsModel(QObject* parent = nullptr);

    const QVariantList& values() const { return m_values; }
    void setValues(const QVariantList& values);
    const QString& key() const { return m_key; }
    void setKey(const QString& key);
    int count() const { return int(m_values.size()); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void valuesChanged();
    void keyChanged();

private:
    QStringList keysOf(const QVariantList& values) const;

    QString m_key = QStringLiteral("id");
    QVariantList m_values;
    QStringList m_keys;
};
