#pragma once

// A flow of several steps (a publish, an install, a backup, a visit) held to the person it began
// for.
//
// Taken when the flow begins, it remembers the person's scope (PersonScope) and, when taken from
// the client (CloudClient::flow), the client's session. After every await of the flow — a call, and
// just as much packing, file work or a timer — the flow passes through `check` (or awaits through
// `step`, which checks once the step is over): once that person has left, or another is signed in,
// it throws PersonLeft, so the flow stops where it stands and sends nothing more, never with the
// next person's token. Stores report failures through StoreProblem, which leaves PersonLeft
// unsaid, so the stop is quiet. Main thread.

#include "base/CloudError.h"
#include "base/PersonScope.h"

#include <functional>
#include <utility>

#include <QCoro/QCoroTask>

class PersonFlow {
public:
    // `samePerson` answers whether whoever the flow's client had signed in when the flow began is
    // signed in still (CloudClient::flow gives it); without it only the scope is followed.
    explicit PersonFlow(std::function<bool()> samePerson = {}, const PersonScope& scope = PersonScope::shared())
        : m_scope(scope.token()), m_samePerson(std::move(samePerson))
    {
    }

    // The flow's person is still the one signed in.
    bool open() const { return m_scope.open() && (!m_samePerson || m_samePerson()); }
    // Throws PersonLeft once the flow's person has gone.
    void check() const
    {
        if (!open())
            throw PersonLeft();
    }

    // Awaits `step`, then checks: what it brought back is used only for the person it began for.
    template <class T>
    QCoro::Task<T> step(QCoro::Task<T> task) const
    {
        T result = co_await std::move(task);
        check();
        co_return result;
    }
    QCoro::Task<> step(QCoro::Task<> task) const
    {
        co_await std::move(task);
        check();
    }

private:
    PersonScope::Token m_scope;
    std::function<bool()> m_samePerson;
};
