/*
 * Keeps decoded pictures in a list ordered by last use, with a map from key to list position and a
 * running byte total. The three must change together under the mutex.
 */
#include "life/PictureBudget.h"

#include <iterator>

PictureBudget& PictureBudget::shared()
{
    static PictureBudget* budget = new PictureBudget; // lives for the whole process
    return *budget;
}

std::optional<PictureBudget::Entry> PictureBudget::find(const QString& key)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_index.find(key);
    if (it == m_index.end())
        return std::nullopt;
    // Splicing moves the node without copying it, so the iterator kept in m_index stays valid.
    m_slots.splice(m_slots.end(), m_slots, it->second);
    return it->second->entry;
}

void PictureBudget::insert(const QString& key, Entry entry)
{
    const qint64 bytes = bytesOf(entry.image);
    // The pixels let go are freed outside the lock.
    std::list<Slot> dropped;
    {
        std::lock_guard lock(m_mutex);
        // Runs before the size check, so a null or too large picture still removes the old entry
        // under its key.
        removeLocked(key);
        if (entry.image.isNull() || bytes > largestPicture())
            return;
        m_slots.push_back(Slot{key, std::move(entry), bytes});
        m_index[key] = std::prev(m_slots.end());
        m_bytes += bytes;
        // Drops from the front, so the new picture at the back stays. With a 48 MiB limit, adding
        // 24 to 20 and 20 makes 64; dropping the first leaves 44.
        while (m_bytes > m_limit && m_slots.size() > 1) {
            m_bytes -= m_slots.front().bytes;
            m_index.erase(m_slots.front().key);
            dropped.splice(dropped.end(), m_slots, m_slots.begin());
        }
    }
}

void PictureBudget::removeUnder(const QString& prefix)
{
    // Declared before the lock, so it is destroyed after the unlock and frees the pixels there.
    std::list<Slot> dropped;
    std::lock_guard lock(m_mutex);
    for (auto it = m_slots.begin(); it != m_slots.end();) {
        // Taken before the splice, after which `it` belongs to the other list.
        const auto next = std::next(it);
        if (it->key.startsWith(prefix)) {
            m_bytes -= it->bytes;
            m_index.erase(it->key);
            dropped.splice(dropped.end(), m_slots, it);
        }
        it = next;
    }
}

void PictureBudget::clear()
{
    std::list<Slot> dropped;
    std::lock_guard lock(m_mutex);
    dropped.swap(m_slots);
    m_index.clear();
    m_bytes = 0;
}

qint64 PictureBudget::heldBytes() const
{
    std::lock_guard lock(m_mutex);
    return m_bytes;
}

int PictureBudget::count() const
{
    std::lock_guard lock(m_mutex);
    return int(m_slots.size());
}

// The caller must hold m_mutex; it is not recursive, so it can't be locked again here.
void PictureBudget::removeLocked(const QString& key)
{
    const auto it = m_index.find(key);
    if (it == m_index.end())
        return;
    m_bytes -= it->second->bytes;
    m_slots.erase(it->second);
    m_index.erase(it);
}
