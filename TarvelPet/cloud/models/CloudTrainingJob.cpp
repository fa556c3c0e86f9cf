/*
 * Decodes the state of a training job and compares such states. A job is built from its status,
 * the request it was started with and its steps, and the two nested parts have their own decode
 * and equality here. Status and kind words are stored as they arrive, so telling them apart is
 * left to the code that uses them.
 */
#include "CloudTrainingJob.h"

CloudTrainingJobStep CloudTrainingJobStep::decode(const TarvelKit::JSONDecoder& d)
{
    const CloudReader r(d);
    CloudTrainingJobStep v;
    v.id = r.required<QString>(QStringLiteral("id"));
    // No check against known words: a kind other than "pose" is stored unchanged and not turned
    // down here.
    v.kind = r.required<QString>(QStringLiteral("kind"));
    v.name = r.required<QString>(QStringLiteral("name"));
    v.status = r.required<QString>(QStringLiteral("status"));
    return v;
}

bool CloudTrainingJobStep::operator==(const CloudTrainingJobStep& other) const
{
    return cloudEqual(id, other.id)
        && cloudEqual(kind, other.kind)
        && cloudEqual(name, other.name)
        && cloudEqual(status, other.status);
}

CloudTrainingJobRequest CloudTrainingJobRequest::decode(const TarvelKit::JSONDecoder& d)
{
    const CloudReader r(d);
    CloudTrainingJobRequest v;
    // The request is an object of its own with a single list in it, so packs sits one level below
    // the job's status.
    v.packs = r.required<QStringList>(QStringLiteral("packs"));
    return v;
}

bool CloudTrainingJobRequest::operator==(const CloudTrainingJobRequest& other) const
{
    return cloudEqual(packs, other.packs);
}

CloudTrainingJob CloudTrainingJob::decode(const TarvelKit::JSONDecoder& d)
{
    const CloudReader r(d);
    CloudTrainingJob v;
    v.status = r.required<QString>(QStringLiteral("status"));
    v.request = r.required<CloudTrainingJobRequest>(QStringLiteral("request"));
    // The key is required, but the list may hold nothing, so users of steps must cope with an
    // empty vector.
    v.steps = r.required<std::vector<CloudTrainingJobStep>>(QStringLiteral("steps"));
    return v;
}

bool CloudTrainingJob::operator==(const CloudTrainingJob& other) const
{
    return cloudEqual(status, other.status)
        && cloudEqual(request, other.request)
        && cloudEqual(steps, other.steps);
}

#include "moc_CloudTrainingJob.cpp"
