/*
 * Lays a new list of records over the old one with the fewest kinds of disturbance a view can
 * follow: removals, moves, inserts and value changes. Two parallel lists hold the rows, the key
 * and the record of a row sharing one position, so each structural change must be made to both
 * between its begin and end calls.
 */
#include "KeyedRowsModel.h"

#include <QMetaProperty>
#include <QVariantMap>

KeyedRowsModel::KeyedRowsModel(QObject* parent) : QAbstractListModel(parent) {}

// Gives each record a text such as "k:7" for id 7 or "#:2" for a keyless record at position 2.
// Repeats get a counter: a second id 7 becomes "k:7", the separator and 1. setValues() needs this,
// since it finds rows by key alone.
QStringList KeyedRowsModel::keysOf(const QVariantList& values) const
{
    QStringList keys;
    keys.reserve(values.size());
    QHash<QString, int> seen;
    for (qsizetype i = 0; i < values.size(); ++i) {
        const QVariant& value = values[i];
        QVariant named;
        if (value.metaType() == QMetaType::fromType<QVariantMap>()) {
            named = value.toMap().value(m_key);
        } else if (const QMetaObject* meta = value.metaType().metaObject()) {
            // The name is read from the record's own property; an unknown one gives −1 and the
            // position is used.
            const int property = meta->indexOfProperty(m_key.toUtf8().constData());
            if (property >= 0)
                named = meta->property(property).readOnGadget(value.constData());
        }
        // Without a key the position keeps the row; the prefixes keep both kinds apart.
        QString key = named.isValid() ? QStringLiteral("k:") + named.toString() : QStringLiteral("#:") + QString::number(i);
        const int times = seen[key]++;
        if (times > 0)
            key += u'\x1f' + QString::number(times);
        keys.append(key);
    }
    return keys;
}

// Old and new keys cannot be compared, so the model is reset and views rebuild their delegates.
void KeyedRowsModel::setKey(const QString& key)
{
    if (key == m_key)
        return;
    m_key = key;
    beginResetModel();
    m_keys = keysOf(m_values);
    endResetModel();
    emit keyChanged();
}

// From A, B, C to C, A, D: B is removed, C moves from row 1 to row 0, A is in place and D is
// inserted at row 2.
void KeyedRowsModel::setValues(const QVariantList& values)
{
    const QStringList keys = keysOf(values);
    // Rows whose record is gone, from the end so the rows before keep their numbers.
    for (qsizetype row = m_keys.size() - 1; row >= 0; --row) {
        if (keys.contains(m_keys[row]))
            continue;
        beginRemoveRows(QModelIndex(), int(row), int(row));
        m_keys.removeAt(row);
        m_values.removeAt(row);
        endRemoveRows();
    }
    // Then row by row: the record in place, one moved up from further down, or a new one.
    for (qsizetype row = 0; row < keys.size(); ++row) {
        if (row < m_keys.size() && m_keys[row] == keys[row]) {
            if (!(m_values[row] == values[row])) {
                m_values[row] = values[row];
                emit dataChanged(index(int(row)), index(int(row)), {ValueRole});
            }
            continue;
        }
        // Rows before this one are already settled, so the search starts after it.
        const qsizetype from = m_keys.indexOf(keys[row], row + 1);
        if (from >= 0) {
            beginMoveRows(QModelIndex(), int(from), int(from), QModelIndex(), int(row));
            m_keys.move(from, row);
            m_values.move(from, row);
            endMoveRows();
            // The move carried the old record along, so a changed value is announced separately,
            // at its new row.
            if (!(m_values[row] == values[row])) {
                m_values[row] = values[row];
                emit dataChanged(index(int(row)), index(int(row)), {ValueRole});
            }
            continue;
        }
        beginInsertRows(QModelIndex(), int(row), int(row));
        m_keys.insert(row, keys[row]);
        m_values.insert(row, values[row]);
        endInsertRows();
    }
    emit valuesChanged();
}

int KeyedRowsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_values.size());
}

// KeyRole returns the prefixed key, such as "k:7", not the bare id.
QVariant KeyedRowsModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    if (role == ValueRole)
        return m_values[index.row()];
    if (role == KeyRole)
        return m_keys[index.row()];
    return {};
}

QHash<int, QByteArray> KeyedRowsModel::roleNames() const
{
    return {{ValueRole, "value"}, {KeyRole, "key"}};
}

#include "moc_KeyedRowsModel.cpp"
