#include "PrimaryAction.h"

#include "base/Composed.h"
#include "Bubbles.h"
#include "Life.h"
#include "LinkQuestion.h"
#include "TextKit.h"
#include "WebLink.h"
#include "base/AppLanguage.h"
#include "platform/Settings.h"
#include "world/Shelf.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

using namespace TarvelKit;

namespace {

QString tr(const char* text) { return QCoreApplication::translate("PrimaryAction", text); }

void postStatus(const ActionEnvironment& env, const QUuid& owner, const QString& text)
{
    if (!env.bubbles)
        return;
    env.bubbles->post(owner, BubbleKind::status, text, ActionText::statusKey);
    env.bubbles->refresh();
}

void notAvailable(const ActionEnvironment& env, const QUuid& owner)
{
    postStatus(env, owner, tr("Not available yet"));
}

// A direct change of the engine: between syncToNow and replan unless a simulation or another
// direct change is running.
void directly(Life& life, const std::function<void()>& what) { life.change(what); }

QString confirmationKey(const QString& actionID) { return QStringLiteral("confirmed.") + actionID; }

void askOn(Bubbles& bubbles, const Instance& instance, const QString& actionID, const QString& text,
           std::function<void(bool)> answer)
{
    // A bubble shows one line of at most BubbleBoard::maxLength characters; a question that would
    // be cut, or one that names a link (on a line of its own), is asked in a dialog so the user
    // sees what they agree to.
    if (!text.contains(u'\n') && graphemeCount(text) <= BubbleBoard::maxLength) {
        bubbles.post(instance.id(), BubbleKind::alert, text, QStringLiteral("confirm.") + actionID,
                     {BubbleButton(QStringLiteral("run"), tr("Run")), BubbleButton(QStringLiteral("cancel"), tr("Cancel"))},
                     [answer](const QString& button) { answer(button == QStringLiteral("run")); });
        bubbles.refresh();
        return;
    }
    // In the app's dialog: the first line is the question, the rest where the action leads.
    const qsizetype cut = text.indexOf(u'\n');
    LinkQuestion::ask(cut < 0 ? text : text.left(cut), cut < 0 ? QString() : text.mid(cut + 1), std::move(answer));
}

} // namespace

// MARK: - Environment

ActionEnvironment::Asker ActionEnvironment::bubbleAsker(Bubbles& bubbles)
{
    QPointer<Bubbles> store(&bubbles);
    return [store](const Instance& instance, const QString& actionID, const QString& text,
                   std::function<void(bool)> answer) {
        if (store)
            askOn(*store, instance, actionID, text, std::move(answer));
    };
}

QString ActionEnvironment::defaultShortcutsFolder()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/Tarvel/Shortcuts");
}

ActionEnvironment& ActionEnvironment::app()
{
    return Composed<ActionEnvironment>::instance();
}

// MARK: - Rules

bool isAllowedFromOthers(const Command& command)
{
    if (command.verb == Command::Verb::shortcut)
        return false;
    if (command.verb == Command::Verb::open) {
        const QUrl url(command.argument, QUrl::StrictMode);
        return url.isValid() && !url.scheme().isEmpty() && url.scheme().toLower() == QStringLiteral("https");
    }
    return true;
}

bool isMadeByOthers(const ObjectPackage& package, const ActionEnvironment& env)
{
    const ObjectID& id = package.manifest.id;
    if (id.rawValue.startsWith(QStringLiteral("visitor/")))
        return true;
    if (env.installedRecord) {
        if (auto record = env.installedRecord(id))
            return record->mine != true;
    }
    // No record: only what ships with the app is vouched for; anything else came from somewhere
    // unknown (a dropped file, a copy made without its source's record).
    return !(env.isStarter && env.isStarter(package));
}

