/*
 * Turns caught failures into one published sentence, running the change callback only when that
 * sentence differs from the last.
 */
#include "base/StoreProblem.h"

#include "base/CloudError.h"
#include "base/ErrorText.h"

void StoreProblem::set(std::optional<QString> sentence)
{
    if ((sentence && sentence->isEmpty()) || sentence == m_sentence)
        return;
    m_sentence = std::move(sentence);
    if (m_changed)
        m_changed();
}

void StoreProblem::fail(const std::exception_ptr& failure, Describe describe)
{
    if (std::optional<QString> sentence = told(failure, describe))
        set(std::move(sentence));
}

std::optional<QString> StoreProblem::told(const std::exception_ptr& failure, Describe describe)
{
    // Null has to be tested first, since rethrowing a null exception_ptr is undefined behaviour.
    if (!failure || untold(failure))
        return std::nullopt;
    return describe ? describe(failure) : describeFailure(failure);
}

bool StoreProblem::untold(const std::exception_ptr& failure)
{
    // An exception_ptr reveals its type only when rethrown, so the catch clauses do the sorting.
    try {
        std::rethrow_exception(failure);
    } catch (const PersonLeft&) {
        return true;
    } catch (const Cancelled&) {
        return true;
    } catch (...) {
        return false;
    }
}
