#pragma once

// Where the Studio page stands: one of eight pages, some about a piece. Setting the Studio's route
// is the whole act of navigation; routes are compared and hashed by their case and then their
// values, so a route serves as the identity of the page shown.

#include <ObjectID.h>

#include <QHashFunctions>
#include <QObject>
#include <QString>
#include <QUuid>
#include <QtQml/qqmlregistration.h>
#include <optional>

struct StudioRoute {
    Q_GADGET
    QML_VALUE_TYPE(studioRoute)
    Q_PROPERTY(Kind kind MEMBER kind)
    // The piece of arrived, teach, workbench and tools ("" when none).
    Q_PROPERTY(QString id READ idText)
    // The placed instance of tools ("" when none).
    Q_PROPERTY(QString instance READ instanceText)
    // The tool draft of toolDraft.
    Q_PROPERTY(QString draft MEMBER draft)

public:
    enum class Kind { home, petStart, onTheWay, arrived, teach, workbench, tools, toolDraft };
    Q_ENUM(Kind)

    Kind kind = Kind::home;
    std::optional<TarvelKit::ObjectID> id;
    std::optional<QUuid> instance;
    QString draft;

    static StudioRoute home() { return {}; }
    static StudioRoute petStart() { return {Kind::petStart, {}, {}, {}}; }
    static StudioRoute onTheWay() { return {Kind::onTheWay, {}, {}, {}}; }
    static StudioRoute arrived(TarvelKit::ObjectID id) { return {Kind::arrived, std::move(id), {}, {}}; }
    static StudioRoute teach(TarvelKit::ObjectID id) { return {Kind::teach, std::move(id), {}, {}}; }
    static StudioRoute workbench(TarvelKit::ObjectID id) { return {Kind::workbench, std::move(id), {}, {}}; }
    static StudioRoute tools(std::optional<TarvelKit::ObjectID> id, std::optional<QUuid> instance)
    {
        return {Kind::tools, std::move(id), instance, {}};
    }
    static StudioRoute toolDraft(QString draft) { return {Kind::toolDraft, {}, {}, std::move(draft)}; }

    QString idText() const { return id ? id->rawValue : QString(); }
    QString instanceText() const { return instance ? instance->toString(QUuid::WithoutBraces) : QString(); }

    friend bool operator==(const StudioRoute& a, const StudioRoute& b)
    {
        return a.kind == b.kind && a.id == b.id && a.instance == b.instance && a.draft == b.draft;
    }
    friend bool operator!=(const StudioRoute& a, const StudioRoute& b) { return !(a == b); }
};

size_t qHash(const StudioRoute& route, size_t seed = 0);

// The photo slots, in their order.
enum class StudioSlot { face, side };
// "face" / "side": the key of the slot's photo in the creation record.
QString slotName(StudioSlot slot);
std::optional<StudioSlot> slotNamed(const QString& name);
