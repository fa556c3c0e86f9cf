#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QRectF>
#include <QUuid>
#include <optional>

// The shared pointer state of the stage: the piece being carried and where, the placed object whose
// settings panel is wanted, and where the interactive controls of the tools' screens lie. Main
// thread only.
class StageInteraction : public QObject {
    Q_OBJECT
public:
    struct Carry {
        QUuid id;
        double x = 0; // ledge position, 0…1

        bool operator==(const Carry&) const = default;
    };

    using QObject::QObject;
    static StageInteraction& shared();

    const std::optional<Carry>& carry() const { return m_carry; }
    // Every assignment is announced, also of an equal value: subscribers compare with their own state.
    void setCarry(std::optional<Carry> carry);

    const std::optional<QUuid>& settingsFor() const { return m_settingsFor; }
    void setSettingsFor(std::optional<QUuid> id);

    // For each placed tool, keyed by the window that reported them, the rectangles of its controls
    // in unit coordinates of its screen area. Read and written directly; changes are not announced.
    QMap<QUuid, QMap<int, QList<QRectF>>> toolControls;

signals:
    void carryChanged();
    void settingsForChanged();

private:
    std::optional<Carry> m_carry;
    std::optional<QUuid> m_settingsFor;
};
