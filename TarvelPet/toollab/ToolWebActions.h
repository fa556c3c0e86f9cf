#pragma once

// What the app does for an accepted tool page message (see ToolMessage.h), and the answer the
// page gets back. The app's hand-off: clipboard, links, the Studio's route, the keychain and the
// service. Messages about placing a tool on the ledge and its controls are not acted on here.

#include "toollab/ToolCredentials.h"
#include "toollab/ToolMessage.h"

#include <QString>
#include <QUrl>
#include <functional>

class ToolWebBridge;

struct ToolWebActions {
    std::function<void()> goHome;                           // "back": the Studio's landing page
    std::function<void(const QString&)> copy;               // clears the clipboard, then writes text
    std::function<void(const QUrl&)> openURL;               // the desktop's handler
    ToolCredentials* credentials = nullptr;                 // keys and secrets
    std::function<void()> refreshStatus;                    // "job": read the service's status now
    std::function<void(const QString&)> reloadProject;      // "changed"

    // Acts on the message; returns false for a kind it leaves to others.
    bool perform(const ToolMessage& message, const ToolCredentials::PageAnswer& page) const;

    // The app's actions: the system clipboard and link handler, the shared Studio and lab.
    static ToolWebActions app();
    // Answers into the bridge's page while the bridge lives.
    static ToolCredentials::PageAnswer answerInto(ToolWebBridge& bridge);
};
