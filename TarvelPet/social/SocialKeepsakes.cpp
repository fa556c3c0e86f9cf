// The social store's street, friendship gestures, postcards and guestbook.

#include "social/CloudSocial.h"

#include "base/CloudAccountSupport.h"
#include "base/PersonScope.h"
#include "cloud/CloudClient.h"
#include "cloud/models/CloudRecord.h"
#include "base/AppLog.h"
#include "pictures/Raster.h"
#include "ui/PrivateFiles.h"

#include "Error.h"
#include "Files.h"

#include <QFile>
#include <QUuid>
#include <cerrno>

using namespace TarvelKit;

Q_DECLARE_LOGGING_CATEGORY(lcSocial)

namespace {

// One line on the pets log for a postcard that could not be kept.
void logPostcardFailure(std::exception_ptr failure)
{
    qCCritical(appLog, "postcard: %s", qUtf8Printable(describeFailure(failure)));
}

} // namespace

// Reloads the street for the person signed in. Each call raises m_streetTicket and keeps its own
// number, so overlapping calls can be told apart: if the first holds 4 and a second raises the
// counter to 5, stillFor gets 4 against 5 for the first reply. A failed load leaves the street
// already shown in place and writes only a debug line.
QCoro::Task<> CloudSocial::loadStreet()
{
    if (!active())
        co_return;
    // The coroutine holds its own copy, so after a wait it can still ask whether the store exists
    // before using its members.
    auto alive = m_alive;
    const std::optional<QString> user = signedInUser();
    const quint64 ticket = ++m_streetTicket;
    try {
        const QByteArray bytes = co_await postSigned(QStringLiteral("street"), {});
        std::vector<CloudStreetHouse> street = decodeCloudReply<std::vector<CloudStreetHouse>>(bytes);
        if (stillFor(user, ticket, m_streetTicket, alive))
            setStreet(std::move(street));
    } catch (...) {
        if (*alive)
            qCDebug(lcSocial) << "street:" << describeFailure(std::current_exception());
    }
}

// Answers true only when the server took the gesture now. False has several meanings: after a real
// failure m_problem is set, while after "already_today" it stays clear and the friends are
// reloaded all the same.
QCoro::Task<bool> CloudSocial::interact(QString kind, CloudFriend friend_, std::optional<CloudPetCard> pet)
{
    auto alive = m_alive;
    const PersonFlow flow = m_client.flow();
    m_problem.set(std::nullopt);
    JSONValue::Object parameters{{QStringLiteral("p_friend"), friend_.userId}, {QStringLiteral("p_kind"), kind}};
    if (pet)
        parameters.emplace(QStringLiteral("p_pet"), pet->id);
    bool alreadyToday = false;
    try {
        co_await postSigned(QStringLiteral("friend_interact"), std::move(parameters));
        flow.check();
    } catch (...) {
        // Comes before anything else in the handler, because m_problem belongs to the store and
        // may have gone with it.
        if (!*alive)
            co_return false;
        const std::exception_ptr failure = std::current_exception();
        if (serverCode(failure) != QLatin1String("already_today")) {
            m_problem.fail(failure);
            co_return false;
        }
        alreadyToday = true;
    }
    if (!*alive || !flow.open())
        co_return false;
    // Already sent today: nothing to say, but the lists show today's state.
    if (!alreadyToday && m_environment.capture)
        m_environment.capture(QStringLiteral("friend_interacted"), {{QStringLiteral("kind"), kind}});
    // Nothing of the store is used after this wait, only a local flag, so no further check of
    // alive is needed.
    co_await loadFriends();
    co_return !alreadyToday;
}

