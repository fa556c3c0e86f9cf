/*
 * Decodes a quote of the generation service through its plan down to the named parts, and compares
 * quotes in the same nesting.
 */
#include "CloudQuote.h"

CloudQuotePart CloudQuotePart::decode(const TarvelKit::JSONDecoder& d)
{
    const CloudReader r(d);
    CloudQuotePart v;
    v.name = r.required<QString>(QStringLiteral("name"));
    return v;
}

bool CloudQuotePart::operator==(const CloudQuotePart& other) const
{
    return cloudEqual(name, other.name);
}

CloudQuotePlan CloudQuotePlan::decode(const TarvelKit::JSONDecoder& d)
{
    const CloudReader r(d);
    CloudQuotePlan v;
    // Both lists must be present, though each may be []; a single part without a name fails the
    // whole quote.
    v.poses = r.required<std::vector<CloudQuotePart>>(QStringLiteral("poses"));
    v.moves = r.required<std::vector<CloudQuotePart>>(QStringLiteral("moves"));
    return v;
}

// Order counts: the same poses in another sequence make a different plan.
bool CloudQuotePlan::operator==(const CloudQuotePlan& other) const
{
    return cloudEqual(poses, other.poses)
        && cloudEqual(moves, other.moves);
}

CloudQuote CloudQuote::decode(const TarvelKit::JSONDecoder& d)
{
    const CloudReader r(d);
    CloudQuote v;
    v.plan = r.required<CloudQuotePlan>(QStringLiteral("plan"));
    // None and false remain distinct, so a quote lacking the flag does not equal one that sends
    // false.
    v.redo = r.optional<bool>(QStringLiteral("redo"));
    return v;
}

bool CloudQuote::operator==(const CloudQuote& other) const
{
    return cloudEqual(plan, other.plan)
        && cloudEqual(redo, other.redo);
}

#include "moc_CloudQuote.cpp"
