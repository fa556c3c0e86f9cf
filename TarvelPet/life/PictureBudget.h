#pragma once

// The one budget of decoded pictures that the figures of the whole app share: stills, poses and
// sprite sheets, each kept at the size its figures draw it (a reduction level: the stored picture
// halved that many times), by bytes of decoded pixels, the least recently drawn let go first. A
// picture let go is decoded again when a figure next asks for it; one that a figure still shows
// stays alive in that figure until it draws something else.
//
// Safe on any thread: the workers that decode pictures put them here, the main thread draws them.

#include <QImage>
#include <QSize>
#include <QString>

#include <list>
#include <mutex>
#include <optional>
#include <unordered_map>

class PictureBudget {
public:
    // All the decoded pictures of figures together, at most.
    static constexpr qint64 defaultLimit = qint64(48) << 20;

    // A picture as it is kept: its pixels, the size its file stores (what a manifest's frame
    // rectangles are measured in) and how many times that was halved to make them.
    struct Entry {
        QImage image;
        QSize stored;
        int level = 0;
    };

    // The app's budget.
    static PictureBudget& shared();
    explicit PictureBudget(qint64 limit = defaultLimit) : m_limit(limit) {}

    // The entry under `key`, made the most recently drawn; none when absent.
    std::optional<Entry> find(const QString& key);
    // Keeps an entry under `key` (replacing any), letting the least recently drawn ones go until
    // all of them fit. A picture larger than largestPicture() is not kept.
    void insert(const QString& key, Entry entry);
    // Forgets the entries whose key begins with `prefix`.
    void removeUnder(const QString& prefix);
    void clear();

    qint64 limit() const { return m_limit; }
    // The largest one picture kept: half the budget, so that a figure's sheet and its still fit
    // beside each other.
    qint64 largestPicture() const { return m_limit / 2; }
    // The bytes of decoded pixels kept now (bytes per line × height of each).
    qint64 heldBytes() const;
    int count() const;

    static qint64 bytesOf(const QImage& image) { return qint64(image.bytesPerLine()) * image.height(); }

private:
    struct Slot {
        QString key;
        Entry entry;
        qint64 bytes;
    };
    void removeLocked(const QString& key);

    mutable std::mutex m_mutex;
    const qint64 m_limit;
    std::list<Slot> m_slots; // least recently drawn first
    std::unordered_map<QString, std::list<Slot>::iterator> m_index;
    qint64 m_bytes = 0;
};
