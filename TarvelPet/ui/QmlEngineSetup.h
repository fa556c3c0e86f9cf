#pragma once

class QQmlEngine;

// Prepares an engine to load the app's QML modules: the import path of the compiled-in modules,
// the icon provider, and a network that refuses every request (pictures from outside come through
// RemoteImage). Called for every engine the app or a test builds. Main thread.
void prepareEngine(QQmlEngine& engine);

class QString;
class QUrl;

// The address of one of the app's QML files by its file name ("AdoptionHall.qml"), in whichever
// area's module holds it (qrc:/qt/qml/TarvelPet/<Area>/[View/]<file>); empty when no module of
// this program has it. For a page that places another area's page by name.
QUrl moduleFileUrl(const QString& file);
