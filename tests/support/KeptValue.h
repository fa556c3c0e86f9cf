#pragma once

// Keeps a value the whole program shares (an app-wide environment a test fills in) as it stands,
// and puts it back when the keeper goes: the tests of one program, run in one process, each start
// from what the program set up, whatever the tests before them filled in.

#include <utility>

template <class T>
class KeptValue {
public:
    explicit KeptValue(T& value) : m_value(value), m_before(value) {}
    ~KeptValue() { m_value = std::move(m_before); }
    KeptValue(const KeptValue&) = delete;
    KeptValue& operator=(const KeptValue&) = delete;

private:
    T& m_value;
    T m_before;
};
