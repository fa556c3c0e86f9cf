// keychain-probe SERVICE STEP…: runs keychain steps in order against the desktop's Secret
// Service and prints one line per step, for the keyring test to read.
//   set:ACCOUNT=VALUE   -> "set ACCOUNT ok" or "set ACCOUNT failed"
//   clear:ACCOUNT       -> "clear ACCOUNT ok" or "clear ACCOUNT failed"
//   get:ACCOUNT         -> "get ACCOUNT VALUE" or "get ACCOUNT <none>"
//   env:NAME=VALUE      -> sets the variable for the steps after it; "env NAME"

#include "platform/SecretServiceKeychain.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: keychain-probe SERVICE STEP...\n");
        return 2;
    }
    SecretServiceKeychain keychain(args[1]);
    for (const QString& step : args.mid(2)) {
        const qsizetype colon = step.indexOf(u':');
        const QString verb = step.left(colon);
        QString account = step.mid(colon + 1);
        QString line;
        if (verb == u"set") {
            const qsizetype equals = account.indexOf(u'=');
            const QString value = account.mid(equals + 1);
            account.truncate(equals);
            line = QStringLiteral("set %1 %2").arg(account, keychain.set(value, account) == 0 ? "ok" : "failed");
        } else if (verb == u"clear") {
            line = QStringLiteral("clear %1 %2").arg(account, keychain.set(QString(), account) == 0 ? "ok" : "failed");
        } else if (verb == u"env") {
            const qsizetype equals = account.indexOf(u'=');
            const QString name = account.left(equals);
            qputenv(name.toLocal8Bit().constData(), account.mid(equals + 1).toLocal8Bit());
            line = QStringLiteral("env %1").arg(name);
        } else if (verb == u"get") {
            line = QStringLiteral("get %1 %2").arg(account, keychain.get(account).value_or(QStringLiteral("<none>")));
        } else {
            std::fprintf(stderr, "keychain-probe: unknown step %s\n", qPrintable(step));
            return 2;
        }
        std::printf("%s\n", qPrintable(line));
        std::fflush(stdout);
    }
    return 0;
}
