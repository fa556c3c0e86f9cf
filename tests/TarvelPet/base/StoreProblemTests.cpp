// A store's failure sentence, set one way everywhere: a failure whose person left or whose caller
// cancelled it changes nothing (not the sentence shown, not even a change signal), whatever table
// the store reads failures through; every other failure shows its sentence.

#include "base/CloudError.h"
#include "base/StoreProblem.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

int tableCalls = 0;

// A store's own table: it names one case and hands the rest on.
QString ownTable(std::exception_ptr failure)
{
    ++tableCalls;
    try {
        std::rethrow_exception(failure);
    } catch (const CloudError& error) {
        if (error.kind() == CloudError::Kind::server && error.code() == QLatin1String("taken"))
            return QStringLiteral("That name is taken.");
    } catch (...) {
    }
    return QStringLiteral("Something else.");
}

} // namespace

TEST(StoreProblem, AFailureNobodyIsToBeToldOfChangesNothing)
{
    const QString before = QStringLiteral("The sentence shown before.");
    const struct {
        const char* name;
        std::exception_ptr failure;
        StoreProblem::Describe describe;
        std::optional<QString> shown; // none: what showed before stays, unannounced
    } cases[] = {
        {"person left", std::make_exception_ptr(PersonLeft()), nullptr, std::nullopt},
        {"person left, own table", std::make_exception_ptr(PersonLeft()), ownTable, std::nullopt},
        {"cancelled", std::make_exception_ptr(Cancelled()), nullptr, std::nullopt},
        {"cancelled, own table", std::make_exception_ptr(Cancelled()), ownTable, std::nullopt},
        {"no failure at all", std::exception_ptr(), nullptr, std::nullopt},
        {"offline", std::make_exception_ptr(CloudError(CloudError::Kind::offline)), nullptr,
         CloudError(CloudError::Kind::offline).message()},
        {"own table's case", std::make_exception_ptr(CloudError::server(QStringLiteral("taken"))), ownTable,
         QStringLiteral("That name is taken.")},
        {"own table's rest", std::make_exception_ptr(std::runtime_error("disk")), ownTable, QStringLiteral("Something else.")},
        {"anything else", std::make_exception_ptr(std::runtime_error("disk full")), nullptr, QStringLiteral("disk full")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int changes = 0;
        StoreProblem problem([&] { ++changes; });
        problem.set(before);
        ASSERT_EQ(changes, 1);
        tableCalls = 0;

        problem.fail(c.failure, c.describe);

        EXPECT_EQ(problem.sentence(), c.shown ? c.shown : std::optional<QString>(before));
        EXPECT_EQ(changes, c.shown ? 2 : 1);
        EXPECT_EQ(StoreProblem::told(c.failure, c.describe), c.shown);
        if (!c.shown) {
            EXPECT_EQ(tableCalls, 0); // the store's own table never sees them
        }
    }
}

TEST(StoreProblem, SetShowsClearsAndAnnouncesOnlyChanges)
{
    int changes = 0;
    StoreProblem problem([&] { ++changes; });
    problem.set(std::nullopt);
    EXPECT_EQ(changes, 0);
    problem.set(QStringLiteral("Try again."));
    problem.set(QStringLiteral("Try again."));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(problem.text(), QStringLiteral("Try again."));
    // An empty sentence says nothing: what shows stays.
    problem.set(QString());
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(problem.text(), QStringLiteral("Try again."));
    problem.set(std::nullopt);
    EXPECT_EQ(changes, 2);
    EXPECT_FALSE(problem.sentence().has_value());
    EXPECT_TRUE(problem.text().isEmpty());
}
