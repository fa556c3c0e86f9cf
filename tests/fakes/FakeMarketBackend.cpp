/*
 * Answers the market's remote calls from maps and vectors held in one object. install() registers
 * lambdas on the FakeCloud, and these work on the same members that tests seed through addWork(),
 * addNotice() and the other setters, so seeding can happen before or between requests. Replies
 * that carry works go through listed(), which joins a work with the marks of the caller. Bad input
 * is refused by throwing FakeCloud::Failure with a status and a code. The lambdas hold a bare this
 * and m_cloud is a reference, so both objects must be alive whenever a request is served.
 */
#include "FakeMarketBackend.h"

#include <QCryptographicHash>
#include <algorithm>

using Request = FakeCloud::Request;
using Caller = FakeCloud::Caller;
using Reply = FakeCloud::Reply;

namespace {

// Converts to UTC first, so a work's default creation time reads 2025-03-01T12:00:00.000Z on a
// machine in any time zone.
QString dateText(const QDateTime& at)
{
    return at.toUTC().toString(Qt::ISODateWithMs);
}

// Reads a string the request must carry. An absent key, a null or a number ends the request with
// 400 bad_request; an empty string passes. Handlers that tolerate a missing value read
// body.value() directly instead.
QString text(const QJsonObject& body, const char* key)
{
    const QJsonValue value = body.value(QLatin1String(key));
    if (!value.isString())
        throw FakeCloud::Failure{400, QStringLiteral("bad_request")};
    return value.toString();
}

} // namespace

FakeMarketBackend::FakeMarketBackend(FakeCloud& cloud, QObject* parent) : QObject(parent), m_cloud(cloud) {}

// Without an archive the path, size and digest stay as the caller set them. With one, the size is
// taken from the archive, while path and digest are filled in only where the caller left them
// open.
void FakeMarketBackend::addWork(Work work, std::optional<QByteArray> archive)
{
    if (archive) {
        // A work "w1" with version "v1" and no path of its own is stored at "w1/v1.tarvel".
        // listed() publishes this same path, so it has to be settled before the work goes into the
        // map.
        if (work.packagePath.isEmpty())
            work.packagePath = work.id + QStringLiteral("/") + work.versionId + QStringLiteral(".tarvel");
        m_cloud.putObject(QStringLiteral("works"), work.packagePath, *archive);
        work.bytes = archive->size();
        // Tests whether a digest was set, not whether it is empty: a deliberate "" or a wrong
        // digest survives here, and listed() then leaves out the first and publishes the second.
        if (!work.sha256)
            work.sha256 = QString::fromLatin1(QCryptographicHash::hash(*archive, QCryptographicHash::Sha256).toHex());
    }
    const QString id = work.id;
    m_works[id] = std::move(work);
}

// The id must exist, as at() throws std::out_of_range otherwise; hasWork() tells beforehand. The
// reference is to the stored work, so changes through it show in the next reply.
FakeMarketBackend::Work& FakeMarketBackend::work(const QString& id)
{
    return m_works.at(id);
}

void FakeMarketBackend::addNotice(const QString& userId, const QString& kind, QJsonObject payload, bool read)
{
    Notice notice;
    notice.id = m_nextNotice++;
    notice.kind = kind;
    notice.read = read;
    notice.payload = std::move(payload);
    auto& list = m_notices[userId];
    // Inserting at the front keeps the list newest first, with ids falling from front to back. It
    // also moves the other notices, so references into the list do not survive this call.
    list.insert(list.begin(), std::move(notice));
}

