#pragma once

// The one typed failure of backend calls, with the sentence a store shows for it.
//
// The client turns every failed reply (errorFromReply) and every network failure (offline) into
// a CloudError; the session logic adds notSignedIn. A caller's own cancel is not a CloudError:
// it arrives as Cancelled. Reply bodies that do not decode reach the caller as the JSON kit's
// DecodeError.

#include "Error.h"

#include <QByteArray>
#include <QString>
#include <exception>
#include <functional>

// What a CloudError needs of the service's configuration; the app's composition fills it.
struct CloudErrorEnvironment {
    // The product's web domain ("tarvel.example"), which the support address names.
    std::function<QString()> webDomain;
};

class CloudError : public TarvelKit::Error {
public:
    enum class Kind {
        server, // carries the server's code
        notSignedIn,
        regionUnavailable,
        insufficientCoins,
        inviteRequired,
        invalidInvite,
        suspended,
        generationUnavailable,
        noAttemptsLeft,
        badCode,
        tooManyCodes,
        badEmail,
        // Sign In with an address that has no account yet (the backend's "otp_disabled": it mails
        // no code unless an account may be made).
        noAccount,
        offline,
    };

    explicit CloudError(Kind kind) : m_kind(kind) {}
    // `server` with the server's code ("http_500", "bad_url", an unknown code), folded as an
    // outside label (TarvelKit::outsideLabel) of at most codeLimit code units.
    static CloudError server(QString code);
    static constexpr qsizetype codeLimit = 100;

    Kind kind() const { return m_kind; }
    // The server's code of `server`; empty for every other case.
    const QString& code() const { return m_code; }
    // The HTTP status of the failed reply it was made from (errorFromReply); 0 for any other.
    int status() const { return m_status; }

    // The sentence shown to the user, translated.
    QString message() const;
    // The same sentence in English, for logs.
    QString describe() const override;

    // Same case, and for `server` the same code.
    friend bool operator==(const CloudError& a, const CloudError& b)
    {
        return a.m_kind == b.m_kind && a.m_code == b.m_code;
    }

    // The address named by the suspended sentence: "support@" and the product's web domain
    // (hooks().webDomain; nothing after the "@" while it is unset).
    static QString supportAddress();
    static CloudErrorEnvironment& hooks();

private:
    friend CloudError errorFromReply(const QByteArray& bytes, int status);

    Kind m_kind;
    QString m_code;
    int m_status = 0;
};

// The error for a reply that did not succeed: its bytes and HTTP status (0 when the answer was
// not HTTP). Never fails: an unreadable body falls back to "http_<status>", an unknown code to
// `server`.
CloudError errorFromReply(const QByteArray& bytes, int status);
// The case for one server code (exact, case-sensitive); unknown codes give `server`.
CloudError errorForCode(const QString& code);

// Whether the backend itself answered the request and named why it did not carry it out: a 4xx
// reply whose code the app knows (any 402 or 401). Only such a refusal tells that a charged
// request spent nothing. A 5xx, a gateway's status, a reply that names no code, no answer at all
// (offline): whether the request was carried out is not known.
bool isNamedRefusal(const CloudError& error);

// The caller cancelled the operation (its CloudCancel fired). Not a CloudError: stores let it
// pass without showing a sentence.
class Cancelled : public TarvelKit::Error {
public:
    QString describe() const override;
};

// The person a call was made for has left (signed out, was signed out, or another account signed
// in) before it ended: the client ends every call of theirs with this, sends nothing more for
// them and hands their replies to nobody. Not a CloudError nor a Cancelled: nobody is there to be
// told, so it has no sentence (errorSentence and describeFailure give an empty one) and a store
// that meets it leaves what it shows as it is.
class PersonLeft : public TarvelKit::Error {
public:
    QString describe() const override;
};

// Whether `failure` is PersonLeft.
bool isPersonLeft(const std::exception_ptr& failure);
