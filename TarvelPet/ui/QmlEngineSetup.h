#pragma once

#include <memory>

class QObject;
class QQmlApplicationEngine;
class QQmlEngine;
class QQuickView;

// Prepares an engine to load the app's QML modules: the import path of the compiled-in modules,
// the icon provider, and a network that refuses every request (pictures from outside come through
// RemoteImage). Called for every engine the app or a test builds. Main thread.
void prepareEngine(QQmlEngine& engine);

// Every QML engine of the app is made by one of these three, and so prepared: no engine is made
// any other way (a test reads the sources for one). Main thread.
// An engine of its own, owned by `parent` when there is one, else by the caller.
QQmlEngine* makeEngine(QObject* parent = nullptr);
// The application's main engine.
std::unique_ptr<QQmlApplicationEngine> makeApplicationEngine();
// A view (a pop-up, a panel) in an engine made for it, which the view owns and takes with it.
QQuickView* makeQuickView();

class QString;
class QUrl;

// The address of one of the app's QML files by its file name ("AdoptionHall.qml"), in whichever
// area's module holds it (qrc:/qt/qml/TarvelPet/<Area>/[View/]<file>); empty when no module of
// this program has it. For a page that places another area's page by name.
QUrl moduleFileUrl(const QString& file);