// Builds the reply object for one work from the work itself, the favourites, the installs by user,
// the comments and the withdrawn versions. Counts are worked out anew on each call, so no handler
// has to keep totals in step.
QJsonObject FakeMarketBackend::listed(const Work& work, const std::optional<QString>& callerId) const
{
    QJsonObject author{{"id", work.authorId}, {"name", work.authorName}, {"official", work.official}};
    // Counts users, not marks: each user holds a set of work ids, so one user adds at most 1. If
    // two of three users have the work in their sets, the result is 2.
    const auto count = [&](const std::map<QString, std::set<QString>>& marks) {
        return qint64(std::count_if(marks.begin(), marks.end(), [&](const auto& m) { return m.second.count(work.id); }));
    };
    // A signed-out caller has no marks. The lookup uses find() because this method is const and
    // operator[] would add an entry for an unknown user.
    const auto marked = [&](const std::map<QString, std::set<QString>>& marks) {
        if (!callerId)
            return false;
        const auto it = marks.find(*callerId);
        return it != marks.end() && it->second.count(work.id) != 0;
    };
    const qint64 comments =
        std::count_if(m_comments.begin(), m_comments.end(), [&](const Comment& c) { return c.workId == work.id; });
    QJsonObject out{
        {"id", work.id},
        {"kind", work.kind},
        {"name", work.name},
        {"description", work.description},
        {"status", work.status},
        {"tags", QJsonArray::fromStringList(work.tags)},
        {"created_at", dateText(work.createdAt)},
        {"author", author},
        {"stats", QJsonObject{{"installs", work.installs},
                              {"likes", work.likes},
                              {"favorites", count(m_favorites)},
                              {"adaptations", 0},
                              {"comments", comments}}},
        {"mine", QJsonObject{{"liked", false},
                             {"favorited", marked(m_favorites)},
                             {"installed", marked(m_installedBy)},
                             {"author", callerId && *callerId == work.authorId}}},
    };
    if (!work.category.isEmpty())
        out.insert(QStringLiteral("category"), work.category);
    out.insert(QStringLiteral("source_lang"), work.sourceLang);
    // A work without a version id is answered with no "version" object at all, rather than one
    // with empty fields.
    if (!work.versionId.isEmpty()) {
        QJsonObject package{{"store", "supabase"}, {"path", work.packagePath}, {"bytes", work.bytes}};
        // Both an unset digest and an empty one leave the key out, so a client sees a package
        // without a digest instead of an empty string.
        if (work.sha256 && !work.sha256->isEmpty())
            package.insert(QStringLiteral("sha256"), *work.sha256);
        // The withdrawn state belongs to the version id, not the work: once a new version is
        // published under a fresh id, the same work is "active" again.
        QJsonObject version{{"id", work.versionId},
                            {"number", work.versionNumber},
                            {"license", work.license},
                            {"status", m_withdrawn.count(work.versionId) ? "disabled" : "active"},
                            {"package", package},
                            {"capabilities", QJsonArray{}}};
        if (!work.previewPath.isEmpty())
            version.insert(QStringLiteral("preview"), work.previewPath);
        out.insert(QStringLiteral("version"), version);
    }
    return out;
}

QJsonArray FakeMarketBackend::listedAll(const std::vector<const Work*>& works, const std::optional<QString>& callerId) const
{
    QJsonArray out;
    for (const Work* work : works)
        out.append(listed(*work, callerId));
    return out;
}

// Newest first. The map is walked in id order and the sort is stable, so works with the same time,
// as with the default createdAt, keep a repeatable order by id. The pointers lead into m_works and
// are meant for use within one request.
std::vector<const FakeMarketBackend::Work*> FakeMarketBackend::byCreation() const
{
    std::vector<const Work*> works;
    for (const auto& [id, work] : m_works)
        works.push_back(&work);
    std::stable_sort(works.begin(), works.end(), [](const Work* a, const Work* b) { return a->createdAt > b->createdAt; });
    return works;
}

