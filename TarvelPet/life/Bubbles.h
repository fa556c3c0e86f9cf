#pragma once

#include "BubbleBoard.h"

#include <QObject>
#include <QTimer>
#include <QUuid>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <map>
#include <optional>
#include <vector>

class QJSEngine;
class QQmlEngine;

// The speech bubbles of the stage: the one board every poster writes to, the bubbles to draw now
// (`visible`, published only when it really changes), the handlers of alert buttons, and a 0.5 s
// refresh timer that exists exactly while the board holds a bubble, so an idle ledge has none.
//
// Posters go through `post`, `remove` and `clear`, then call `refresh`; nothing reaches the screen
// before the refresh. A handler lives exactly as long as its bubble: it is dropped when the bubble
// is pressed, removed, cleared, expires, or is replaced in place without a new handler.
// A bubble replaced in place keeps its id; `bubbleChanged` tells the view showing it to update.
// Main thread only.
class Bubbles : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QVariantList visibleBubbles READ visibleBubbles NOTIFY visibleChanged)

public:
    using Handler = std::function<void(const QString& buttonID)>;

    // `uptime`: the bubble clock, monotonic seconds; the system's monotonic clock when empty.
    explicit Bubbles(std::function<double()> uptime = {}, QObject* parent = nullptr);

    static Bubbles& shared();
    static Bubbles* create(QQmlEngine*, QJSEngine*);

    static constexpr int refreshInterval = 500; // ms

    // Seconds on the bubble clock.
    double now() const;

    const TarvelKit::BubbleBoard& board() const { return m_board; }
    const std::vector<TarvelKit::Bubble>& visible() const { return m_visible; }
    bool hasHandler(const QUuid& id) const { return m_handlers.count(id) != 0; }
    std::size_t handlerCount() const { return m_handlers.size(); }
    bool timerRunning() const { return m_timer != nullptr; }
    // How often `visibleChanged` was emitted (for tests of the publishing rule).
    qint64 publications() const { return m_publications; }

    // Posts on the board at the bubble clock's time. The handler is registered under the posted
    // bubble's id; a bubble replaced in place without a handler loses the one it had. Answers the
    // bubble, or none when the board dropped a repeated saying.
    std::optional<TarvelKit::Bubble> post(const QUuid& owner, TarvelKit::BubbleKind kind, const QString& text,
                                          const std::optional<QString>& key,
                                          const std::vector<TarvelKit::BubbleButton>& buttons = {},
                                          Handler handler = {});
    void remove(const QUuid& id);
    void clear(const QUuid& owner, const QString& key);
    void clear(const QUuid& owner);

    // Brings `visible` and the timer up to date.
    Q_INVOKABLE void refresh();

    // A button of a bubble was pressed: the handler is taken out, the bubble removed, the store
    // refreshed, and then the handler (if any) runs with the button's id.
    void press(const QUuid& bubbleID, const QString& buttonID);
    Q_INVOKABLE void press(const QString& bubbleID, const QString& buttonID);

    // For QML: each visible bubble as a map of id, owner, kind, text, key and buttons
    // (a list of maps of id and title).
    QVariantList visibleBubbles() const;

signals:
    void visibleChanged();
    // A bubble that was already shown changed in place (text, kind or buttons) under the same id.
    void bubbleChanged(const QUuid& id);

private:
    // Drops handlers whose bubbles are no longer on the board.
    void dropStaleHandlers();

    std::function<double()> m_uptime;
    TarvelKit::BubbleBoard m_board;
    std::vector<TarvelKit::Bubble> m_visible;
    std::map<QUuid, Handler> m_handlers;
    QTimer* m_timer = nullptr;
    qint64 m_publications = 0;
};