std::optional<QUrl> openableLink(const QString& argument)
{
    const QUrl url(argument, QUrl::StrictMode);
    // A user name or password before the host can pass for another address: never followed.
    if (!url.isValid() || url.isRelative() || hasUserInfo(url))
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme == QStringLiteral("http") || scheme == QStringLiteral("https"))
        return url.host().isEmpty() ? std::nullopt : std::optional<QUrl>(url);
    if (scheme == QStringLiteral("mailto"))
        return url.path().isEmpty() ? std::nullopt : std::optional<QUrl>(url);
    return std::nullopt;
}

bool isSafeShortcutName(const QString& name)
{
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral("..") || name.size() > 255)
        return false;
    for (const QChar c : name)
        if (c == u'/' || c == u'\\' || c.category() == QChar::Other_Control)
            return false;
    return true;
}

QString confirmationText(const Action& action, const QStringList& languages)
{
    const Command& command = action.run;
    // The label as a sentence holds it: one line (a line break could print a line that looks like
    // an address, or push the real one out of sight), no direction overrides, short, set apart.
    QString title = action.label ? outsideLabel(action.label->resolved(languages), ObjectManifest::maxTextLength) : QString();
    // Where the command leads, on lines of their own under the question.
    QStringList where;
    if (command.verb == Command::Verb::open) {
        if (auto url = openableLink(command.argument)) {
            // The host first, as the network reads it, then the address without any user part,
            // cut in its middle: however long the address, the host stays in sight.
            const QString host = asciiHost(*url, linkHostLength);
            const QString address = shownAddress(*url, linkAddressLength);
            if (title.isEmpty())
                title = host.isEmpty() ? address : host;
            if (!host.isEmpty())
                where << host;
            where << address;
        } else {
            where << outsideLabel(command.argument, linkAddressLength);
        }
    } else if (command.verb == Command::Verb::shortcut) {
        // The Shortcut's name, unless the title already is that.
        const QString name = outsideLabel(command.argument, ObjectManifest::maxTextLength);
        if (!title.isEmpty() && title != name)
            where << isolatedLabel(command.argument, ObjectManifest::maxTextLength);
    }
    if (title.isEmpty())
        title = outsideLabel(command.argument, ObjectManifest::maxTextLength);
    QString text = tr("Run “%1”?").arg(isolatedLabel(title, ObjectManifest::maxTextLength));
    for (const QString& line : where)
        text += u'\n' + line;
    return text;
}

// MARK: - Running

void performPrimaryAction(const Instance& instance, const ObjectPackage& package, Life& life,
                          const ActionEnvironment& env)
{
    const ObjectManifest& manifest = package.manifest;
    if (isLocalTool(manifest)) {
        if (env.openTool)
            env.openTool(manifest.id, instance.id());
        return;
    }
    if (manifest.hasTag(QStringLiteral("pet"))) {
        directly(life, [&life] { life.react(QStringLiteral("happy")); });
        if (env.captureDaily)
            env.captureDaily(QStringLiteral("pet_stroked"));
        return;
    }
    runObjectAction(manifest.interaction.primary, instance, package, life, env);
}

void runObjectAction(const std::optional<QString>& actionID, const Instance& instance, const ObjectPackage& package,
                     Life& life, const ActionEnvironment& env)
{
    const ObjectManifest& manifest = package.manifest;
    const auto found = actionID ? manifest.actions.find(*actionID) : manifest.actions.end();
    if (found == manifest.actions.end()) {
        directly(life, [&life] { life.poke(); });
        return;
    }
    const Action& action = found->second;
    if (isMadeByOthers(package, env) && !isAllowedFromOthers(action.run)) {
        notAvailable(env, instance.id());
        return;
    }
    // A link this system will not follow is refused before the user is asked about it.
    if (action.run.verb == Command::Verb::open && !openableLink(action.run.argument)) {
        notAvailable(env, instance.id());
        return;
    }
    if (!action.asksFirst()) {
        runCommand(action.run, instance, life, env);
        return;
    }
    const QString key = confirmationKey(*actionID);
    if (auto remembered = instance.state.find(key); remembered != instance.state.end()
        && remembered->second.string() == action.run.text()) {
        runCommand(action.run, instance, life, env);
        return;
    }
    if (!env.ask)
        return;
    const QString text = confirmationText(action, appLanguages());
    const Command command = action.run;
    const QUuid instanceID = instance.id();
    QPointer<Life> engine(&life);
    const ActionEnvironment* environment = &env;
    env.ask(instance, *actionID, text, [=](bool run) {
        if (!run || !engine)
            return;
        Instance current = instance;
        if (Shelf* shelf = environment->shelf; shelf && shelf->canSave()) {
            std::vector<Instance> instances = shelf->instances();
            for (Instance& placed : instances) {
                if (placed.id() == instanceID) {
                    placed.state[key] = JSONValue(command.text());
                    current = placed;
                    shelf->setInstances(std::move(instances));
                    shelf->save();
                    break;
                }
            }
        }
        runCommand(command, current, *engine, *environment);
    });
}