// Call this before any client request is served. Handlers registered here without `anyone`
// dereference c.userId unchecked, so they rely on being reached by signed-in callers; those open
// to anyone test it first.
void FakeMarketBackend::install()
{
    const auto anyone = FakeCloud::Access::anyone;
    m_cloud.addBucket(QStringLiteral("works"), true);
    installSeries();
    installSharing();

    m_cloud.addRPC(QStringLiteral("market_list"), [this](const Request& r, const Caller& c) {
        const QJsonObject body = r.json();
        const QString query = body.value(QStringLiteral("p_query")).toString().trimmed().toLower();
        const int limit = body.value(QStringLiteral("p_limit")).toInt(100);
        // Creation order is the base for both sorts. Since the popular sort below is stable, works
        // with equal installs stay newest first, and a "p_sort" other than "popular" leaves the
        // creation order as it is.
        std::vector<const Work*> works = byCreation();
        if (body.value(QStringLiteral("p_sort")).toString() == QLatin1String("popular"))
            std::stable_sort(works.begin(), works.end(), [](const Work* a, const Work* b) { return a->installs > b->installs; });
        std::vector<const Work*> kept;
        for (const Work* work : works) {
            if (work->status != QLatin1String("listed"))
                continue;
            const bool matches = query.isEmpty() || work->name.toLower().contains(query)
                                 || std::any_of(work->tags.begin(), work->tags.end(),
                                                [&](const QString& tag) { return tag.toLower().contains(query); });
            // The limit counts works that passed the filters, so hidden or unmatched ones use up
            // no place. A missing "p_limit" means 100, and 0 gives an empty list.
            if (matches && int(kept.size()) < limit)
                kept.push_back(work);
        }
        return Reply::json(listedAll(kept, c.userId));
    }, anyone);
    // The status is not looked at, so a hidden work can still be fetched by its id although
    // market_list leaves it out.
    m_cloud.addRPC(QStringLiteral("market_work"), [this](const Request& r, const Caller& c) {
        const auto it = m_works.find(text(r.json(), "p_id"));
        if (it == m_works.end())
            throw FakeCloud::Failure{404, QStringLiteral("not_found")};
        return Reply::json(listed(it->second, c.userId));
    }, anyone);
    // Hidden works are included, which lets an author find a work again after unlisting it.
    m_cloud.addRPC(QStringLiteral("my_works"), [this](const Request&, const Caller& c) {
        std::vector<const Work*> works;
        for (const Work* work : byCreation()) {
            if (work->authorId == *c.userId)
                works.push_back(work);
        }
        return Reply::json(listedAll(works, c.userId));
    });
    m_cloud.addRPC(QStringLiteral("my_reactions"), [this](const Request&, const Caller& c) {
        std::vector<const Work*> works;
        for (const Work* work : byCreation()) {
            if (m_favorites[*c.userId].count(work->id))
                works.push_back(work);
        }
        return Reply::json(listedAll(works, c.userId));
    });
    m_cloud.addRPC(QStringLiteral("notifications_list"), [this](const Request& r, const Caller& c) {
        const int limit = r.json().value(QStringLiteral("p_limit")).toInt(100);
        // insert() reports true only for a user not yet in the set, so the welcome notices are
        // added once. They are read from welcomeNotices at that moment, and must be in place
        // before the user's first listing. As addNotice() puts each at the front, the last one in
        // the vector is listed first.
        if (m_welcomed.insert(*c.userId).second) {
            for (const auto& [kind, payload] : welcomeNotices)
                addNotice(*c.userId, kind, payload);
        }
        QJsonArray items;
        qint64 unread = 0;
        for (const Notice& notice : m_notices[*c.userId]) {
            // Counted before the limit is applied: with 5 unread notices and a "p_limit" of 2 the
            // reply holds 2 items and "unread" 5.
            unread += notice.read ? 0 : 1;
            if (items.size() < limit)
                items.append(QJsonObject{{"id", notice.id},
                                         {"kind", notice.kind},
                                         {"read", notice.read},
                                         {"created_at", dateText(notice.createdAt)},
                                         {"payload", notice.payload}});
        }
        return Reply::json(QJsonObject{{"unread", unread}, {"items", items}});
    });
    m_cloud.addRPC(QStringLiteral("notifications_read"), [this](const Request&, const Caller& c) {
        for (Notice& notice : m_notices[*c.userId])
            notice.read = true;
        return Reply::json(QJsonValue::Null);
    });
    // The version is recorded even when no work holds it; the signal then carries an empty work
    // id. Only a work's current version matches, so installing a replaced version raises no count.
    // A signed-out install raises the count but marks nobody.
    m_cloud.addRPC(QStringLiteral("record_install"), [this](const Request& r, const Caller& c) {
        const QString version = text(r.json(), "p_version");
        m_recorded.push_back(version);
        QString installed;
        for (auto& [id, work] : m_works) {
            if (work.versionId == version) {
                ++work.installs;
                installed = id;
                if (c.userId)
                    m_installedBy[*c.userId].insert(id);
            }
        }
        emit installRecorded(version, installed);
        return Reply::json(QJsonValue::Null);
    }, anyone);
    // The reply keeps the order of "p_ids", and ids that were never published are passed over like
    // active ones.
    m_cloud.addRPC(QStringLiteral("disabled_versions"), [this](const Request& r, const Caller&) {
        QJsonArray gone;
        for (const QJsonValue& id : r.json().value(QStringLiteral("p_ids")).toArray()) {
            if (m_withdrawn.count(id.toString()))
                gone.append(id);
        }
        return Reply::json(gone);
    }, anyone);
    m_cloud.addRPC(QStringLiteral("react"), [this](const Request& r, const Caller& c) {
        const QJsonObject body = r.json();
        const QString id = text(body, "p_id");
        if (!m_works.count(id))
            throw FakeCloud::Failure{404, QStringLiteral("not_found")};
        // Other reactions are accepted and answered with null but change nothing. A missing "p_on"
        // reads as false and so removes the favourite; setting or removing it twice has no further
        // effect, because the ids are in a set.
        if (text(body, "p_reaction") == QLatin1String("favorite")) {
            if (body.value(QStringLiteral("p_on")).toBool())
                m_favorites[*c.userId].insert(id);
            else
                m_favorites[*c.userId].erase(id);
        }
        return Reply::json(QJsonValue::Null);
    });
    // Comments come in the order they were added, with one fixed time for all, so replies are the
    // same from run to run. An unknown work gives an empty list, not an error.
    m_cloud.addRPC(QStringLiteral("comments_list"), [this](const Request& r, const Caller& c) {
        const QString id = text(r.json(), "p_id");
        QJsonArray out;
        for (const Comment& comment : m_comments) {
            if (comment.workId != id)
                continue;
            QJsonObject o{{"id", comment.id},
                          {"created_at", dateText(QDateTime(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC))},
                          {"author", QJsonObject{{"id", comment.authorId}, {"name", comment.authorName}}},
                          {"lang", comment.lang},
                          {"text", comment.text},
                          {"translated", comment.translated},
                          {"likes", 0},
                          {"mine", c.userId && *c.userId == comment.authorId}};
            if (comment.parentId)
                o.insert(QStringLiteral("parent_id"), *comment.parentId);
            out.append(o);
        }
        return Reply::json(out);
    }, anyone);
    // Ids run c1, c2 and so on. The number is taken before the checks, so a refused comment leaves
    // a gap. "p_parent" is optional but must be a string when present, and is not looked up among
    // the comments.
    m_cloud.addRPC(QStringLiteral("comment_add"), [this](const Request& r, const Caller& c) {
        const QJsonObject body = r.json();
        Comment comment;
        comment.id = QStringLiteral("c%1").arg(m_nextComment++);
        comment.workId = text(body, "p_id");
        if (!m_works.count(comment.workId))
            throw FakeCloud::Failure{404, QStringLiteral("not_found")};
        if (body.contains(QStringLiteral("p_parent")))
            comment.parentId = text(body, "p_parent");
        comment.authorId = *c.userId;
        comment.authorName = m_cloud.nameOf(*c.userId);
        comment.lang = text(body, "p_lang");
        comment.text = text(body, "p_body");
        m_comments.push_back(comment);
        return Reply::json(QJsonObject{{"id", comment.id}});
    });
    m_cloud.addRPC(QStringLiteral("comment_delete"), [this](const Request& r, const Caller& c) {
        const QString id = text(r.json(), "p_id");
        // Both conditions must hold, so another user's comment stays. The answer is null either
        // way, and replies to a deleted comment keep their "parent_id".
        std::erase_if(m_comments, [&](const Comment& comment) { return comment.id == id && comment.authorId == *c.userId; });
        return Reply::json(QJsonValue::Null);
    });
    m_cloud.addRPC(QStringLiteral("report_content"), [this](const Request& r, const Caller& c) {
        const QJsonObject body = r.json();
        // The texts are read before the entry is made, so a request without an id or reason stores
        // no report. The id itself is not checked against the works.
        m_reports.emplace_back(*c.userId, text(body, "p_id"), text(body, "p_reason"));
        return Reply::json(QJsonValue::Null);
    });
    // Sums over the caller's works whatever their status: two works with 3 and 4 installs give
    // "works" 2 and "installs" 7.
    m_cloud.addRPC(QStringLiteral("author_dashboard"), [this](const Request&, const Caller& c) {
        qint64 works = 0;
        qint64 installs = 0;
        for (const auto& [id, work] : m_works) {
            if (work.authorId == *c.userId) {
                ++works;
                installs += work.installs;
            }
        }
        return Reply::json(QJsonObject{
            {"totals", QJsonObject{{"works", works}, {"installs", installs}, {"likes", 0}, {"favorites", 0},
                                   {"adaptations", 0}, {"comments", 0}}},
            {"daily", QJsonArray{}},
            {"coins_earned", 0}});
    });
    // Uses the manifest's English name: "Lamp" gives "A piece called Lamp." A missing level in the
    // manifest yields an empty name instead of a failure.
    m_cloud.addFunction(QStringLiteral("market/describe"), [](const Request& r, const Caller&) {
        const QJsonObject manifest = r.json().value(QStringLiteral("manifest")).toObject();
        const QString name = manifest.value(QStringLiteral("name")).toObject().value(QStringLiteral("en")).toString();
        return Reply::json(QJsonObject{{"name", name},
                                       {"description", QStringLiteral("A piece called %1.").arg(name)},
                                       {"tags", QJsonArray{"fake"}},
                                       {"written", true}});
    });
    m_cloud.addFunction(QStringLiteral("market/translate"), [this](const Request& r, const Caller&) {
        const QJsonObject body = r.json();
        const QString lang = body.value(QStringLiteral("lang")).toString();
        for (const QJsonValue& id : body.value(QStringLiteral("comment_ids")).toArray()) {
            for (Comment& comment : m_comments) {
                // The flag makes a repeated request harmless: "Hello" asked for in "de" becomes
                // "[de] Hello" once, and a later request for another language leaves it alone.
                if (comment.id == id.toString() && !comment.translated) {
                    comment.translated = true;
                    comment.text = QStringLiteral("[%1] ").arg(lang) + comment.text;
                    comment.lang = lang;
                }
            }
        }
        return Reply::json(QJsonObject{});
    });
}

