#pragma once

// Guards of the process environment for tests. A ScopedEnv sets one variable (or, given nullopt,
// unsets it) for its own life and puts back what stood there before: an unset variable is unset
// again, an empty one empty again. `reread` runs after each change, for readers that cache what
// they read (tzset for TZ). A ScopedTimeZone is the local time zone for a while.

#include <QByteArray>

#include <ctime>
#include <optional>

class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<QByteArray> value, void (*reread)() = nullptr)
        : m_name(name), m_reread(reread)
    {
        if (qEnvironmentVariableIsSet(name))
            m_before = qgetenv(name);
        put(value);
    }
    ~ScopedEnv() { put(m_before); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    void put(const std::optional<QByteArray>& value) const
    {
        if (value)
            qputenv(m_name.constData(), *value);
        else
            qunsetenv(m_name.constData());
        if (m_reread)
            m_reread();
    }

    QByteArray m_name;
    std::optional<QByteArray> m_before;
    void (*m_reread)();
};

// The process's local time zone for the guard's life, as the C library reads it (TZ and tzset).
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) : m_zone("TZ", QByteArray(zone), [] { tzset(); }) {}

private:
    ScopedEnv m_zone;
};
