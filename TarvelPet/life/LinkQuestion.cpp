/*
 * Asks a yes/no question in a window whose view owns the question object, so the callback lives no
 * longer than the window. An answer runs the callback and then deletes the view; deleting the view
 * unanswered runs it with false.
 */
#include "LinkQuestion.h"

#include "ui/QmlEngineSetup.h"

#include <QCursor>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>
#include <utility>

LinkQuestion::LinkQuestion(QString question, QString address, std::function<void(bool)> answer, QObject* parent)
    : QObject(parent), m_question(std::move(question)), m_address(std::move(address)), m_answer(std::move(answer))
{
}

LinkQuestion::~LinkQuestion()
{
    // A window closed without an answer says no.
    if (m_answer)
        std::exchange(m_answer, nullptr)(false);
}

void LinkQuestion::answer(bool run)
{
    if (!m_answer)
        return;
    // Emptied before the call, so a callback that re-enters `answer` finds nothing to run.
    std::exchange(m_answer, nullptr)(run);
    // Deferred, since the QML calling this belongs to the view being deleted, as does this object.
    if (QObject* view = parent())
        view->deleteLater();
}

QQuickView* LinkQuestion::ask(const QString& question, const QString& address, std::function<void(bool)> answer)
{
    QQuickView* view = makeQuickView();
    view->setObjectName(QStringLiteral("linkQuestionWindow"));
    view->setFlags(Qt::Dialog | Qt::WindowStaysOnTopHint);
    view->setResizeMode(QQuickView::SizeViewToRootObject);
    view->setColor(Qt::transparent);
    view->setTitle(QStringLiteral("TarvelPet"));
    auto* asking = new LinkQuestion(question, address, std::move(answer), view);
    // Must precede `setSource`, which creates the root object with these values.
    view->setInitialProperties({{QStringLiteral("asking"), QVariant::fromValue(static_cast<QObject*>(asking))}});
    view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/TarvelPet/Life/LinkQuestion.qml")));
    if (!view->rootObject()) {
        // The callback therefore gets false before `ask` returns null.
        delete view; // answers no
        return nullptr;
    }
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen)
        view->setPosition(screen->availableGeometry().center() - QPoint(view->width() / 2, view->height() / 2));
    view->show();
    view->requestActivate();
    return view;
}

#include "moc_LinkQuestion.cpp"
