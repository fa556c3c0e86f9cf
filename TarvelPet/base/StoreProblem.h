#pragma once

// The failure sentence a store publishes (its `problem`), set one way by every store.
//
// A store keeps one StoreProblem and tells it either a sentence of its own (`set`) or a failure it
// caught (`fail`). A caught failure that nobody is to be told of changes nothing: the person it was
// for has left (PersonLeft), or its caller cancelled it (Cancelled). So no catch can turn "the
// person left" into "The operation was cancelled." or any other sentence, in this person's store or
// the next one's. Every other failure reads as `describe` says (describeFailure unless the store
// has its own table, which never sees the two failures above). `changed` runs after each change.
// Main thread.

#include <QString>

#include <exception>
#include <functional>
#include <optional>

class StoreProblem {
public:
    using Describe = QString (*)(std::exception_ptr);

    explicit StoreProblem(std::function<void()> changed) : m_changed(std::move(changed)) {}

    const std::optional<QString>& sentence() const { return m_sentence; }
    QString text() const { return m_sentence.value_or(QString()); }

    // Shows `sentence`; none clears what shows. An empty sentence says nothing and changes nothing.
    void set(std::optional<QString> sentence);
    // Shows the sentence of `failure`, unless nobody is to be told of it (`untold`).
    void fail(const std::exception_ptr& failure, Describe describe = nullptr);
    // Whether `failure` has nobody to be told of it: its person left, or its caller cancelled it.
    static bool untold(const std::exception_ptr& failure);
    // The sentence of `failure` as `describe` says it (describeFailure by default); none when untold.
    static std::optional<QString> told(const std::exception_ptr& failure, Describe describe = nullptr);

private:
    std::optional<QString> m_sentence;
    std::function<void()> m_changed;
};
