/*
 * Captures Qt log messages of one category for as long as an object lives, so that a test can
 * search them by pattern, level or text. Construction swaps in a message handler and destruction
 * puts the earlier one back. The handler captures nothing, so it finds the live object through the
 * shared pointer, and a single mutex guards both that pointer and the lines. Objects must not
 * overlap in time, because a second one takes over the pointer and clears it when it ends.
 */
#pragma once

// The lines written to the pets log while it lives, with their levels.

#include <QMessageLogContext>
#include <QMutex>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

class LogLines {
public:
    LogLines()
    {
        QMutexLocker lock(&s_mutex);
        s_lines = &m_lines;
        m_previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
            // Checked before the mutex is taken, so a message of another category logged while a
            // query holds the lock returns here instead of deadlocking. Such messages are dropped,
            // not passed to the earlier handler.
            if (qstrcmp(context.category, "com.mivato.tarvel.pets") != 0)
                return;
            QMutexLocker lock(&s_mutex);
            if (s_lines)
                s_lines->emplace_back(type, text);
        });
    }
    ~LogLines()
    {
        // The handler goes first, then the pointer: a message still inside the handler on another
        // thread either finishes before the lock is taken here or finds null.
        qInstallMessageHandler(m_previous);
        QMutexLocker lock(&s_mutex);
        s_lines = nullptr;
    }
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;

    // The lines of any level matching a pattern.
    QStringList matching(const QString& pattern) const { return found(std::nullopt, pattern); }
    // The lines of a level matching a pattern.
    QStringList matching(QtMsgType type, const QString& pattern) const { return found(type, pattern); }
    // Every line that names the text anywhere.
    QStringList naming(const QString& text) const
    {
        QMutexLocker lock(&s_mutex);
        QStringList lines;
        for (const auto& line : m_lines)
            if (line.second.contains(text))
                lines.append(line.second);
        return lines;
    }

private:
    QStringList found(std::optional<QtMsgType> type, const QString& pattern) const
    {
        QMutexLocker lock(&s_mutex);
        QStringList lines;
        const QRegularExpression expression(pattern);
        for (const auto& [level, text] : m_lines)
            if ((!type || level == *type) && expression.match(text).hasMatch())
                lines.append(text);
        return lines;
    }

    std::vector<std::pair<QtMsgType, QString>> m_lines;
    QtMessageHandler m_previous = nullptr;
    static inline QMutex s_mutex;
    static inline std::vector<std::pair<QtMsgType, QString>>* s_lines = nullptr;
};
