/*
 * Turns a failed backend reply into a typed CloudError, and a CloudError into its sentence.
 * errorFromReply takes a code from the body, or makes one from the HTTP status, and errorForCode
 * maps it to a kind. The status is stored beside the kind because isNamedRefusal needs both.
 * message() and describe() share one set of English sentences, and both read the support address
 * through hooks(), process-wide state that has to be filled before a suspended sentence is built.
 */
#include "base/CloudError.h"

#include "TextKit.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// English sentence of each case; `server` has "%1" where the code goes.
const char* sentence(CloudError::Kind kind)
{
    using K = CloudError::Kind;
    // There is no default label, so a kind added without a sentence falls through to the empty
    // string below. The context "CloudError" in each entry must match the one message() passes to
    // translate(), or the lookup misses and the text stays English.
    switch (kind) {
    case K::server: return QT_TRANSLATE_NOOP("CloudError", "Something went wrong on our side (%1). Try again.");
    case K::notSignedIn: return QT_TRANSLATE_NOOP("CloudError", "Sign in to continue.");
    case K::regionUnavailable:
        return QT_TRANSLATE_NOOP("CloudError",
                                 "Making new pets isn't offered where you are yet. Everything you already have keeps working.");
    case K::insufficientCoins: return QT_TRANSLATE_NOOP("CloudError", "You don't have enough paw coins for that.");
    case K::inviteRequired:
        return QT_TRANSLATE_NOOP("CloudError", "TarvelPet is invitation-only for now. Enter an invite code first.");
    case K::invalidInvite: return QT_TRANSLATE_NOOP("CloudError", "That invite code isn't valid, or it has been used up.");
    case K::suspended:
        return QT_TRANSLATE_NOOP("CloudError",
                                 "This account has been paused. Write to %1 if you think that's a mistake.");
    case K::generationUnavailable: return QT_TRANSLATE_NOOP("CloudError", "Making pets is paused for a moment. Try again soon.");
    case K::noAttemptsLeft:
        return QT_TRANSLATE_NOOP("CloudError",
                                 "That didn't work out, and it has been tried enough times. Nothing was charged for it.");
    case K::badCode: return QT_TRANSLATE_NOOP("CloudError", "That code isn't right, or it has expired. Ask for a new one.");
    case K::tooManyCodes: return QT_TRANSLATE_NOOP("CloudError", "Too many codes have been asked for. Wait a little and try again.");
    case K::badEmail: return QT_TRANSLATE_NOOP("CloudError", "That email address can't be used. Check it and try again.");
    case K::noAccount:
        return QT_TRANSLATE_NOOP("CloudError", "There's no account for that email address yet. Create one with it instead.");
    case K::offline: return QT_TRANSLATE_NOOP("CloudError", "Can't reach TarvelPet. Check your connection and try again.");
    }
    return "";
}

} // namespace

CloudError CloudError::server(QString code)
{
    CloudError error(Kind::server);
    // Often the server's own words: a label of ours, on one line and short, like every outside text.
    error.m_code = TarvelKit::outsideLabel(code, CloudError::codeLimit);
    return error;
}

CloudErrorEnvironment& CloudError::hooks()
{
    static CloudErrorEnvironment hooks;
    return hooks;
}

QString CloudError::supportAddress()
{
    return QStringLiteral("support@") + (hooks().webDomain ? hooks().webDomain() : QString());
}

QString CloudError::message() const
{
    const QString text = QCoreApplication::translate("CloudError", sentence(m_kind));
    if (m_kind == Kind::server)
        return text.arg(TarvelKit::isolated(m_code));
    if (m_kind == Kind::suspended)
        return text.arg(supportAddress());
    return text;
}

QString CloudError::describe() const
{
    // Latin-1 is enough while the sentences are plain ASCII; a curly quote or dash typed into one
    // would come out garbled here.
    const QString text = QString::fromLatin1(sentence(m_kind));
    if (m_kind == Kind::server)
        return text.arg(m_code);
    if (m_kind == Kind::suspended)
        return text.arg(supportAddress());
    return text;
}