void FakeMarketBackend::installSharing()
{
    // One of the caller's own works, by the id under `key`.
    const auto own = [this](const QJsonObject& body, const char* key, const Caller& c) -> Work& {
        // An absent key reads as an empty id. An unknown work gets the same "not_yours" as someone
        // else's, and the returned reference lets handlers edit the stored work in place.
        const auto it = m_works.find(body.value(QLatin1String(key)).toString());
        if (it == m_works.end() || it->second.authorId != *c.userId)
            throw FakeCloud::Failure{403, QStringLiteral("not_yours")};
        return it->second;
    };
    m_cloud.addFunction(QStringLiteral("market/publish"), [this, own](const Request& r, const Caller& c) {
        // Checked here because the functions are registered without an access argument and the
        // user id is dereferenced below.
        if (!c.userId)
            throw FakeCloud::Failure{401, QStringLiteral("not_signed_in")};
        const QJsonObject body = r.json();
        const QString path = text(body, "package_path");
        const std::optional<QByteArray> archive = m_cloud.object(QStringLiteral("works"), path);
        // The path must lie under the caller's own id, such as "user-a/x.tarvel" for "user-a", and
        // the upload must already be in the bucket. Either failure gives the same code.
        if (!path.startsWith(*c.userId + u'/') || !archive)
            throw FakeCloud::Failure{400, QStringLiteral("package_missing")};
        Work fresh;
        // `work` points at the local for a new work or into m_works for an update, so the lines
        // below fill both alike. An update keeps the id, author, category, creation time and
        // installs.
        Work* work = &fresh;
        if (body.contains(QStringLiteral("work_id"))) {
            work = &own(body, "work_id", c);
            ++work->versionNumber;
        } else {
            fresh.id = QStringLiteral("work-pub-%1").arg(m_nextPublished);
            fresh.authorId = *c.userId;
            fresh.authorName = m_cloud.nameOf(*c.userId);
            fresh.category = publishedCategory;
            fresh.createdAt = QDateTime::currentDateTimeUtc();
        }
        // One counter numbers works and versions. The first publish makes work-pub-1 with
        // ver-pub-1, an update of it makes ver-pub-2, and the next new work is work-pub-3 with
        // ver-pub-3.
        work->versionId = QStringLiteral("ver-pub-%1").arg(m_nextPublished++);
        work->kind = text(body, "kind");
        work->name = text(body, "name");
        work->description = text(body, "description");
        work->sourceLang = text(body, "lang");
        work->license = text(body, "license");
        work->tags.clear();
        for (const QJsonValue& tag : body.value(QStringLiteral("tags")).toArray())
            work->tags.append(tag.toString());
        work->packagePath = path;
        work->previewPath = body.value(QStringLiteral("preview_path")).toString();
        work->bytes = archive->size();
        work->sha256 = QString::fromLatin1(QCryptographicHash::hash(*archive, QCryptographicHash::Sha256).toHex());
        if (body.contains(QStringLiteral("adapted_from")))
            work->adaptedFrom = text(body, "adapted_from");
        // Publishing a new version also puts a hidden work back in the list.
        work->status = QStringLiteral("listed");
        lastPublish = body;
        const QString id = work->id;
        // Only a new work needs storing, as an update was written in place. From here on `fresh`
        // is moved from, so the signal and the reply look the work up by the id copied above.
        if (work == &fresh)
            m_works[id] = std::move(fresh);
        published.push_back(id);
        emit workPublished(id, m_works.at(id).name);
        return Reply::json(listed(m_works.at(id), c.userId));
    });
    m_cloud.addRPC(QStringLiteral("set_work_category"), [own](const Request& r, const Caller& c) {
        const QJsonObject body = r.json();
        own(body, "p_work", c).category = text(body, "p_category");
        return Reply::json(QJsonValue::Null);
    });
    // Just switches the status that market_list filters on; a missing "p_listed" counts as false
    // and hides the work.
    m_cloud.addRPC(QStringLiteral("set_work_listed"), [own](const Request& r, const Caller& c) {
        const QJsonObject body = r.json();
        own(body, "p_work", c).status =
            body.value(QStringLiteral("p_listed")).toBool() ? QStringLiteral("listed") : QStringLiteral("hidden");
        return Reply::json(QJsonValue::Null);
    });
    // Edits the texts without touching the version id or number, so clients see the same version
    // under the new name.
    m_cloud.addRPC(QStringLiteral("update_work_text"), [own](const Request& r, const Caller& c) {
        const QJsonObject body = r.json();
        Work& work = own(body, "p_work", c);
        work.name = text(body, "p_name");
        work.description = text(body, "p_description");
        if (body.contains(QStringLiteral("p_source_lang")))
            work.sourceLang = text(body, "p_source_lang");
        return Reply::json(QJsonValue::Null);
    });
    // Notes the request for tests to inspect and leaves the work's texts unchanged. The id is
    // stored as sent, without a lookup.
    m_cloud.addFunction(QStringLiteral("market/translate-work"), [this](const Request& r, const Caller&) {
        translated.push_back(r.json().value(QStringLiteral("work_id")).toString());
        return Reply::json(QJsonObject{});
    });
}
