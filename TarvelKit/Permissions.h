#pragma once

// The manifest blocks "permissions" (what a piece asks of the computer) and "requires" (the host
// version and interfaces it needs). Decoding fills defaults and checks nothing else.

#include "JSONCoding.h"
#include "StringWord.h"

#include <QString>
#include <vector>

namespace TarvelKit {

// A state of the computer that the host may provide to a piece. Any word reads and writes back.
struct TARVELKIT_EXPORT SystemSignal : OpenWord<SystemSignal> {
    using OpenWord::OpenWord;

    static const SystemSignal battery, cpu, nowPlaying, focus, network;

    // The five words above.
    static const std::vector<SystemSignal>& known();
};

struct TARVELKIT_EXPORT Permissions {
    std::vector<QString> net;         // host names; "*." in front stands for any subdomain
    std::vector<SystemSignal> system; // signals the piece asks the host to provide
    bool shortcuts = false;           // may run named shortcuts

    Permissions() = default;
    Permissions(std::vector<QString> net, std::vector<SystemSignal> system, bool shortcuts)
        : net(std::move(net)), system(std::move(system)), shortcuts(shortcuts)
    {
    }

    // No hosts, no signals, no shortcuts.
    bool asksForNothing() const;

    bool operator==(const Permissions&) const = default;

    static Permissions decode(const JSONDecoder& d);
    JSONValue encode() const;
};

struct TARVELKIT_EXPORT Requirements {
    QString tarvel = QStringLiteral("1.0"); // host version, "major.minor"
    std::vector<QString> interfaces;       // versioned names such as "tarvel.net@1"

    Requirements() = default;
    Requirements(QString tarvel, std::vector<QString> interfaces)
        : tarvel(std::move(tarvel)), interfaces(std::move(interfaces))
    {
    }

    bool operator==(const Requirements&) const = default;

    static Requirements decode(const JSONDecoder& d);
    JSONValue encode() const;
};

} // namespace TarvelKit
