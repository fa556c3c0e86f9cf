// CloudMarket: reactions, comments, reports, suggested texts for sharing and the author's figures.

#include "base/AppLanguage.h"
#include "market/CloudMarket.h"

#include "base/CloudAccountSupport.h"
#include "cloud/CloudClient.h"
#include "cloud/models/CloudRecord.h"
#include "world/LedgeMaterial.h"

#include <QLoggingCategory>

// Sends what a person does with a market work to the backend and turns the replies into values for
// the caller. Calls that need the signed-in user go through postSigned, the others straight
// through the client. Reacting and commenting put a failure into `problem` and refresh the work
// through reloadWork afterwards; the remaining operations log a failure at debug level and end
// with an empty, absent or fallback result, or with none at all. Parameters are taken by value
// because each coroutine may outlive the caller's variables.
Q_DECLARE_LOGGING_CATEGORY(lcMarket)

using namespace TarvelKit;

QCoro::Task<std::optional<CloudWork>> CloudMarket::react(CloudWork work, QString reaction, bool on)
{
    // A copy of the shared flag lives in the coroutine frame, so it can still be read after the
    // market is destroyed. It has to be read after an await before any member is touched.
    auto alive = m_alive;
    // Taken before the first await, so it stands for the person who reacted and not for whoever is
    // signed in when the answer comes.
    const PersonFlow flow = m_client.flow();
    try {
        JSONValue::Object parameters{{QStringLiteral("p_kind"), QStringLiteral("work")},
                                     {QStringLiteral("p_id"), work.id},
                                     {QStringLiteral("p_reaction"), reaction},
                                     {QStringLiteral("p_on"), on}};
        co_await postSigned(QStringLiteral("react"), std::move(parameters));
        // An accepted request still ends in the catch below when the person has left meanwhile, so
        // nothing is reloaded for the next one.
        flow.check();
    } catch (...) {
        if (*alive)
            m_problem.fail(std::current_exception());
        co_return std::nullopt;
    }
    if (!*alive)
        co_return std::nullopt;
    // The saved list is reloaded for both values of `on`, since removing a work changes it as much
    // as adding one. Other reactions leave that list alone.
    if (reaction == QLatin1String("favorite")) {
        co_await loadSaved();
        if (!*alive || !flow.open())
            co_return std::nullopt;
    }
    co_return co_await reloadWork(work.id);
}

QCoro::Task<std::vector<CloudComment>> CloudMarket::loadComments(CloudWork work)
{
    try {
        JSONValue::Object parameters{{QStringLiteral("p_kind"), QStringLiteral("work")},
                                     {QStringLiteral("p_id"), work.id},
                                     {QStringLiteral("p_lang"), languageTag()}};
        // The last argument is true for pending and suspended accounts too, not just active ones.
        const QByteArray bytes =
            co_await m_client.rpc(QStringLiteral("comments_list"), std::move(parameters), accountState() != Account::signedOut);
        // Decoding stays inside the try, so a malformed reply gives an empty list just as a failed
        // request does.
        co_return decodeCloudReply<std::vector<CloudComment>>(bytes);
    } catch (...) {
        qCDebug(lcMarket) << "comments_list:" << describeFailure(std::current_exception());
    }
    co_return std::vector<CloudComment>{};
}

QCoro::Task<bool> CloudMarket::addComment(CloudWork work, QString body, std::optional<QString> parent)
{
    auto alive = m_alive;
    const PersonFlow flow = m_client.flow();
    JSONValue::Object parameters{{QStringLiteral("p_kind"), QStringLiteral("work")},
                                 {QStringLiteral("p_id"), work.id},
                                 {QStringLiteral("p_body"), body},
                                 {QStringLiteral("p_lang"), languageTag()}};
    // The key is left out for a top-level comment instead of being sent as null.
    if (parent)
        parameters.emplace(QStringLiteral("p_parent"), *parent);
    try {
        co_await postSigned(QStringLiteral("comment_add"), std::move(parameters));
        flow.check();
    } catch (...) {
        if (*alive)
            m_problem.fail(std::current_exception());
        co_return false;
    }
    // The comment is already stored here, so the outcome of the refresh is ignored: reporting
    // false would invite the person to post it twice.
    if (*alive)
        co_await reloadWork(work.id);
    co_return true;
}

// The caller gets no sign of success or failure and no list changes here; the comments have to be
// loaded again to show the result.
QCoro::Task<> CloudMarket::deleteComment(CloudComment comment)
{
    try {
        co_await postSigned(QStringLiteral("comment_delete"), jsonObject(QStringLiteral("p_id"), comment.id));
    } catch (...) {
        qCDebug(lcMarket) << "comment_delete:" << describeFailure(std::current_exception());
    }
}

