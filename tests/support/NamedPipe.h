#pragma once

// A named pipe under a file's name (a "picture.png" or "piece.tarvel" that is a FIFO), and a
// watch that tells whether code handed its path returned without waiting for a writer. Opening a
// pipe for reading blocks until someone opens it for writing, so code that opens it blindly never
// returns. The watch runs beside the code under test (which stays on its own thread); when the
// code has not returned after a generous while, the watch lets it go by opening the pipe for
// writing and closing it again (the reader then sees the end) and remembers that it had to, so
// that a failing test ends instead of hanging.

#include <QFile>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace NamedPipe {

// Makes a FIFO at `path`; false when it cannot.
inline bool make(const QString& path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

// Watches the pipe at `path` from its construction until `stop()` (or its end).
class Watch {
public:
    explicit Watch(const QString& path, std::chrono::seconds patience = std::chrono::seconds(30))
        : m_path(QFile::encodeName(path))
        , m_thread([this, patience] { run(patience); })
    {
    }
    ~Watch() { stop(); }
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

    // The code under test returned; true when it did so on its own.
    bool stop()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stopped = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
        return !m_released;
    }

private:
    void run(std::chrono::seconds patience)
    {
        std::unique_lock lock(m_mutex);
        if (m_wake.wait_for(lock, patience, [this] { return m_stopped; }))
            return;
        m_released = true;
        // Blocked in open(2) or read(2): a writer that goes away at once ends both, as often as
        // the code opens the pipe again.
        while (!m_stopped) {
            lock.unlock();
            const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                ::close(fd);
            lock.lock();
            m_wake.wait_for(lock, std::chrono::milliseconds(100), [this] { return m_stopped; });
        }
    }

    QByteArray m_path;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopped = false;
    std::atomic<bool> m_released = false;
    std::thread m_thread;
};

} // namespace NamedPipe
