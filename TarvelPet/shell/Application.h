#pragma once

class QQmlEngine;

// Starts the app: the QApplication, the QML engine and the main window. Returns the exit code.
int runTarvelPet(int argc, char* argv[]);

// Prepares an engine to load the "TarvelPet" module (import paths of the compiled-in module).
void prepareEngine(QQmlEngine& engine);

// Ends the event loop cleanly on SIGTERM, SIGINT and SIGHUP.
void quitOnTerminationSignals();
