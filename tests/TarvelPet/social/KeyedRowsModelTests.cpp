// The rows kept by key under the litter cards and kitten tiles: each new list keeps the row of
// every record that stays (a persistent index still points at it), and only changed records
// report a change.

#include "social/view/KeyedRowsModel.h"

#include "cloud/models/CloudLitter.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

namespace {

// The id serves as the key and the status as the content: two litters with one id but different
// statuses are the same row with a change.
CloudLitter keyedLitter(const char* id, const char* status = "requested")
{
    CloudLitter litter;
    litter.id = QString::fromLatin1(id);
    litter.status = QString::fromLatin1(status);
    return litter;
}

// Wraps each litter in a QVariant, the form setValues() takes.
QVariantList keyedList(std::initializer_list<CloudLitter> litters)
{
    QVariantList out;
    for (const CloudLitter& litter : litters)
        out.append(QVariant::fromValue(litter));
    return out;
}

// Reads through data() and ValueRole, the way a view does, so it shows the order that views get.
QStringList idsOf(const KeyedRowsModel& model)
{
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row)
        out.append(model.data(model.index(row), KeyedRowsModel::ValueRole).value<CloudLitter>().id);
    return out;
}

} // namespace

// Each case fills a new model with one list, replaces it with a second and counts the signals sent
// between the two. The persistent indexes taken in between show whether the rows really moved
// along with their records.
TEST(KeyedRowsModel, RowsFollowTheirRecords)
{
    struct Case {
        const char* name;
        QVariantList before;
        QVariantList after;
        // These four are numbers of signals. Rows come and go one at a time: "all new" turns a
        // into x and y with one removal and two insertions. "reversed" takes two moves: a b c
        // becomes c a b, then c b a, and the last row is already in place.
        int inserted;
        int removed;
        int moved;
        int changed;
    } cases[] = {
        {"same list", keyedList({keyedLitter("a"), keyedLitter("b")}), keyedList({keyedLitter("a"), keyedLitter("b")}), 0, 0, 0, 0},
        {"one changes", keyedList({keyedLitter("a"), keyedLitter("b")}),
         keyedList({keyedLitter("a"), keyedLitter("b", "born")}), 0, 0, 0, 1},
        {"one comes first", keyedList({keyedLitter("a"), keyedLitter("b")}),
         keyedList({keyedLitter("c"), keyedLitter("a"), keyedLitter("b")}), 1, 0, 0, 0},
        {"one goes", keyedList({keyedLitter("a"), keyedLitter("b"), keyedLitter("c")}),
         keyedList({keyedLitter("a"), keyedLitter("c")}), 0, 1, 0, 0},
        {"reversed", keyedList({keyedLitter("a"), keyedLitter("b"), keyedLitter("c")}),
         keyedList({keyedLitter("c"), keyedLitter("b"), keyedLitter("a")}), 0, 0, 2, 0},
        {"all new", keyedList({keyedLitter("a")}), keyedList({keyedLitter("x"), keyedLitter("y")}), 2, 1, 0, 0},
        {"emptied", keyedList({keyedLitter("a"), keyedLitter("b")}), QVariantList{}, 0, 2, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyedRowsModel model;
        // Watches the model's signals against its contents all along and aborts the test at the
        // first contradiction.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        model.setValues(c.before);
        // Taken before the second list is set: a persistent index follows its row only if it
        // exists when the row moves.
        std::map<QString, QPersistentModelIndex> kept;
        for (int row = 0; row < model.rowCount(); ++row)
            kept[idsOf(model)[row]] = QPersistentModelIndex(model.index(row));

        // The spies start after the first setValues(), so filling the empty model is not counted.
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        model.setValues(c.after);

        QStringList expected;
        for (const QVariant& value : c.after)
            expected.append(value.value<CloudLitter>().id);
        EXPECT_EQ(idsOf(model), expected);
        EXPECT_EQ(inserted.count(), c.inserted);
        EXPECT_EQ(removed.count(), c.removed);
        EXPECT_EQ(moved.count(), c.moved);
        EXPECT_EQ(changed.count(), c.changed);
        EXPECT_EQ(reset.count(), 0) << "a reset would make every card anew";
        // Every record that stayed is still where its persistent index points.
        for (const auto& [id, index] : kept) {
            // The record is gone from the new list, so its index has nothing left to point at.
            if (!expected.contains(id))
                continue;
            ASSERT_TRUE(index.isValid()) << id.toStdString();
            EXPECT_EQ(model.data(index, KeyedRowsModel::ValueRole).value<CloudLitter>().id, id);
        }
    }
}

// Maps are kept by their key too; records without one by their place, and twins by their order.
TEST(KeyedRowsModel, MapsAndRecordsWithoutKeys)
{
    // The first two maps share the key "a" and the third has no key at all.
    KeyedRowsModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setValues({QVariantMap{{"id", "a"}, {"n", 1}}, QVariantMap{{"id", "a"}, {"n", 2}}, QVariantMap{{"n", 3}}});
    // The second "a" is kept as a row of its own and not merged with the first.
    EXPECT_EQ(model.count(), 3);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    model.setValues({QVariantMap{{"id", "a"}, {"n", 1}}, QVariantMap{{"id", "a"}, {"n", 5}}, QVariantMap{{"n", 3}}});
    // Only the second twin differs, 2 becoming 5. Matched by their order, the twins give one
    // change and no insertion, and the record without a key is found again by its place.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(inserted.count(), 0);
    EXPECT_EQ(model.data(model.index(1), KeyedRowsModel::ValueRole).toMap().value("n"), 5);
}
