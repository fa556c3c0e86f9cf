/*
 * Turns one message posted by a tool page into a validated request, or into nothing.
 * decideToolMessage checks the sender and that the body holds texts, then decideKind picks the
 * kind and validates its fields. For a placed tool's two roles the result must also be a permitted
 * kind and match the id and instance in the loaded address. Later steps rely on what earlier ones
 * refused, so the order matters. A refusal is an empty optional and carries no reason.
 */
#include "toollab/ToolMessage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QUrlQuery>
#include <cmath>

namespace ToolMessageRules {

// The allowed characters leave out "/", "." and capitals, so an id put behind "local/" cannot add
// a further path part. "my-tool-2" passes; "My-tool" and an empty text do not.
bool isToolID(const QString& id)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[a-z0-9-]{1,80}")));
    return pattern.match(id).hasMatch();
}

// The first character must be a letter and up to 39 more may follow, so 40 is the longest: "a" and
// "api_key-1" pass, "1api" and "_api" do not.
bool isConnectionID(const QString& connection)
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[a-z][a-z0-9_-]{0,39}")));
    return pattern.match(connection).hasMatch();
}

bool isAuthoringProvider(const QString& provider)
{
    return provider == u"openai" || provider == u"deepseek" || provider == u"anthropic";
}

bool isReservedToolID(const QString& id)
{
    return id == u"authoring";
}

// Steps from boundary to boundary until the finder answers -1. The start at position 0 is not
// counted, so "ab" stops at 1 and 2 and gives 2, and an empty text gives 0. An "e" with a
// combining accent counts once.
qsizetype graphemeCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

// Works in two passes: a wrong shape anywhere refuses the whole text, while a well-formed row with
// unusable numbers is left out by itself. "[]" gives an empty list, not none, so a page can report
// that it has no controls.
std::optional<std::vector<QRectF>> controlRects(const QString& rectsJSON)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(rectsJSON.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    const QJsonArray rows = document.array();
    if (rows.size() > controlRowLimit)
        return std::nullopt;
    // Every row must be a list of numbers, or the whole text is refused.
    for (const QJsonValue& row : rows) {
        if (!row.isArray())
            return std::nullopt;
        for (const QJsonValue& number : row.toArray())
            if (!number.isDouble())
                return std::nullopt;
    }
    // Lets a sum slightly over 1 through: x 0.5 with width 0.5005 ends at 1.0005 and is kept,
    // width 0.6 ends at 1.1 and is skipped. Kept rows are not clipped, so an edge may lie just
    // past the unit square.
    constexpr double tolerance = 0.001;
    std::vector<QRectF> kept;
    for (const QJsonValue& row : rows) {
        const QJsonArray numbers = row.toArray();
        if (numbers.size() != 4)
            continue;
        const double x = numbers[0].toDouble(), y = numbers[1].toDouble();
        const double width = numbers[2].toDouble(), height = numbers[3].toDouble();
        bool inUnit = true;
        for (double value : {x, y, width, height})
            inUnit = inUnit && std::isfinite(value) && value >= 0 && value <= 1;
        if (!inUnit || width <= 0 || height <= 0 || x + width > 1 + tolerance || y + height > 1 + tolerance)
            continue;
        kept.emplace_back(x, y, width, height);
    }
    return kept;
}

} // namespace ToolMessageRules