QCoro::Task<> CloudMarket::translateComment(std::vector<CloudComment> comments)
{
    const QString language = languageTag();
    JSONValue::Array ids;
    for (const CloudComment& comment : comments) {
        // Tags are compared exactly. With the app in "de", an untranslated "en" comment is sent,
        // while a "de" one and an already translated "en" one are skipped.
        if (!comment.translated && comment.lang != language)
            ids.emplace_back(comment.id);
    }
    // With nothing to translate, no request is made.
    if (ids.empty())
        co_return;
    try {
        JSONValue::Object body{{QStringLiteral("comment_ids"), std::move(ids)}, {QStringLiteral("lang"), language}};
        // The reply is dropped, so translated texts have to be fetched with loadComments.
        co_await m_client.function(QStringLiteral("market/translate"), std::move(body));
    } catch (...) {
        qCDebug(lcMarket) << "market/translate:" << describeFailure(std::current_exception());
    }
}

QCoro::Task<> CloudMarket::report(CloudWork work, QString reason)
{
    try {
        JSONValue::Object parameters{{QStringLiteral("p_kind"), QStringLiteral("work")},
                                     {QStringLiteral("p_id"), work.id},
                                     {QStringLiteral("p_reason"), reason}};
        co_await postSigned(QStringLiteral("report_content"), std::move(parameters));
    } catch (...) {
        qCDebug(lcMarket) << "report_content:" << describeFailure(std::current_exception());
    }
}

QCoro::Task<CloudMarket::Suggestion> CloudMarket::suggestText(ObjectPackage package, QString kind)
{
    // Stays an empty object when encoding throws or yields something else; the backend is then
    // still asked, with the kind and language alone.
    JSONValue manifest = JSONValue::Object{};
    try {
        JSONValue encoded = package.manifest.encode();
        if (encoded.isObject())
            manifest = std::move(encoded);
    } catch (...) {
    }
    const QString language = languageTag();
    // Built before the request, so that every failure path can return the package's own name in
    // the app's languages.
    const Suggestion fallback{package.manifest.name.resolved(appLanguages()), QString(), std::nullopt, false};
    JSONValue reply;
    try {
        JSONValue::Object body{{QStringLiteral("kind"), kind}, {QStringLiteral("lang"), language},
                               {QStringLiteral("manifest"), std::move(manifest)}};
        const QByteArray bytes = co_await m_client.function(QStringLiteral("market/describe"), std::move(body));
        reply = JSONValue::parse(bytes);
    } catch (...) {
        qCDebug(lcMarket) << "market/describe:" << describeFailure(std::current_exception());
        co_return fallback;
    }
    const JSONValue* name = reply.member(QStringLiteral("name"));
    // Without a text name the whole reply is discarded, even if it carries a description or tags.
    if (!reply.isObject() || !name || !name->isString())
        co_return fallback;
    // Starting from the fallback lets each field below be replaced on its own: a name that folds
    // to nothing keeps the package's name, yet the description is still taken.
    Suggestion out = fallback;
    // The suggestions are the backend's texts like any other: folded as its records fold them.
    if (const QString suggested = cloudText(*name->string()); !suggested.isEmpty())
        out.name = suggested;
    if (const JSONValue* description = reply.member(QStringLiteral("description")); description && description->isString())
        out.description = cloudParagraphs(*description->string());
    if (const JSONValue* tags = reply.member(QStringLiteral("tags")); tags && tags->isArray()) {
        QStringList list;
        // Tags are taken all or none: ["cat", 3] leaves them unset instead of giving "cat" alone,
        // whereas [] gives a list that is set but empty.
        bool allTexts = true;
        for (const JSONValue& tag : *tags->array()) {
            if (!tag.isString()) {
                allTexts = false;
                break;
            }
            list.append(cloudText(*tag.string()));
        }
        if (allTexts)
            out.tags = list;
    }
    if (const JSONValue* written = reply.member(QStringLiteral("written")); written && written->isBool())
        out.written = *written->boolean();
    co_return out;
}

// `days` is passed on as given, without a range check. None stands for a failed request and an
// undecodable reply alike, and `problem` stays untouched.
QCoro::Task<std::optional<CloudDashboard>> CloudMarket::dashboard(int days)
{
    try {
        const QByteArray bytes = co_await postSigned(QStringLiteral("author_dashboard"), jsonObject(QStringLiteral("p_days"), days));
        co_return decodeCloudReply<CloudDashboard>(bytes);
    } catch (...) {
        qCDebug(lcMarket) << "author_dashboard:" << describeFailure(std::current_exception());
    }
    co_return std::nullopt;
}
