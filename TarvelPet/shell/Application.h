#pragma once

// Starts the app: the QApplication, the QML engine and the main window. Returns the exit code.
int runTarvelPet(int argc, char* argv[]);

// Ends the event loop cleanly on SIGTERM, SIGINT and SIGHUP.
void quitOnTerminationSignals();
