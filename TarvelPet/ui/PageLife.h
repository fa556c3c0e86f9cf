#pragma once

// Whether a page is on screen, and for whose account, as the page's own items see it:
//
//   PageLife.onRefresh: page.model.load()      // shown, or another user while shown
//   PageLife.onDisappeared: page.model.stop()  // its loops and timers rest
//   PageLife.onUserChanged: page.model.forget() // whether shown or not
//
// The main window keeps each page loaded after its first showing, and shows one at a time; a page
// opens others inside itself (the Market its Adoption Hall and sheets, the Studio its screens).
// Any item of any of them takes PageLife: it is showing while the item is visible all the way up
// to a window that is open and not minimised. An item inside a popup (a sheet) shows while the
// popup is open and the item the popup belongs to shows: the item it is placed on, or, for one
// drawn on the window's overlay as every sheet and dialog is, the item it was made in (the page
// that declares or loads it). So a sheet left open over a page rests with it. Nothing is registered by hand: the window's page loaders and the pages' own loaders
// and visibility say it all.
//
// The user is the signed-in account that pages act for: its id while the account is active, else
// an empty text. The shell hands it in (`setUser`) as the account changes.
//
// A page's loop (a watch, a poll) waits between its passes with `pause`, which sleeps on the event
// loop; a test puts in pauses of its own (`setPause`) to run the loops on a clock it turns by hand.
//
// Main thread.

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <chrono>
#include <functional>
#include <vector>

class QQuickItem;
class QQuickWindow;

class PageLife : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("PageLife is only attached to the items of a page")
    QML_ATTACHED(PageLife)
    // The item is on screen (see the class comment).
    Q_PROPERTY(bool showing READ showing NOTIFY showingChanged)
    // The account pages act for: its id, or an empty text while nobody (active) is signed in.
    Q_PROPERTY(QString user READ user NOTIFY userChanged)

public:
    explicit PageLife(QObject* attachee);
    ~PageLife() override;

    static PageLife* qmlAttachedProperties(QObject* object);

    bool showing() const { return m_showing; }
    QString user() const;

    // The shell: the account pages act for changed. Every PageLife tells its page.
    static void setUser(const QString& user);
    static QString currentUser();

    // Whether `item` is on screen as PageLife counts it, without an attached object.
    static bool isShowing(const QQuickItem* item);

    // Waits `length` between two passes of a page's loop.
    using Pause = std::function<QCoro::Task<>(std::chrono::milliseconds length)>;
    static QCoro::Task<> pause(std::chrono::milliseconds length);
    // How loops wait from now on; an empty one brings back the event loop's timer.
    static void setPause(Pause pause);

signals:
    void showingChanged();
    // The item came on screen; it left it.
    void appeared();
    void disappeared();
    // Another account (or none) now; sent whether the item shows or not.
    void userChanged();
    // What the page shows is due to be brought up to date: it appeared, or the user changed while
    // it showed.
    void refresh();

private slots:
    // Follows the items again, then looks.
    void refollow();

private:
    // Looks again at the item's visibility and its way up; tells of a change.
    void look();
    // Follows the items and windows whose changes can change the answer.
    void follow();

    QPointer<QQuickItem> m_item;
    bool m_showing = false;
    bool m_lookDue = false;
    std::vector<QMetaObject::Connection> m_followed;
};