namespace {

using Kind = ToolMessage::Kind;

// A UUID in its 36-character text form, in any letter case.
std::optional<QUuid> parsedInstance(const QString& text)
{
    // QUuid::fromString also takes the form in braces, which is 38 characters long; this test
    // refuses it.
    if (text.size() != 36)
        return std::nullopt;
    const QUuid uuid = QUuid::fromString(text);
    // A failed parse gives the null UUID, so that value is refused too. A null `instance` in a
    // message can therefore mean that none was parsed.
    if (uuid.isNull())
        return std::nullopt;
    return uuid;
}

// Whether the page that posted comes from the service's own origin: 127.0.0.1 at the port of the
// address the app loaded in the view.
bool fromServiceOrigin(const QUrl& loaded, const ToolMessageSource& source)
{
    if (!source.mainFrame)
        return false;
    if (source.pageURL.host() != u"127.0.0.1")
        return false;
    // A missing port reads as -1 on both sides, and two missing ports would compare equal below.
    if (!loaded.isValid() || loaded.port() == -1)
        return false;
    return source.pageURL.port() == loaded.port();
}

// What a placed tool's screen or settings panel may send, for its own tool only.
bool allowedForToolView(ToolViewRole role, Kind kind)
{
    switch (kind) {
    case Kind::Copy:
    case Kind::OpenURL:
    case Kind::Controls:
    case Kind::Configuration:
    case Kind::SyncPlacement:
    case Kind::Job:
        return true;
    case Kind::Focus:
        return role == ToolViewRole::Screen;
    // A kind added to the enum later stays refused to placed tools' views until it is listed
    // above.
    default:
        return false;
    }
}

// A placed tool's view speaks only of the tool and instance the app loaded it for.
bool concernsOwnTool(const QUrl& loaded, const ToolMessage& message)
{
    if (message.id.isEmpty())
        return true; // copy, openURL
    const QUrlQuery query(loaded);
    if (message.id != query.queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded))
        return false;
    const std::optional<QUuid> own = parsedInstance(query.queryItemValue(QStringLiteral("instance"), QUrl::FullyDecoded));
    if (!own)
        return false;
    if (!message.instance.isNull())
        return message.instance == *own;
    // Comparing parsed values ignores letter case, and a text that does not parse gives none,
    // which differs from `own`. A message with neither form of instance, such as "job", passes on
    // its id alone.
    if (!message.instanceText.isEmpty())
        return parsedInstance(message.instanceText) == own;
    return true;
}