void runCommand(const Command& command, const Instance& instance, Life& life, const ActionEnvironment& env)
{
    const QString& argument = command.argument;
    if (command.verb == Command::Verb::react) {
        directly(life, [&] { life.react(argument); });
    } else if (command.verb == Command::Verb::play) {
        life.play(argument);
    } else if (command.verb == Command::Verb::pose) {
        directly(life, [&] { life.rest(argument); });
    } else if (command.verb == Command::Verb::say) {
        // The package's words, folded as they are read: one line of its length, no direction
        // controls, a few marks per character.
        if (env.bubbles) {
            env.bubbles->post(instance.id(), BubbleKind::say, outsideLabel(argument, ObjectManifest::maxTextLength),
                              std::nullopt);
            env.bubbles->refresh();
        }
    } else if (command.verb == Command::Verb::open) {
        const QUrl parsed(argument, QUrl::StrictMode);
        if (!parsed.isValid())
            return;
        if (auto url = openableLink(argument)) {
            if (env.openLink)
                env.openLink(*url);
        } else {
            notAvailable(env, instance.id());
        }
    } else if (command.verb == Command::Verb::shortcut) {
        runShortcut(argument, instance, env);
    } else {
        notAvailable(env, instance.id());
    }
}

void runShortcut(const QString& name, const Instance& instance, const ActionEnvironment& env)
{
    const QUuid owner = instance.id();
    postStatus(env, owner, tr("Running…"));

    const QString path = env.shortcutsFolder + u'/' + name;
    const QFileInfo file(path);
    if (env.shortcutsFolder.isEmpty() || !isSafeShortcutName(name) || !file.isFile() || !file.isExecutable()) {
        postStatus(env, owner, tr("Shortcut failed"));
        return;
    }

    auto* process = new QProcess;
    process->setProgram(file.absoluteFilePath());
    process->setArguments({});
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    QPointer<Bubbles> bubbles(env.bubbles);
    const double shownFor = env.resultShownFor;

    const auto finish = [process, bubbles, owner, shownFor](bool success) {
        process->deleteLater();
        if (!bubbles)
            return;
        bubbles->post(owner, BubbleKind::status, success ? tr("Done ✓") : tr("Shortcut failed"),
                      ActionText::statusKey);
        bubbles->refresh();
        QTimer::singleShot(int(shownFor * 1000), bubbles.data(), [bubbles, owner] {
            if (!bubbles)
                return;
            bubbles->clear(owner, ActionText::statusKey);
            bubbles->refresh();
        });
    };
    QObject::connect(process, &QProcess::finished, process,
                     [finish](int code, QProcess::ExitStatus status) {
                         finish(status == QProcess::NormalExit && code == 0);
                     });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, bubbles, owner](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        process->deleteLater();
        if (!bubbles)
            return;
        bubbles->post(owner, BubbleKind::status, tr("Shortcut failed"), ActionText::statusKey);
        bubbles->refresh();
    });
    process->start();
}
