/*
 * Closes one person's scope and opens the next whenever the signed-in person changes. Tokens share
 * a flag with the scope, so lowering that flag stops their flows before a member's close runs.
 * Going from "ann" to "bo" emits closed("ann") and then opened("bo"); from nobody to "bo" emits
 * only opened.
 */
#include "base/PersonScope.h"

#include <algorithm>

PersonScope& PersonScope::shared()
{
    static PersonScope scope;
    return scope;
}

void PersonScope::follow(const QString& person)
{
    if (person == m_person)
        return;
    const QString before = m_person;
    if (!before.isEmpty() && !m_closing) {
        m_closing = true;
        // Flows of the person who left read closed from here on, before anything else moves.
        *m_open = false;
        // A new flag instead of raising the old one again: earlier tokens still point at the
        // lowered flag and can never reopen.
        m_open = std::make_shared<bool>(true);
        m_person.clear();
        m_leaving = before;
        // Members that join or go while the others close are not skipped nor run twice.
        const std::vector<Member> members = m_members;
        // The object is tested at each turn, because an earlier close may have deleted a later
        // member.
        for (const Member& member : members)
            if (member.object && member.close)
                member.close();
        m_leaving.clear();
        m_closing = false;
        emit closed(before);
    }
    m_person = person;
    if (!person.isEmpty())
        emit opened(person);
}

void PersonScope::join(QObject* member, QString name, std::function<void()> close, std::function<QString()> state)
{
    if (!m_leftOut.isEmpty() && name == m_leftOut)
        return;
    m_members.erase(std::remove_if(m_members.begin(), m_members.end(), [](const Member& m) { return !m.object; }),
                    m_members.end());
    m_members.push_back(Member{member, std::move(name), std::move(close), std::move(state)});
}

QStringList PersonScope::members() const
{
    QStringList names;
    for (const Member& member : m_members)
        if (member.object)
            names.push_back(member.name);
    return names;
}

bool PersonScope::holds(const QObject* object) const
{
    return object && std::any_of(m_members.begin(), m_members.end(), [&](const Member& m) { return m.object == object; });
}

QVariantMap PersonScope::states() const
{
    QVariantMap states;
    // Keyed by name: of two living members with the same name, the later one's state replaces the
    // earlier's.
    for (const Member& member : m_members)
        if (member.object && member.state)
            states.insert(member.name, member.state());
    return states;
}