CloudError errorForCode(const QString& code)
{
    using K = CloudError::Kind;
    // Several server codes may share a kind, since the user is told the same thing for each. A
    // code left out of the table is still reported, but as `server`, and isNamedRefusal then no
    // longer counts its 4xx reply as a refusal, apart from 401 and 402.
    static const std::pair<const char*, K> table[] = {
        {"not_signed_in", K::notSignedIn},
        {"region_unavailable", K::regionUnavailable},
        {"insufficient_coins", K::insufficientCoins},
        {"invite_required", K::inviteRequired},
        {"invalid_invite", K::invalidInvite},
        {"suspended", K::suspended},
        {"generation_unavailable", K::generationUnavailable},
        {"no_attempts_left", K::noAttemptsLeft},
        {"otp_expired", K::badCode},
        {"invalid_credentials", K::badCode},
        {"validation_failed", K::badCode},
        {"over_email_send_rate_limit", K::tooManyCodes},
        {"over_request_rate_limit", K::tooManyCodes},
        {"email_address_invalid", K::badEmail},
        {"email_address_not_authorized", K::badEmail},
        {"otp_disabled", K::noAccount},
    };
    for (const auto& [name, kind] : table) {
        if (code == QLatin1String(name))
            return CloudError(kind);
    }
    return CloudError::server(code);
}

CloudError errorFromReply(const QByteArray& bytes, int status)
{
    QString code;
    bool named = false;
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (document.isObject()) {
        const QJsonObject object = document.object();
        // The first key holding a string wins, and keys with other types are passed over:
        // {"error": {}, "msg": "suspended"} gives "suspended". Machine codes are looked for before
        // free text.
        for (const char* key : {"error", "error_code", "message", "msg"}) {
            const QJsonValue value = object.value(QLatin1String(key));
            if (value.isString()) {
                code = value.toString();
                named = true;
                break;
            }
        }
    }
    // Tests `named` rather than an empty code: a body that names "" keeps it and becomes `server`
    // with an empty code, not "http_<status>".
    if (!named)
        code = QStringLiteral("http_") + QString::number(status);
    // A 401 that names its own code, such as "suspended", skips this branch and keeps that more
    // exact kind.
    if (status == 401 && code.startsWith(QLatin1String("http_"))) {
        CloudError error(CloudError::Kind::notSignedIn);
        error.m_status = status;
        return error;
    }
    // Only the first word is looked up: "suspended for now" becomes "suspended", while a free
    // sentence like "Database is down" becomes `server` with the code "Database". A code of
    // nothing but spaces has no pieces and stays as it is.
    const QStringList pieces = code.split(u' ', Qt::SkipEmptyParts);
    if (!pieces.isEmpty())
        code = pieces.first();
    CloudError error = errorForCode(code);
    error.m_status = status;
    return error;
}

bool isNamedRefusal(const CloudError& error)
{
    // Errors not made from a reply have status 0 and so give false. A 409 with
    // "insufficient_coins" gives true, a 409 with an unknown code false, and a 503 with
    // "generation_unavailable" false although its kind is known.
    const int status = error.status();
    if (status == 401 || status == 402)
        return true;
    return status >= 400 && status <= 499 && error.kind() != CloudError::Kind::server;
}

QString Cancelled::describe() const
{
    return QStringLiteral("The operation was cancelled.");
}

QString PersonLeft::describe() const
{
    return QStringLiteral("The person the call was made for has left.");
}

bool isPersonLeft(const std::exception_ptr& failure)
{
    // Rethrowing a null exception_ptr is undefined, so "no failure" has to be answered first.
    if (!failure)
        return false;
    // An exception_ptr can't be asked for its type; rethrowing and catching is the way to learn
    // it.
    try {
        std::rethrow_exception(failure);
    } catch (const PersonLeft&) {
        return true;
    } catch (...) {
    }
    return false;
}
