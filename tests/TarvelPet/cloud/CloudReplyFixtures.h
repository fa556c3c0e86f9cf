#pragma once

// The canned replies of the backend's procedures (replies/<procedure>.json, one per procedure, the
// ones the fake backend serves) and small edits of them for the decoding tables.

#include "cloud/models/CloudModels.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <gtest/gtest.h>

namespace CloudReplyFixtures {

inline QString folder()
{
    // The test data folder need not exist: resolve ".." as text.
    return QDir::cleanPath(QStringLiteral(TARVEL_TEST_DATA "/../TarvelPet/cloud/replies"));
}

inline QByteArray bytes(const QString& procedure)
{
    QFile file(folder() + u'/' + procedure + QStringLiteral(".json"));
    if (!file.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "no canned reply " << file.fileName().toStdString();
    return file.readAll();
}

inline TarvelKit::JSONValue tree(const QString& procedure)
{
    return TarvelKit::JSONValue::parse(bytes(procedure));
}

// The value at a dotted path ("0.stats.likes"): object members by name, array elements by index.
// The last piece may name a member that does not exist yet.
inline TarvelKit::JSONValue::Object& parentOf(TarvelKit::JSONValue& root, const QString& path, QString& last)
{
    QStringList pieces = path.split(u'.');
    last = pieces.takeLast();
    TarvelKit::JSONValue* at = &root;
    for (const QString& piece : pieces) {
        if (auto* array = at->array())
            at = &array->at(piece.toUInt());
        else
            at = &at->object()->at(piece);
    }
    if (auto* array = at->array()) {
        // An element as the last piece: wrap so that the caller edits it through its index.
        static thread_local TarvelKit::JSONValue::Object none;
        ADD_FAILURE() << "edit paths end at a member, not at element " << last.toStdString() << " of "
                      << array->size();
        return none;
    }
    return *at->object();
}

inline void remove(TarvelKit::JSONValue& root, const QString& path)
{
    QString last;
    TarvelKit::JSONValue::Object& parent = parentOf(root, path, last);
    EXPECT_EQ(parent.erase(last), 1u) << "nothing to remove at " << path.toStdString();
}

inline void set(TarvelKit::JSONValue& root, const QString& path, TarvelKit::JSONValue value)
{
    QString last;
    parentOf(root, path, last)[last] = std::move(value);
}

} // namespace CloudReplyFixtures
