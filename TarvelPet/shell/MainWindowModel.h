#pragma once

// What stands behind the main window (MainWindow.qml): the page it shows, the rail's buttons, the
// note banner, the one-shot "openStudio" request, file drops and the preview size.
//
// The page lives in the setting "page" (MainWindowOpener.h): anybody switches pages by writing it,
// and the model follows every change. The window shows the stored page only when the rail offers
// it; anything else — no value, an unknown name, or "review" for somebody who is not an
// administrator — shows "ledge" (the stored text stays until the next switch). One screen event
// goes out when the window opens and one per page shown after that.
//
// Later subsystems come through MainWindowEnvironment (analytics, the Studio's make-a-pet flow);
// an unset hook does nothing. Made by QML, one per window; tests hand in their own settings and
// hooks. Main thread.

#include "FileIntake.h"
#include "base/NoteQueue.h"

#include <QList>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <functional>

class Settings;

struct MainWindowEnvironment {
    // An analytics screen view, by page name.
    std::function<void(const QString& page)> screen;
    // Opens the Studio's make-a-pet flow.
    std::function<void()> openPetFlow;
    // The Studio's file intake; unset: FileIntake::slot() at the time of the drop.
    FileIntake::Intake intake;

    // The app's hooks, filled by the subsystems that do the work.
    static MainWindowEnvironment& app();
};

class MainWindowModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The page shown: the stored page when the rail offers it, else "ledge".
    Q_PROPERTY(QString page READ page NOTIFY pageChanged)
    // The raw text of the setting "page" ("" when there is none).
    Q_PROPERTY(QString storedPage READ storedPage NOTIFY pageChanged)
    // The signed-in user is an administrator: the rail offers the Verification Desk.
    Q_PROPERTY(bool admin READ admin WRITE setAdmin NOTIFY adminChanged)
    // The rail's upper group, titled: "ledge", "market", "friends", "studio".
    Q_PROPERTY(QStringList upperPages READ upperPages CONSTANT)
    // The rail's lower group, untitled: "review" (administrators only), "inbox", "account", "settings".
    Q_PROPERTY(QStringList lowerPages READ lowerPages NOTIFY adminChanged)
    // The note banner's queue.
    Q_PROPERTY(NoteQueue* notes READ notes CONSTANT)
    // The content size TARVEL_PREVIEW_SIZE asks for in preview mode; invalid (-1 × -1) otherwise.
    Q_PROPERTY(QSize previewSize READ previewSize CONSTANT)

public:
    static inline const QString openStudioKey = QStringLiteral("openStudio");

    // The app's settings and hooks.
    explicit MainWindowModel(QObject* parent = nullptr);
    MainWindowModel(Settings& settings, MainWindowEnvironment hooks, QObject* parent = nullptr);

    // The nine page names in rail order.
    static const QStringList& allPages();

    QString page() const { return m_page; }
    QString storedPage() const;
    bool admin() const { return m_admin; }
    void setAdmin(bool admin);
    QStringList upperPages() const;
    QStringList lowerPages() const;
    NoteQueue* notes() { return &m_notes; }
    QSize previewSize() const { return m_previewSize; }
    // Tests: the size as if TARVEL_PREVIEW_SIZE had given it.
    void setPreviewSize(QSize size) { m_previewSize = size; }

    // Whether the rail offers a page now.
    // The window's first size before the desktop has kept one, for a screen whose work area is
    // `available`: room for each page's main content (up to 1200 x 840) inside the work area, less
    // a margin, and never smaller than 980 x 700.
    Q_INVOKABLE static QSize firstSize(QSize available);
    Q_INVOKABLE bool offers(const QString& page) const;
    // A page's title ("My Tarvel", "Verification Desk", …) and icon name; empty for other names.
    Q_INVOKABLE QString title(const QString& page) const;
    Q_INVOKABLE QString icon(const QString& page) const;

    // Called by QML: stores `page` (one of the nine names) in the setting "page".
    Q_INVOKABLE void showPage(const QString& page);
    // Called by QML once the window is on screen: the first screen event and a pending
    // "openStudio" request.
    Q_INVOKABLE void opened();
    // The `say` of the pages: shows a note in the banner.
    Q_INVOKABLE void say(const Note& note) { m_notes.say(note); }
    Q_INVOKABLE void sayText(const QString& text, bool isProblem) { m_notes.sayText(text, isProblem); }

    // Called by QML's drop area: whether a drag with these URLs lights the drop target, and the drop.
    Q_INVOKABLE bool acceptsDrag(const QList<QUrl>& urls) const { return FileIntake::accepts(urls); }
    Q_INVOKABLE void dropFiles(const QList<QUrl>& urls);

signals:
    void pageChanged();
    void adminChanged();

private:
    const MainWindowEnvironment& hooks() const { return m_useAppHooks ? MainWindowEnvironment::app() : m_hooks; }
    void settingChanged(const QString& key);
    void update();
    void consumeOpenStudio();

    Settings& m_settings;
    MainWindowEnvironment m_hooks;
    bool m_useAppHooks = false;
    NoteQueue m_notes;
    QString m_page = QStringLiteral("ledge");
    QString m_stored;
    bool m_admin = false;
    bool m_open = false;
    QSize m_previewSize;
};
