#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>

class DockSource;

// Where the pointer is, and word whenever it moves anywhere on the desktop (also while a button is
// held, and over other programs' windows). Desk space: logical pixels, origin at the bottom-left of
// the primary screen, y up (see DockSource.h).
class PointerSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~PointerSource() override = default;

    virtual QPointF location() const = 0;

signals:
    void moved();
};

// The pointer as the dock source sees it: its XInput 2 raw motion on the shared private connection,
// which reports every movement on the desktop for as long as the dock source watches (the dock
// observer runs). One source serves the observer and the stage's pointer watch.
class DockPointerSource final : public PointerSource {
    Q_OBJECT
public:
    explicit DockPointerSource(DockSource& source, QObject* parent = nullptr);

    QPointF location() const override;

private:
    QPointer<DockSource> m_source;
};

// A pointer a test moves by hand; every move is announced.
class FakePointerSource final : public PointerSource {
    Q_OBJECT
public:
    using PointerSource::PointerSource;

    QPointF location() const override
    {
        ++reads;
        return m_location;
    }
    void moveTo(const QPointF& location)
    {
        m_location = location;
        emit moved();
    }
    // How often the location was read.
    mutable int reads = 0;

private:
    QPointF m_location{-10000, -10000};
};
