#include "Studio.h"

#include "base/AppLog.h"
#include "base/ErrorText.h"
#include "base/PersonScope.h"

#include <Files.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

// ---- the maker's creation ----

QString Studio::parkedFolder(const QString& person) const
{
    // The account's id as a file name that no id can turn into a path.
    const QByteArray key = QCryptographicHash::hash(person.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    return m_store.root() + QStringLiteral(".people/") + QString::fromLatin1(key);
}

bool Studio::holdsCreation() const
{
    return !m_photos.empty() || !m_name.isEmpty() || QFileInfo::exists(m_store.root());
}

QString Studio::makerFile() const
{
    return m_store.root() + QStringLiteral("/.maker");
}

QString Studio::creationMaker() const
{
    QFile file(makerFile());
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.read(1024)).trimmed();
}

void Studio::stampMaker()
{
    const QString person = PersonScope::shared().person();
    if (person.isEmpty() || m_storeBlocked || !QFileInfo::exists(m_store.root()) || QFileInfo::exists(makerFile()))
        return;
    try {
        TarvelKit::writeFileAtomically(makerFile(), person.toUtf8());
    } catch (const std::exception& error) {
        qCWarning(appLog, "the pet in the making is not marked as its maker's: %s", qUtf8Printable(errorSentence(error)));
    }
}

bool Studio::moveToParked(const QString& person)
{
    const QString parked = parkedFolder(person);
    QDir().mkpath(QFileInfo(parked).path());
    // A creation parked before stays, beside: nothing of a person's is overwritten.
    if (QFileInfo::exists(parked))
        QDir().rename(parked, parked + QStringLiteral(".before-") + newUuid().toString(QUuid::WithoutBraces));
    if (!QDir().rename(m_store.root(), parked)) {
        // Where it cannot move, nothing of this folder is touched until the next run, and the
        // next person starts empty.
        qCWarning(appLog, "the pet in the making could not be parked for its maker");
        m_storeBlocked = blockedSentence(QFileInfo(m_store.root()).fileName());
        return false;
    }
    return true;
}

void Studio::parkAnothersCreation()
{
    const QString maker = creationMaker();
    if (!maker.isEmpty() && maker != PersonScope::shared().person())
        moveToParked(maker);
}

void Studio::parkCreation(const QString& person)
{
    cancelMaking();
    if (!m_storeBlocked && !person.isEmpty() && holdsCreation()) {
        // What is typed goes with it, though the typing was not kept yet.
        if (m_saved.name != m_name || !QFileInfo::exists(m_store.draftPath())) {
            m_saved.name = m_name;
            try {
                m_store.save(m_saved);
            } catch (const std::exception& error) {
                qCWarning(appLog, "the pet in the making keeps its last name: %s", qUtf8Printable(creationErrorSentence(error)));
            }
        }
        // Parked under the one who made it, if that is not the person leaving.
        const QString maker = creationMaker();
        moveToParked(maker.isEmpty() ? person : maker);
    }
    m_startNote.clear();
    m_nameTyping = false;
    forgetCreation();
    setRoute(Route::home());
}

void Studio::unparkCreation(const QString& person)
{
    // What was begun while nobody was signed in is the person's who signed in: their parked one
    // waits for a Studio that holds nothing.
    if (m_storeBlocked)
        return;
    if (holdsCreation()) {
        stampMaker();
        return;
    }
    // The last one parked, else the newest of those set beside it.
    QString parked = parkedFolder(person);
    if (!QFileInfo::exists(parked)) {
        const QFileInfo parkedInfo(parked);
        const QFileInfoList beside = QDir(parkedInfo.path()).entryInfoList({parkedInfo.fileName() + QStringLiteral(".before-*")},
                                                                     QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                                                                     QDir::Time);
        if (beside.isEmpty())
            return;
        parked = beside.first().filePath();
    }
    if (!QDir().rename(parked, m_store.root()))
        return;
    restore();
}
