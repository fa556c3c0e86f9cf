#pragma once

// What the benches run against tarvel-fake-cloud share (their scripts start the fake and hand its
// address on): the command-line options naming the fake and where the bench's files go, and the
// sign-in code the fake "mails", read from its output.

#include <QCommandLineOption>
#include <QDir>
#include <QFile>
#include <QList>
#include <QRegularExpression>
#include <QThread>

struct FakeCloudOptions {
    QCommandLineOption url{"url", "Base URL of the fake.", "URL"};
    QCommandLineOption key{"key", "Project key.", "KEY"};
    QCommandLineOption codes{"codes", "The fake's output, with the codes.", "LOG"};
    QCommandLineOption folder{"folder", "Where the files go.", "DIR", QDir::tempPath()};

    QList<QCommandLineOption> all() const { return {url, key, codes, folder}; }
};

// The last sign-in code for `email` in the fake's output file `log`, waiting up to 5 s for it to
// be written; empty when none came.
inline QString fakeCloudCode(const QString& log, const QString& email)
{
    const QRegularExpression line("code for " + QRegularExpression::escape(email) + ": (\\d{6})");
    for (int i = 0; i < 100; ++i) {
        QString code;
        QFile file(log);
        if (file.open(QIODevice::ReadOnly)) {
            auto matches = line.globalMatch(QString::fromUtf8(file.readAll()));
            while (matches.hasNext())
                code = matches.next().captured(1);
        }
        if (!code.isEmpty())
            return code;
        QThread::msleep(50);
    }
    return {};
}
