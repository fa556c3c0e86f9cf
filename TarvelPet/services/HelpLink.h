#pragma once

// Where the app's help is read: the README of an installed copy, else the README of the source
// tree this program was built from. The first-run overlay's "Open Help" and the settings page's
// help button open it.

#include <QUrl>

QUrl helpLink();
