// CloudAccount: profile, picture, wallet history, gift codes and vouchers, what a pet already has.

#include "cloud/CloudAccount.h"
#include "cloud/CloudPet.h"

#include "base/CloudAccountSupport.h"
#include "cloud/CloudClient.h"
#include "base/CloudError.h"
#include "cloud/SpendingOutcome.h"

#include <QLoggingCategory>
#include <QSet>
#include <algorithm>

// The account store's log (CloudAccount.cpp).
Q_DECLARE_LOGGING_CATEGORY(lcAccount)

using namespace TarvelKit;

namespace {

const QString mediaBucket = QString::fromLatin1("pet-media");

JSONValue::Object giftBody(const QString& code, const QString& petId)
{
    return {{QStringLiteral("p_code"), code}, {QStringLiteral("p_pet"), petId}};
}

QString avatarPath(const CloudMe& me)
{
    return me.userId + QString::fromLatin1("/avatar.jpg");
}

} // namespace

QCoro::Task<QString> CloudAccount::cloudPetId(ObjectPackage pet)
{
    // Plans, codes and vouchers spend only for a pet that a plan lets learn: never for another
    // account's pet, a demo pet or an adopted one, whichever button asked.
    if (std::optional<QString> refusal = planRefusal(pet))
        throw PurchaseRefused(std::move(*refusal));
    if (m_hooks.registeredCloudPetId)
        co_return co_await m_hooks.registeredCloudPetId(std::move(pet));
    if (const std::optional<QString> id = cloudIdOfPackage(pet))
        co_return *id;
    throw CloudError::server(QString::fromLatin1("unregistered_pet"));
}

QCoro::Task<bool> CloudAccount::updateDisplayName(QString name)
{
    setProblem(std::nullopt);
    auto alive = m_alive;
    const PersonFlow flow = m_client.flow();
    try {
        const QString token = co_await m_client.accessToken(60);
        if (!*alive)
            co_return false;
        flow.check();
        const QByteArray bytes =
            co_await m_client.post(QString::fromLatin1("rest/v1/rpc/update_profile"), jsonObject(QString::fromLatin1("p_display_name"), name), token);
        if (!*alive)
            co_return false;
        flow.check();
        setMe(decodeCloudReply<CloudMe>(bytes));
        co_return true;
    } catch (...) {
        if (*alive)
            failed(std::current_exception());
        co_return false;
    }
}

QCoro::Task<bool> CloudAccount::uploadAvatar(QString filePath)
{
    setProblem(std::nullopt);
    if (!m_me) {
        setProblem(tr("Sign in to your account."));
        co_return false;
    }
    auto alive = m_alive;
    // The picture and the record that points at it are one change of this person's.
    const PersonFlow flow = m_client.flow();
    const QString path = avatarPath(*m_me);
    try {
        co_await m_client.upload(mediaBucket, path, filePath, QString::fromLatin1("image/jpeg"));
        if (!*alive)
            co_return false;
        flow.check();
        const QString token = co_await m_client.accessToken(60);
        if (!*alive)
            co_return false;
        flow.check();
        const QByteArray bytes =
            co_await m_client.post(QString::fromLatin1("rest/v1/rpc/update_avatar"), jsonObject(QString::fromLatin1("p_path"), path), token);
        if (!*alive)
            co_return false;
        setMe(decodeCloudReply<CloudMe>(bytes));
        co_return true;
    } catch (...) {
        if (*alive)
            failed(std::current_exception());
        co_return false;
    }
}

QCoro::Task<bool> CloudAccount::removeAvatar()
{
    setProblem(std::nullopt);
    if (!m_me) {
        setProblem(tr("Sign in to your account."));
        co_return false;
    }
    auto alive = m_alive;
    const PersonFlow flow = m_client.flow();
    try {
        const QString token = co_await m_client.accessToken(60);
        if (!*alive)
            co_return false;
        flow.check();
        const QByteArray bytes =
            co_await m_client.post(QString::fromLatin1("rest/v1/rpc/update_avatar"), jsonObject(QString::fromLatin1("p_path"), nullptr), token);
        if (!*alive)
            co_return false;
        flow.check();
        setMe(decodeCloudReply<CloudMe>(bytes));
    } catch (...) {
        if (*alive)
            failed(std::current_exception());
        co_return false;
    }
    if (!*alive || !m_me || !flow.open())
        co_return true;
    const QStringList paths(avatarPath(*m_me));
    co_await m_client.remove(mediaBucket, paths);
    co_return true;
}

