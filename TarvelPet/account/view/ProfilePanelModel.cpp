/*
 * Holds the edit form's own state (name, open, saving) beside the account's profile, which is read
 * through on each call and never copied except into the edited name. toggleEditing() fills the
 * name, save() hands it to a detached coroutine, and the result comes back through a callback that
 * closes the form on success. canSave depends on the name, the saving flag and the account's
 * display name, so a change of any of them emits canSaveChanged().
 */
#include "account/view/ProfilePanelModel.h"

#include "cloud/CloudAccount.h"
#include "base/CloudAccountSupport.h"
#include "base/Preview.h"

namespace {

// A free function with guarded pointers taken by value: they live in the coroutine's frame, so the
// panel or the account may be destroyed while the request runs.
QCoro::Task<> saveTask(QPointer<ProfilePanelModel> model, QPointer<CloudAccount> account, QString name,
                       std::function<void(bool)> done)
{
    bool ok = false;
    if (account)
        ok = co_await account->updateDisplayName(name);
    // Checked after the wait because `done` captures the model's bare `this`; it must not run once
    // the model is gone.
    if (model)
        done(ok);
}

} // namespace

ProfilePanelModel::ProfilePanelModel(QObject* parent)
    : QObject(parent)
{
}

void ProfilePanelModel::setAccount(CloudAccount* account)
{
    if (m_account == account)
        return;
    disconnect(m_meConnection);
    disconnect(m_emailConnection);
    m_account = account;
    if (account) {
        // A new display name alters both what is shown and whether the typed name still differs
        // from it.
        auto changed = [this] {
            emit profileChanged();
            emit canSaveChanged();
        };
        m_meConnection = connect(account, &CloudAccount::meChanged, this, changed);
        m_emailConnection = connect(account, &CloudAccount::emailChanged, this, changed);
    }
    emit accountChanged();
    emit profileChanged();
    emit canSaveChanged();
}

void ProfilePanelModel::setName(const QString& name)
{
    if (m_name == name)
        return;
    m_name = name;
    emit nameChanged();
    emit canSaveChanged();
}

std::optional<QString> ProfilePanelModel::displayName() const
{
    if (!m_account || !m_account->me())
        return std::nullopt;
    return m_account->me()->displayName;
}

bool ProfilePanelModel::canSave() const
{
    if (m_saving || trimmedOfSpacesAndTabs(m_name).isEmpty())
        return false;
    const std::optional<QString> current = displayName();
    // Compared untrimmed: with "Ann" stored, "Ann " can be saved. While no profile is loaded, any
    // name that is not blank can.
    return !current || m_name != *current;
}

QString ProfilePanelModel::shownName() const
{
    const std::optional<QString> current = displayName();
    return current && !current->isEmpty() ? *current : tr("Your name");
}

bool ProfilePanelModel::hasName() const
{
    const std::optional<QString> current = displayName();
    return current && !current->isEmpty();
}

QString ProfilePanelModel::avatarName() const
{
    const std::optional<QString> current = displayName();
    if (current && !current->isEmpty())
        return *current;
    return m_account && m_account->email() ? *m_account->email() : QString();
}

QString ProfilePanelModel::avatarUrl() const
{
    if (!m_account || !m_account->me())
        return {};
    return m_account->me()->avatar.value_or(QString());
}

void ProfilePanelModel::toggleEditing()
{
    // Runs on closing as well, so typed text is dropped; cancel() leaves it, and the next opening
    // overwrites it.
    setName(displayName().value_or(QString()));
    setEditing(!m_editing);
}

void ProfilePanelModel::cancel()
{
    setEditing(false);
}

void ProfilePanelModel::save()
{
    if (m_saving || trimmedOfSpacesAndTabs(m_name).isEmpty())
        return;
    // Set before the task starts: with no account the task never suspends and may call back within
    // this call, and the flag would then stay on.
    setSaving(true);
    startDetached(saveTask(this, m_account, m_name, [this](bool ok) {
        if (ok)
            setEditing(false);
        setSaving(false);
    }));
}

QString ProfilePanelModel::trimmedOfSpacesAndTabs(const QString& text)
{
    auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && blank(text.at(from)))
        ++from;
    while (to > from && blank(text.at(to - 1)))
        --to;
    // "  Al b" and a tab gives from 2, to 6 and so "Al b". In a blank text the first loop reaches
    // the end and the result is empty.
    return text.mid(from, to - from);
}

void ProfilePanelModel::setEditing(bool editing)
{
    if (m_editing == editing)
        return;
    m_editing = editing;
    emit editingChanged();
}

void ProfilePanelModel::setSaving(bool saving)
{
    if (m_saving == saving)
        return;
    m_saving = saving;
    emit savingChanged();
    emit canSaveChanged();
}

bool ProfilePanelModel::opensAuthorStudio()
{
    return previewRoute() == QLatin1String("author");
}

#include "moc_ProfilePanelModel.cpp"
