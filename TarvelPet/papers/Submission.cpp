/*
 * Converts paper kinds to and from their raw text through one table, and hashes papers and their
 * review status in step with the equality operators in the header.
 */
#include "papers/Submission.h"

#include "papers/PaperRules.h"

#include <array>

namespace {

constexpr std::array<std::pair<PaperKind, const char*>, 4> kindNames{{
    {PaperKind::pedigree, "pedigree"},
    {PaperKind::vaccination, "vaccination"},
    {PaperKind::licence, "licence"},
    {PaperKind::microchip, "microchip"},
}};

} // namespace

QString rawValue(PaperKind kind)
{
    for (const auto& [k, name] : kindNames)
        if (k == kind)
            return QString::fromLatin1(name);
    // Reached only by a value outside the table, such as one cast from an integer.
    return {};
}

std::optional<PaperKind> paperKind(const QString& raw)
{
    for (const auto& [k, name] : kindNames)
        if (raw == QLatin1String(name))
            return k;
    return std::nullopt;
}

size_t qHash(const SubmissionStatus& status, size_t seed)
{
    // Equality ignores the reason unless the paper was returned, so the hash must too: equal
    // values have to hash alike.
    return qHashMulti(seed, int(status.state),
                      status.state == SubmissionStatus::Case::returned ? status.reason : QString());
}

size_t qHash(const Submission& paper, size_t seed)
{
    // has_value() keeps a paper without an owner apart from one whose owner is an empty text.
    return qHashMulti(seed, paper.id, paper.pet, paper.owner.value_or(QString()), paper.owner.has_value(),
                      int(paper.kind), paper.issuer, paper.number, paper.chip, paper.issued, paper.pages,
                      paper.handedIn, paper.status);
}

QString SubmissionStatus::title() const
{
    return Papers::statusTitle(*this);
}

#include "moc_Submission.cpp"
