// The Studio's landing page sees the tool drafts the service reports, and moves them through it.

#include "ToolServiceStandIn.h"
#include "toollab/ToolLab.h"
#include "toollab/ToolLabDrafts.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

struct DraftsFixture {
    QTemporaryDir dir;
    toollabtest::ToolServiceStandIn service;
    std::unique_ptr<ToolLab> lab;

    DraftsFixture()
    {
        QDir().mkpath(dir.filePath("ToolLab"));
        const QString script = dir.filePath("py");
        QFile file(script);
        file.open(QIODevice::WriteOnly);
        // The sleep keeps the process alive after the announcement, because a launched process
        // that exits counts as a stopped service.
        file.write("#!/bin/sh\nprintf '{\"port\":" + QByteArray::number(service.port())
                   + ",\"token\":\"tok\"}'; exec sleep 30\n");
        file.close();
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
        ToolLab::Environment environment;
        environment.resourceFolder = dir.filePath("ToolLab");
        environment.dataFolder = dir.filePath("data");
        environment.interpreters = {script};
        // With no status loop running, the only status requests are those a test causes, which
        // lets a test count them exactly.
        environment.startMonitoring = [] {};
        lab = std::make_unique<ToolLab>(std::move(environment));
        service.replies["/api/status"] = {200, R"({"projects":[],"inspections":[],
            "drafts":[{"id":"d1","name":"Rain gauge","words":"rain","status":"ready","message":""}],
            "discarded_drafts":[{"id":"d0","name":"Old","words":"","status":"ready","message":""}]})"};
    }

    // Drives a coroutine to its end from a plain test body by turning the event loop until the
    // wrapper sets the flag.
    void run(QCoro::Task<void> task)
    {
        bool done = false;
        // Task and flag are passed as parameters, not captured: parameters live in the coroutine
        // frame, while captures would go with the temporary lambda at the end of this statement.
        [](QCoro::Task<void> t, bool& finished) -> QCoro::Task<void> {
            // A task that throws still ends the wait; the expectations after run() tell whether it
            // worked.
            try {
                co_await std::move(t);
            } catch (...) {
            }
            finished = true;
        }(std::move(task), done);
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 60000));
    }
};

TEST(ToolLabDraftsForStudio, StartLaunchesTheServiceOnceAndReportsItsDrafts)
{
    DraftsFixture f;
    ToolLabDrafts drafts(*f.lab);
    EXPECT_TRUE(drafts.drafts().empty());
    QSignalSpy changed(&drafts, &StudioToolDrafts::draftsChanged);
    drafts.start();
    drafts.start(); // while starting: no second launch
    // Both conditions matter, since the endpoint is published before the launch counts as
    // finished.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.lab->endpoint().isEmpty() && !f.lab->isStarting(); }, 60000));
    const QProcess* process = f.lab->process();
    drafts.start(); // running: nothing
    EXPECT_EQ(f.lab->process(), process);

    f.run(f.lab->refreshStatus());
    ASSERT_EQ(drafts.drafts().size(), 1u);
    EXPECT_EQ(drafts.drafts()[0].name, u"Rain gauge");
    ASSERT_EQ(drafts.discardedDrafts().size(), 1u);
    EXPECT_EQ(drafts.discardedDrafts()[0].id, u"d0");
    EXPECT_GE(changed.size(), 1);
}

TEST(ToolLabDraftsForStudio, DiscardingGoesThroughTheServiceAndRefreshes)
{
    DraftsFixture f;
    ToolLabDrafts drafts(*f.lab);
    drafts.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.lab->endpoint().isEmpty() && !f.lab->isStarting(); }, 60000));
    f.run(drafts.setDraftDeleted("d1", true));
    const auto posts = f.service.to("/api/draft/deletion");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].field("id"), u"d1");
    const TarvelKit::JSONValue* deleted = posts[0].body.member("deleted");
    // First checks that the member exists and is a boolean, then the next line checks its value.
    ASSERT_TRUE(deleted && deleted->boolean());
    EXPECT_TRUE(*deleted->boolean());
    EXPECT_EQ(f.service.to("/api/status").size(), 1u) << "the lists are read again";
    // The canned status reply still lists d1 after the deletion; one entry in a list that started
    // empty shows that the reply was taken over.
    EXPECT_EQ(drafts.drafts().size(), 1u);
}

} // namespace