// The sender's role plays no part here, so a result still has to pass the caller's checks. The
// lambdas fill the one `message` in place, which is why the id is stored before any of them runs.
std::optional<ToolMessage> decideKind(const QString& type, const QJsonObject& body)
{
    auto text = [&](const char* key) -> std::optional<QString> {
        const QJsonValue value = body.value(QLatin1String(key));
        // Keeps a missing key apart from an empty text: copying "" is a request, leaving out
        // "value" is not. toString loses nothing, because the caller has already refused values
        // that are not texts.
        if (value.isUndefined())
            return std::nullopt;
        return value.toString();
    };
    ToolMessage message;

    // Kinds without a tool id.
    if (type == u"back") {
        message.kind = Kind::Back;
        return message;
    }
    if (type == u"copy") {
        const auto value = text("value");
        // The limit counts UTF-8 bytes, not characters: "é" uses two.
        if (!value || value->toUtf8().size() > ToolMessageRules::copyLimitBytes)
            return std::nullopt;
        message.kind = Kind::Copy;
        message.value = *value;
        return message;
    }
    if (type == u"openURL") {
        const auto address = text("url");
        if (!address)
            return std::nullopt;
        // The scheme as written: QUrl would lower-case it.
        const QUrl url(*address, QUrl::StrictMode);
        if (!url.isValid() || !address->startsWith(QLatin1String("https:")) || url.scheme() != u"https")
            return std::nullopt;
        message.kind = Kind::OpenURL;
        message.url = url;
        return message;
    }
    if (type == u"authoringSecret") {
        const auto provider = text("provider");
        const auto value = text("value");
        if (!provider || !ToolMessageRules::isAuthoringProvider(*provider) || !value
            || ToolMessageRules::graphemeCount(*value) > ToolMessageRules::authoringKeyLimitCharacters)
            return std::nullopt;
        message.kind = Kind::AuthoringSecret;
        message.provider = *provider;
        message.value = *value;
        return message;
    }

    // Every other kind names a tool.
    const auto id = text("id");
    if (!id || !ToolMessageRules::isToolID(*id))
        return std::nullopt;
    message.id = *id;
    const auto instance = text("instance");
    // A missing or malformed instance refuses the message, unlike withInstanceText below, which
    // passes on whatever was sent and an empty text when the key is absent.
    auto withParsedInstance = [&](Kind kind) -> std::optional<ToolMessage> {
        const std::optional<QUuid> uuid = instance ? parsedInstance(*instance) : std::nullopt;
        if (!uuid)
            return std::nullopt;
        message.kind = kind;
        message.instance = *uuid;
        return message;
    };
    auto withInstanceText = [&](Kind kind) -> std::optional<ToolMessage> {
        message.kind = kind;
        message.instanceText = instance.value_or(QString());
        return message;
    };
    auto plain = [&](Kind kind) -> std::optional<ToolMessage> {
        message.kind = kind;
        return message;
    };

    if (type == u"focus")
        return withParsedInstance(Kind::Focus);
    if (type == u"configuration")
        return withParsedInstance(Kind::Configuration);
    if (type == u"syncPlacement")
        return withInstanceText(Kind::SyncPlacement);
    if (type == u"showPlacement")
        return plain(Kind::ShowPlacement);
    if (type == u"removePlacement")
        return withInstanceText(Kind::RemovePlacement);
    if (type == u"controls") {
        const auto rectsText = text("rects");
        if (!rectsText)
            return std::nullopt;
        auto rects = ToolMessageRules::controlRects(*rectsText);
        if (!rects)
            return std::nullopt;
        auto decided = withParsedInstance(Kind::Controls);
        if (decided)
            decided->rects = std::move(*rects);
        return decided;
    }
    if (type == u"job")
        return plain(Kind::Job);
    if (type == u"changed")
        return plain(Kind::Changed);
    if (type == u"place")
        return withInstanceText(Kind::Place);
    if (type == u"publish")
        return plain(Kind::Publish);
    if (type == u"source")
        return plain(Kind::Source);
    if (type == u"syncSecrets") {
        if (ToolMessageRules::isReservedToolID(*id))
            return std::nullopt;
        return plain(Kind::SyncSecrets);
    }
    if (type == u"secret") {
        const auto connection = text("connection");
        const auto value = text("value");
        if (ToolMessageRules::isReservedToolID(*id) || !connection || !ToolMessageRules::isConnectionID(*connection)
            || !value || value->toUtf8().size() > ToolMessageRules::secretLimitBytes)
            return std::nullopt;
        message.kind = Kind::Secret;
        message.connection = *connection;
        message.value = *value;
        return message;
    }
    return std::nullopt;
}

} // namespace

std::optional<ToolMessage> decideToolMessage(ToolViewRole role, const QUrl& loaded, const ToolMessageSource& source,
                                             const QJsonValue& body)
{
    if (!fromServiceOrigin(loaded, source))
        return std::nullopt;
    if (!body.isObject())
        return std::nullopt;
    const QJsonObject object = body.toObject();
    // One value that is not a text drops the message, even under a key its kind does not use:
    // {"type":"back","n":1} is refused.
    for (auto it = object.begin(); it != object.end(); ++it)
        if (!it.value().isString())
            return std::nullopt;
    const QJsonValue type = object.value(QLatin1String("type"));
    if (type.isUndefined())
        return std::nullopt;
    std::optional<ToolMessage> message = decideKind(type.toString(), object);
    if (!message)
        return message;
    // Only a placed tool's screen asks for the keyboard.
    if (message->kind == Kind::Focus && role != ToolViewRole::Screen)
        return std::nullopt;
    // The workbench is not tied to one tool, so it skips the checks below. The focus test has to
    // stay above this return, or the workbench could send that kind too.
    if (role == ToolViewRole::Workbench)
        return message;
    // The kind is tested first because concernsOwnTool accepts an empty id, which "back" and
    // "authoringSecret" also have.
    if (!allowedForToolView(role, message->kind) || !concernsOwnTool(loaded, *message))
        return std::nullopt;
    return message;
}
