#pragma once

// What a tool page may ask of the app. Every page the local tool service serves (the Studio's
// workbench, a placed tool's live screen, its settings panel) posts plain objects of texts to the
// app; `decideToolMessage` checks where one came from and what it holds, and turns it into one
// request with its values validated, or into nothing. It decides only: acting on the request
// (the shelf, the clipboard, the keychain, the service) is the caller's work.
//
// The role of a view is fixed when the view is made. Only the workbench, the app's own page, may
// ask for everything. A placed tool's screen and its settings panel run code a model wrote for
// that tool, so they may only ask for what concerns their own tool and instance (the "id" and
// "instance" of the address the app loaded for them): copying text, opening a web link,
// reporting their controls, and refreshing their own state. They never reach the keychain, other
// tools, or the shelf.

#include <QJsonValue>
#include <QRectF>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <optional>
#include <vector>

enum class ToolViewRole {
    Workbench, // the Studio's authoring page
    Screen,    // the live screen of a placed tool
    Panel,     // the settings panel of a placed tool
};

// Where a message came from, as the web view reports it.
struct ToolMessageSource {
    bool mainFrame = true;
    QUrl pageURL; // the committed address of the page that posted it
};

struct ToolMessage {
    enum class Kind {
        Back,
        Copy,
        OpenURL,
        AuthoringSecret,
        Focus,
        Configuration,
        SyncPlacement,
        ShowPlacement,
        RemovePlacement,
        Controls,
        Job,
        Changed,
        Place,
        Publish,
        Source,
        SyncSecrets,
        Secret,
    };

    Kind kind = Kind::Back;
    // The validated tool id (project id, without "local/"); empty for the kinds without one.
    QString id;
    // "focus", "configuration", "controls": the parsed instance. The caller still has to find a
    // placed instance of "local/" + id with it.
    QUuid instance;
    // "syncPlacement", "removePlacement", "place": the instance text exactly as sent, compared
    // with the canonical upper-case text of placed instances; empty when none was sent.
    QString instanceText;
    // "copy", "authoringSecret", "secret": the text as received, untrimmed.
    QString value;
    QUrl url;           // "openURL": an https address
    QString provider;   // "authoringSecret": "openai", "deepseek" or "anthropic"
    QString connection; // "secret"
    // "controls": the kept rows, [x, y, width, height] in the unit square of the tool's screen,
    // in their order (may be empty: the tool then has no clickable controls in that window).
    std::vector<QRectF> rects;
};

// The request a message makes, or none when it is to be dropped without an answer: wrong frame,
// host or port, a body that is not an object of texts, an unknown or missing type, an invalid
// id, a missing key, a value over its limit, or a kind the view's role may not send.
// `loaded` is the address the app last loaded in the view.
std::optional<ToolMessage> decideToolMessage(ToolViewRole role, const QUrl& loaded, const ToolMessageSource& source,
                                             const QJsonValue& body);

namespace ToolMessageRules {

inline constexpr qsizetype copyLimitBytes = 1000000;
inline constexpr qsizetype authoringKeyLimitCharacters = 8192;
inline constexpr qsizetype secretLimitBytes = 8192;
inline constexpr qsizetype controlRowLimit = 128;

// "^[a-z0-9-]{1,80}$", the whole text (a trailing line break does not pass).
bool isToolID(const QString& id);
// "^[a-z][a-z0-9_-]{0,39}$", the whole text.
bool isConnectionID(const QString& connection);
bool isAuthoringProvider(const QString& provider);
// The tool id whose connection accounts would fall on the user's model keys
// ("tool." + "authoring" + "." + provider): no tool may hold secrets under it.
bool isReservedToolID(const QString& id);
// User-perceived characters.
qsizetype graphemeCount(const QString& text);
// The kept rows of a "rects" text; none when it is not JSON of a list of lists of numbers, or has
// more than 128 rows.
std::optional<std::vector<QRectF>> controlRects(const QString& rectsJSON);

} // namespace ToolMessageRules
