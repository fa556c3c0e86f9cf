/*
 * Keeps the series packs in a vector whose order is the order of listing, and answers the series
 * calls from it. installSeries(), run by install(), registers the handlers; they find a pack
 * through series(), change it in place and reply with listedSeries(), so clients get the pack's
 * new state back at once. Refusals are thrown as FakeCloud::Failure.
 */
#include "FakeMarketBackend.h"

#include <algorithm>

namespace {

// Takes a required string: a missing or non-string value is refused with 400 bad_request, an empty
// one is let through for the handler to judge.
QString seriesText(const QJsonObject& body, const char* key)
{
    const QJsonValue value = body.value(QLatin1String(key));
    if (!value.isString())
        throw FakeCloud::Failure{400, QStringLiteral("bad_request")};
    return value.toString();
}

} // namespace

void FakeMarketBackend::addSeries(Series series)
{
    // A pack with a known id is overwritten where it stands, so replacing it does not move it in
    // the list.
    auto same = std::find_if(m_series.begin(), m_series.end(), [&](const Series& s) { return s.id == series.id; });
    if (same != m_series.end())
        *same = std::move(series);
    else
        m_series.push_back(std::move(series));
}

// An unknown id throws the refusal a client would get, which lets the handlers call this without a
// check of their own. The reference points into a vector: do not keep it across addSeries() or a
// series_create, which may move the packs.
FakeMarketBackend::Series& FakeMarketBackend::series(const QString& id)
{
    auto found = std::find_if(m_series.begin(), m_series.end(), [&](const Series& s) { return s.id == id; });
    if (found == m_series.end())
        throw FakeCloud::Failure{400, QStringLiteral("no_such_series")};
    return *found;
}

bool FakeMarketBackend::hasSeries(const QString& id) const
{
    return std::any_of(m_series.begin(), m_series.end(), [&](const Series& s) { return s.id == id; });
}

// A pack without an author belongs to nobody: "mine" is false for each caller and "author_id" is
// left out. "cover_work" is likewise absent when unset.
QJsonObject FakeMarketBackend::listedSeries(const Series& series, const std::optional<QString>& callerId) const
{
    QJsonObject o{{"id", series.id},
                  {"name", series.name},
                  {"description", series.description},
                  {"author_name", series.authorName},
                  {"source_lang", series.sourceLang},
                  {"work_ids", QJsonArray::fromStringList(series.workIds)},
                  {"created_at", series.createdAt.toUTC().toString(Qt::ISODateWithMs)},
                  {"mine", callerId && series.authorId && *callerId == *series.authorId}};
    if (series.authorId)
        o.insert(QStringLiteral("author_id"), *series.authorId);
    if (series.coverWork)
        o.insert(QStringLiteral("cover_work"), *series.coverWork);
    return o;
}

void FakeMarketBackend::installSeries()
{
    using Request = FakeCloud::Request;
    using Caller = FakeCloud::Caller;
    using Reply = FakeCloud::Reply;

    m_cloud.addRPC(QStringLiteral("series_list"), [this](const Request& r, const Caller& c) {
        // Called for its check alone: a request without "p_lang" is refused, but the language does
        // not alter the reply.
        seriesText(r.json(), "p_lang");
        QJsonArray out;
        for (const Series& series : m_series)
            out.append(listedSeries(series, c.userId));
        return Reply::json(out);
    }, FakeCloud::Access::anyone);

    m_cloud.addRPC(QStringLiteral("series_create"), [this](const Request& r, const Caller& c) {
        const QJsonObject body = r.json();
        Series series;
        series.name = seriesText(body, "p_name");
        series.description = seriesText(body, "p_description");
        series.sourceLang = seriesText(body, "p_lang");
        // A name of spaces only is refused, yet the length is taken untrimmed, in UTF-16 units: 60
        // pass, 61 do not. For the description below, 399 pass and 400 do not.
        if (series.name.trimmed().isEmpty() || series.name.size() > 60)
            throw FakeCloud::Failure{400, QStringLiteral("bad_name")};
        if (series.description.size() >= 400)
            throw FakeCloud::Failure{400, QStringLiteral("bad_description")};
        // The first work is optional, but the key is not: null makes an empty pack, while an
        // absent key is undefined rather than null and is refused.
        const QJsonValue work = body.value(QStringLiteral("p_work"));
        if (work.isString())
            series.workIds.append(work.toString());
        else if (!work.isNull())
            throw FakeCloud::Failure{400, QStringLiteral("bad_request")};
        // Numbered after the checks, so a refused request uses up no id.
        series.id = QStringLiteral("series-new-%1").arg(m_nextSeries++);
        series.authorId = *c.userId;
        series.authorName = m_cloud.nameOf(*c.userId);
        m_series.push_back(series);
        return Reply::json(listedSeries(series, c.userId));
    });

    // Makes the handler for adding or removing; `add` is copied into it, since the handler runs
    // long after this call has returned.
    const auto change = [this](bool add) {
        return [this, add](const Request& r, const Caller& c) {
            const QJsonObject body = r.json();
            // this-> is needed because the local `series` hides the method of that name. An
            // unknown pack is refused before "p_work" is read, and ownership is tested last.
            Series& series = this->series(seriesText(body, "p_series"));
            const QString work = seriesText(body, "p_work");
            if (!series.authorId || *series.authorId != *c.userId)
                throw FakeCloud::Failure{403, QStringLiteral("not_yours")};
            if (add) {
                // Adding a work twice keeps its first place, and removing one that is not in the
                // pack changes nothing. Both still answer with the pack.
                if (!series.workIds.contains(work))
                    series.workIds.append(work);
            } else {
                series.workIds.removeAll(work);
            }
            return Reply::json(listedSeries(series, c.userId));
        };
    };
    m_cloud.addRPC(QStringLiteral("series_add_work"), change(true));
    m_cloud.addRPC(QStringLiteral("series_remove_work"), change(false));
}
