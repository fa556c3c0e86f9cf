/*
 * Checks how a failed cloud call becomes a CloudError that a user can read. errorFromReply picks a
 * code out of the reply's body, or makes one from the HTTP status, and errorForCode maps a code to
 * a kind; only the server kind keeps the code, and message() puts it into a sentence. The tests
 * follow that path from reply to code, kind and sentence, and end with equality.
 */
#include "base/CloudError.h"

#include <gtest/gtest.h>

namespace {

using K = CloudError::Kind;

struct ReplyCase {
    const char* name;
    QByteArray body;
    int status;
    K kind;
    // Stays empty for the other kinds, which must not carry a code.
    QString code = {}; // for server
};

} // namespace

// A string under error or error_code wins over message or msg, and values that are not text are
// skipped: with error 42 and message insufficient_coins the kind is insufficientCoins. The first
// word of the text is the code, so "Invalid JWT signature" gives Invalid. Without a usable text
// the code is http_ and the status, except at 401, which then means notSignedIn.
TEST(CloudError, ReadsTheCodeOfAReply)
{
    // Status 401 alone does not decide: with an empty or HTML body it means notSignedIn, but a
    // body with an unknown code such as weird_thing stays a server error.
    const ReplyCase cases[] = {
        {.name = "401 empty", .body = "", .status = 401, .kind = K::notSignedIn},
        {.name = "401 html", .body = "<html><body>no</body></html>", .status = 401, .kind = K::notSignedIn},
        {.name = "500 empty", .body = "", .status = 500, .kind = K::server, .code = "http_500"},
        {.name = "500 html", .body = "<html></html>", .status = 500, .kind = K::server, .code = "http_500"},
        {.name = "401 unknown code", .body = R"({"error":"weird_thing"})", .status = 401, .kind = K::server, .code = "weird_thing"},
        {.name = "401 known code", .body = R"({"error":"not_signed_in"})", .status = 401, .kind = K::notSignedIn},
        {.name = "error before message", .body = R"({"message":"suspended","error":"invalid_invite"})", .status = 400,
         .kind = K::invalidInvite},
        {.name = "error_code before msg", .body = R"({"msg":"x","error_code":"otp_expired","code":403})", .status = 403,
         .kind = K::badCode},
        {.name = "numeric error passed over", .body = R"({"error":42,"message":"insufficient_coins"})", .status = 400,
         .kind = K::insufficientCoins},
        {.name = "null error passed over", .body = R"({"error":null,"msg":"over_request_rate_limit"})", .status = 429,
         .kind = K::tooManyCodes},
        {.name = "sentence: first word", .body = R"({"message":"Invalid JWT signature"})", .status = 400, .kind = K::server,
         .code = "Invalid"},
        {.name = "sentence starting with a code", .body = R"({"message":"  region_unavailable for you"})", .status = 403,
         .kind = K::regionUnavailable},
        {.name = "sign-in of an address with no account",
         .body = R"({"code":422,"error_code":"otp_disabled","msg":"Signups not allowed for otp"})", .status = 422,
         .kind = K::noAccount},
        {.name = "array body", .body = R"(["error"])", .status = 418, .kind = K::server, .code = "http_418"},
        {.name = "no string key", .body = R"({"hint":"x"})", .status = 404, .kind = K::server, .code = "http_404"},
        {.name = "not HTTP", .body = "", .status = 0, .kind = K::server, .code = "http_0"},
        {.name = "only blanks", .body = R"({"error":"   "})", .status = 400, .kind = K::server, .code = "   "},
        {.name = "401 with a code that is not in the table is not a sign-out", .body = R"({"msg":"bad_jwt"})", .status = 401,
         .kind = K::server, .code = "bad_jwt"},
    };
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CloudError error = errorFromReply(c.body, c.status);
        EXPECT_EQ(error.kind(), c.kind);
        EXPECT_EQ(error.code(), c.code);
    }
}

// The match is exact in case and blanks: OTP_EXPIRED, and suspended with a trailing blank, are
// server codes. Blanks before a code are dropped when a reply is read, not here.
TEST(CloudError, MapsServerCodesExactly)
{
    const std::pair<const char*, K> table[] = {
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
        {"OTP_EXPIRED", K::server},
        {"suspended ", K::server},
        {"", K::server},
    };
    for (const auto& [code, kind] : table) {
        SCOPED_TRACE(code);
        const CloudError error = errorForCode(QString::fromLatin1(code));
        EXPECT_EQ(error.kind(), kind);
        // A known code is dropped once it has a kind; an unknown one is kept, as it is all that
        // tells one server error from another.
        EXPECT_EQ(error.code(), kind == K::server ? QString::fromLatin1(code) : QString());
    }
}

// U+2068 and U+2069 isolate the code's text direction, so a right-to-left code can't reorder the
// sentence around it.
TEST(CloudError, Sentences)
{
    // The server's code is set apart in our sentence.
    EXPECT_EQ(CloudError::server("http_503").message(), "Something went wrong on our side (\u2068http_503\u2069). Try again.");
    EXPECT_EQ(errorForCode("invalid_credentials").message(), "That code isn't right, or it has expired. Ask for a new one.");
    EXPECT_EQ(errorForCode("over_email_send_rate_limit").message(),
              "Too many codes have been asked for. Wait a little and try again.");
    EXPECT_EQ(CloudError(K::offline).message(), "Can't reach TarvelPet. Check your connection and try again.");
    EXPECT_EQ(CloudError(K::notSignedIn).message(), "Sign in to continue.");
    EXPECT_EQ(errorForCode("otp_disabled").message(),
              "There's no account for that email address yet. Create one with it instead.");
    // Only the start and the end are compared, so the address between them may change.
    const QString suspended = CloudError(K::suspended).message();
    EXPECT_TRUE(suspended.startsWith("This account has been paused. Write to support@")) << suspended.toStdString();
    EXPECT_TRUE(suspended.endsWith(" if you think that's a mistake."));
    EXPECT_EQ(CloudError(K::suspended).describe(), suspended);
}

TEST(CloudError, EqualityComparesCaseAndCode)
{
    EXPECT_EQ(CloudError::server("x"), CloudError::server("x"));
    EXPECT_NE(CloudError::server("x"), CloudError::server("y"));
    // Both sides have an empty code here, so the kind alone must tell them apart.
    EXPECT_NE(CloudError::server(""), CloudError(K::offline));
    // An error made from a code equals one made from its kind, which holds only because
    // otp_expired is not stored.
    EXPECT_EQ(CloudError(K::badCode), errorForCode("otp_expired"));
    EXPECT_NE(CloudError(K::badCode), CloudError(K::badEmail));
}