QCoro::Task<> CloudAccount::loadHistory()
{
    co_await fetchHistory();
}

QCoro::Task<bool> CloudAccount::fetchHistory(bool settle)
{
    auto alive = m_alive;
    // The lines are the wallet of the person who asked: never shown to the next one.
    const PersonFlow flow = m_client.flow();
    try {
        const QString token = co_await m_client.accessToken(60);
        if (!*alive || !flow.open())
            co_return false;
        // The newest lines, as many as asked for: a reply with more keeps the first of them.
        constexpr qsizetype historyLines = 100;
        const QByteArray bytes = co_await m_client.post(QString::fromLatin1("rest/v1/rpc/wallet_history"),
                                                        jsonObject(QString::fromLatin1("p_limit"), historyLines), token);
        if (!*alive || !flow.open())
            co_return false;
        // A line that cannot be read (an amount out of range or not whole, a missing reason, a
        // date that is none) is left out; the others stay on screen.
        qsizetype skipped = 0;
        std::vector<CloudEntry> history = decodeCloudRows<CloudEntry>(bytes, &skipped, historyLines);
        if (skipped > 0)
            qCWarning(lcAccount, "wallet history: %lld unreadable lines left out", qlonglong(skipped));
        const bool hadLines = !m_history.empty();
        const qint64 shownNewest = newestLine(m_history);
        setHistory(std::move(history));
        // An open coin pack is known by its line here.
        if (settle)
            settleArrivedPurchase();
        // Coins moved since the lines shown before (a pack paid after its wait was stopped, a
        // pet adopted from the Hall): the balance beside the history moved with them, and is read
        // again so that the two agree.
        // A look whose reload was cut short (its flow ended, the read failed) leaves the balance
        // behind its lines: the next look at the history reads it again.
        if (hadLines && newestLine(m_history) > shownNewest)
            m_balanceBehind = true;
        if (m_balanceBehind)
            co_await reloadBalance(flow);
        co_return true;
    } catch (...) {
        co_return false;
    }
}

qint64 CloudAccount::newestLine(const std::vector<CloudEntry>& lines)
{
    qint64 newest = 0;
    for (const CloudEntry& line : lines)
        newest = std::max(newest, line.id);
    return newest;
}

QCoro::Task<> CloudAccount::reloadBalance(PersonFlow flow)
{
    auto alive = m_alive;
    try {
        const QString token = co_await m_client.accessToken(60);
        if (!*alive || !flow.open())
            co_return;
        const QByteArray bytes = co_await m_client.post(QString::fromLatin1("rest/v1/rpc/me"), {}, token);
        if (!*alive || !flow.open())
            co_return;
        CloudMe me = decodeCloudReply<CloudMe>(bytes);
        // Only the record of the person on screen: another one's waits for their own refresh.
        if (!m_me || me.userId != m_me->userId)
            co_return;
        m_balanceBehind = false;
        setMe(std::move(me));
    } catch (...) {
        // The balance stays as it was; the next refresh reads it again.
        if (*alive)
            qCWarning(lcAccount, "me: %s", qPrintable(describeFailure(std::current_exception())));
    }
}

QCoro::Task<std::optional<QString>> CloudAccount::redeemGift(QString code, ObjectPackage pet, QString origin)
{
    RedeemSentences sentences;
    sentences.emplace_back(QStringLiteral("invalid_gift"), tr("That gift code isn't valid, or it has been used."));
    sentences.emplace_back(QStringLiteral("tier_already_owned"),
                           tr("This pet already has that plan or a bigger one. Use the code on another pet."));
    // Named arguments and a named result: GCC 12 destroys temporaries of a co_await twice.
    std::function<JSONValue::Object(const QString&)> body = [code](const QString& petId) { return giftBody(code, petId); };
    QString procedure = QStringLiteral("redeem_gift");
    QString event = QStringLiteral("gift_redeemed");
    std::optional<QString> sentence = co_await redeemForPet(std::move(pet), std::move(procedure), std::move(body),
                                                            std::move(sentences), std::move(event), std::move(origin));
    co_return sentence;
}