// Loads the postcards and then the guestbook, each with its own ticket and its own try, so
// postcards that fail to load do not keep the guestbook from loading.
QCoro::Task<> CloudSocial::loadKeepsakes()
{
    if (!active())
        co_return;
    auto alive = m_alive;
    const std::optional<QString> user = signedInUser();
    const PersonFlow flow = m_client.flow();
    {
        const quint64 ticket = ++m_postcardsTicket;
        try {
            const QByteArray bytes =
                co_await postSigned(QStringLiteral("my_postcards"), jsonObject(QStringLiteral("p_limit"), 100));
            std::vector<CloudPostcard> postcards = decodeCloudReply<std::vector<CloudPostcard>>(bytes);
            if (stillFor(user, ticket, m_postcardsTicket, alive))
                setPostcards(std::move(postcards));
        } catch (...) {
            if (*alive)
                qCDebug(lcSocial) << "my_postcards:" << describeFailure(std::current_exception());
        }
    }
    // The first wait may have outlasted the store or the person's session; the second request must
    // not go out after either.
    if (!*alive || !flow.open())
        co_return;
    const quint64 ticket = ++m_guestbookTicket;
    try {
        const QByteArray bytes = co_await postSigned(QStringLiteral("my_guestbook"), {});
        std::vector<CloudGuest> guestbook = decodeCloudReply<std::vector<CloudGuest>>(bytes);
        if (stillFor(user, ticket, m_guestbookTicket, alive))
            setGuestbook(std::move(guestbook));
    } catch (...) {
        if (*alive)
            qCDebug(lcSocial) << "my_guestbook:" << describeFailure(std::current_exception());
    }
}

// Writes the picture to a private file, uploads it, and only then has the server record it, so a
// failed upload leaves no record pointing at a missing picture. Both ways out after the write
// remove the file.
QCoro::Task<> CloudSocial::savePostcard(QImage picture, qint64 visit)
{
    auto alive = m_alive;
    // Taken before the session is awaited, so that a change of person during that wait is noticed
    // below.
    const PersonScope::Token scope = PersonScope::shared().token();
    const std::optional<CloudSession> session = co_await m_client.currentSession();
    // Saved in its host's name only: never under the next person's id, nor in their session.
    if (!*alive || !session || !scope.open() || (!scope.person().isEmpty() && session->userId != scope.person()))
        co_return;
    const PersonFlow flow = m_client.flow();
    // The picture waits for its upload in the private folder, readable by the user alone.
    const QString name = QStringLiteral("tarvel-postcard-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()
                         + QStringLiteral(".png");
    std::optional<QString> file;
    try {
        // A write that gives no path is turned into an exception, so both kinds of failure are
        // logged in one place.
        file = PrivateFiles::write(name, Raster::pngData(picture));
        if (!file)
            throw FileError(QStringLiteral("write"), name, EACCES);
    } catch (...) {
        logPostcardFailure(std::current_exception());
        co_return;
    }
    // The same path goes to the upload and into the record: user "u1" and visit 42 give
    // "u1/postcards/42.png".
    const QString path = session->userId + QStringLiteral("/postcards/") + QString::number(visit) + QStringLiteral(".png");
    JSONValue::Object parameters{{QStringLiteral("p_visit"), visit}, {QStringLiteral("p_path"), path}};
    try {
        QCoro::Task<> uploading = m_client.upload(QStringLiteral("pet-media"), path, *file, QStringLiteral("image/png"));
        co_await std::move(uploading);
        // Stands between upload and record, inside the try: if it throws, postcard_save is not
        // sent and the handler removes the file.
        flow.check();
        if (*alive)
            co_await postSigned(QStringLiteral("postcard_save"), std::move(parameters));
    } catch (...) {
        if (*alive && !StoreProblem::untold(std::current_exception()))
            logPostcardFailure(std::current_exception());
        // Needs only a local value, so the file is removed even when the store has gone.
        QFile::remove(*file);
        co_return;
    }
    if (*alive && flow.open()) {
        if (m_environment.capture)
            m_environment.capture(QStringLiteral("postcard_saved"), {});
        co_await loadKeepsakes();
    }
    QFile::remove(*file);
}
