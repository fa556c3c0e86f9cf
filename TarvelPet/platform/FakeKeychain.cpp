/*
 * Keeps the items in a map behind one mutex, which every method holds for its whole body. The
 * accessors return copies, so a test can examine them while other threads go on calling.
 */
#include "platform/FakeKeychain.h"

std::optional<QString> FakeKeychain::get(const QString& account)
{
    std::lock_guard lock(m_mutex);
    m_calls.append({QStringLiteral("get"), account, QThread::currentThread()});
    if (auto it = m_items.find(account); it != m_items.end())
        return *it;
    return std::nullopt;
}

int FakeKeychain::set(const QString& value, const QString& account)
{
    std::lock_guard lock(m_mutex);
    // Noted before the failure check, so refused writes appear in calls() too.
    m_calls.append({QStringLiteral("set"), account, QThread::currentThread()});
    if (m_failure != 0)
        return m_failure;
    // An empty value deletes the item, so a later get() returns none, not an empty string.
    if (value.isEmpty())
        m_items.remove(account);
    else
        m_items[account] = value;
    return 0;
}

void FakeKeychain::failWrites(int status)
{
    std::lock_guard lock(m_mutex);
    m_failure = status;
}

QMap<QString, QString> FakeKeychain::items() const
{
    std::lock_guard lock(m_mutex);
    return m_items;
}

QList<FakeKeychain::Call> FakeKeychain::calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}