QCoro::Task<std::optional<QString>> CloudAccount::redeemVoucher(ObjectPackage pet, QString origin)
{
    RedeemSentences sentences;
    sentences.emplace_back(QStringLiteral("no_voucher"), tr("You have no voucher to use."));
    sentences.emplace_back(QStringLiteral("tier_already_owned"), tr("This pet already has Max. Use the voucher on another pet."));
    std::function<JSONValue::Object(const QString&)> body = [](const QString& petId) {
        return jsonObject(QStringLiteral("p_pet"), petId);
    };
    QString procedure = QStringLiteral("redeem_tier_voucher");
    QString event = QStringLiteral("voucher_redeemed");
    std::optional<QString> sentence = co_await redeemForPet(std::move(pet), std::move(procedure), std::move(body),
                                                            std::move(sentences), std::move(event), std::move(origin));
    co_return sentence;
}

// A code or voucher spent on one pet, as a purchase (none while another is under way): the pet's
// cloud id, a token, the procedure; the server's known refusals answer their own sentence, any
// other failure the error's; a success refreshes the account and records `event`.
// An answer that never came (see SpendingOutcome) is no refusal: the code or voucher may have been
// spent. The account is read again, still as this purchase, and the pet's plan then tells: a plan
// that moved is the code or voucher taken (a success as any other); one that did not is said as
// not shown yet, never as an invalid code.
QCoro::Task<std::optional<QString>> CloudAccount::redeemForPet(ObjectPackage pet, QString procedure,
                                                                std::function<JSONValue::Object(const QString&)> body,
                                                                RedeemSentences sentences, QString event, QString origin)
{
    std::optional<PurchasePass> pass = beginPurchase(std::move(origin));
    if (!pass)
        co_return purchaseRefusal();
    auto alive = m_alive;
    const auto sentenceOf = [&sentences](const std::exception_ptr& failure) -> QString {
        try {
            std::rethrow_exception(failure);
        } catch (const CloudError& error) {
            if (error.kind() == CloudError::Kind::server) {
                for (const auto& [code, sentence] : sentences) {
                    if (error.code() == code)
                        return sentence;
                }
            }
            return error.message();
        } catch (...) {
            return describeFailure(std::current_exception());
        }
    };
    QString petId;
    try {
        petId = co_await cloudPetId(std::move(pet));
    } catch (...) {
        co_return sentenceOf(std::current_exception());
    }
    if (!*alive || !pass->current())
        co_return std::nullopt;
    // The pet's plan as the account showed it when the code was sent: a plan that moved past it
    // after an unheard answer is this code's.
    const auto planOf = [this](const QString& id) -> std::optional<QString> {
        const auto it = m_rights.find(id);
        return it == m_rights.end() ? std::nullopt : it->second.tier;
    };
    const std::optional<QString> planBefore = planOf(petId);
    bool unheard = false;
    try {
        JSONValue::Object request = body(petId);
        co_await m_client.rpc(procedure, std::move(request), pass->spending());
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        QStringList refusals;
        for (const auto& refusal : sentences)
            refusals.append(refusal.first);
        if (!spendingOutcomeUnknown(failure, refusals))
            co_return sentenceOf(failure);
        unheard = true;
    }
    if (!*alive || !pass->current())
        co_return std::nullopt;
    if (!unheard)
        pass.reset();
    // Unheard: still this purchase while the account is read again, so that no other begins
    // before it is known whether this one went through.
    co_await refresh();
    if (!*alive)
        co_return std::nullopt;
    if (unheard) {
        // Signed out meanwhile: what the account shows now is nobody's.
        if (!pass->current())
            co_return std::nullopt;
        pass.reset();
        if (planOf(petId) == planBefore)
            co_return unheardNotShownSentence();
    }
    capture(event);
    co_return std::nullopt;
}

CloudAccount::Have CloudAccount::trainingHave(const std::set<QString>& poses, const QSet<QString>& clips,
                                              const GenerationProfile& profile)
{
    Have have;
    for (const QString& pose : poses)
        have.poses.append(pose);
    for (const GenerationProfile::MoveSpec& move : profile.moves) {
        const auto yielded = move.clips();
        const bool all = std::all_of(yielded.begin(), yielded.end(),
                                     [&clips](const auto& clip) { return clips.contains(clip.name); });
        if (all)
            have.moves.append(move.name);
    }
    return have;
}
