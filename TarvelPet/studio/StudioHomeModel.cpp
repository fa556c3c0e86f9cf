/*
 * Relays between the landing page and two stores held by reference: the getters work out their
 * answer at each read, and the stores' change signals are passed on so that bindings read again.
 * Actions go to the Studio; where one may end in a note, sayer first wraps the page's callback.
 */
#include "StudioHomeModel.h"

#include "Studio.h"
#include "StudioRouter.h"
#include "world/Shelf.h"

#include <QJSEngine>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqml.h>

StudioHomeModel::StudioHomeModel(QObject* parent)
    : QObject(parent)
    , m_studio(StudioPageEnvironment::app().studioOrShared())
    , m_shelf(StudioPageEnvironment::app().shelfOrShared())
{
    connect(&m_studio, &Studio::creationChanged, this, &StudioHomeModel::creationChanged);
    connect(&m_shelf, &Shelf::userTemplatesChanged, this, &StudioHomeModel::piecesChanged);
}

bool StudioHomeModel::showsCreation() const
{
    return !m_studio.photos().empty();
}

bool StudioHomeModel::showsSearch() const
{
    return !m_shelf.userTemplates().empty();
}

void StudioHomeModel::openPetFlow()
{
    m_studio.openPetFlow();
}

void StudioHomeModel::openTools()
{
    m_studio.setRoute(StudioRoute::tools(std::nullopt, std::nullopt));
}

std::function<void(const Note&)> StudioHomeModel::sayer(const QJSValue& say)
{
    QJSEngine* engine = qjsEngine(this);
    // qjsEngine answers null for an object no QML engine knows, such as one built directly in C++.
    // The empty function returned tests false, so callers check it before calling.
    if (!say.isCallable() || !engine)
        return {};
    // A note can come after worker-thread checks; the QPointer turns null once the engine is
    // destroyed, and the late note is dropped.
    return [say, engine = QPointer<QJSEngine>(engine)](const Note& note) {
        if (engine)
            QJSValue(say).call({engine->toScriptValue(note)});
    };
}

void StudioHomeModel::discardCreation(const QJSValue& say)
{
    m_studio.discardCreation();
    // Cleared, the creation takes its problem with it; what is left is why it could not be.
    if (const auto problem = m_studio.problem())
        if (const auto tell = sayer(say))
            tell(Note{*problem, true});
}

bool StudioHomeModel::acceptDrop(const QList<QUrl>& urls, const QJSValue& say)
{
    if (urls.isEmpty())
        return false;
    const QUrl first = urls.first();
    // With `this` as context the call is cancelled if the model is destroyed first. `tell` does
    // not capture the model, so it can outlive it inside the intake.
    QTimer::singleShot(0, this, [this, first, tell = sayer(say)] {
        // A web address, as from a picture dragged out of a browser, has no local path and ends
        // here.
        if (!first.isLocalFile() || first.toLocalFile().isEmpty()) {
            if (tell)
                tell(Note{unreadableDropSentence(), true});
            return;
        }
        m_studio.acceptFile(first.toLocalFile(), tell);
    });
    return true;
}

QString StudioHomeModel::unreadableDropSentence()
{
    return tr("Could not read the dropped file. Try choosing it from a file picker.");
}
