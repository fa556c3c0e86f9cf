#pragma once

// The size class of the controls in a part of a window, set once on a container and read by every
// button and form field inside it:
//
//   Column { ControlSize.size: ControlSize.Large; DSButton { text: qsTr("Start") } }
//
// Qt 6.4 has no property propagation for attached objects, so each control's attached object finds
// its size itself: the nearest item, itself or an ancestor, whose ControlSize.size was set, else
// Regular. It looks again whenever an item on its chain of parents is reparented and whenever any
// container's size changes. The metrics by size come from buttonMetrics() and fieldHeight(), which
// take their numbers from the design tokens. Main thread.

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class ControlSizeAttached;

class ControlSize : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("ControlSize is an attached property")
    QML_ATTACHED(ControlSizeAttached)
public:
    enum Size { Mini, Small, Regular, Large, ExtraLarge };
    Q_ENUM(Size)

    struct ButtonMetrics {
        double minHeight;
        double padding;     // left and right of the label
        double pillRadius;  // the corner radius of fully rounded ends
        bool operator==(const ButtonMetrics&) const = default;
    };
    static ButtonMetrics buttonMetrics(Size size);
    // The minimum height of a form field: 40 for ExtraLarge, else 32.
    static double fieldHeight(Size size);

    static ControlSizeAttached* qmlAttachedProperties(QObject* object);
};

class ControlSizeAttached : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    // Set on a container: the size of every control inside it (unless a nearer container says otherwise).
    Q_PROPERTY(ControlSize::Size size READ size WRITE setSize RESET resetSize NOTIFY sizeChanged)
    // The size that holds here: this item's own size, else the nearest ancestor's, else Regular.
    Q_PROPERTY(ControlSize::Size effective READ effective NOTIFY effectiveChanged)
    Q_PROPERTY(double buttonHeight READ buttonHeight NOTIFY effectiveChanged)
    Q_PROPERTY(double buttonPadding READ buttonPadding NOTIFY effectiveChanged)
    Q_PROPERTY(double pillRadius READ pillRadius NOTIFY effectiveChanged)
    Q_PROPERTY(double fieldHeight READ fieldHeight NOTIFY effectiveChanged)
public:
    explicit ControlSizeAttached(QObject* owner);
    ~ControlSizeAttached() override;

    ControlSize::Size size() const { return m_size; }
    void setSize(ControlSize::Size size);
    void resetSize();
    bool isSet() const { return m_set; }

    ControlSize::Size effective() const { return m_effective; }
    double buttonHeight() const { return ControlSize::buttonMetrics(m_effective).minHeight; }
    double buttonPadding() const { return ControlSize::buttonMetrics(m_effective).padding; }
    double pillRadius() const { return ControlSize::buttonMetrics(m_effective).pillRadius; }
    double fieldHeight() const { return ControlSize::fieldHeight(m_effective); }

signals:
    void sizeChanged();
    void effectiveChanged();

private:
    void resolve();
    static void resolveAll();

    QObject* m_owner;
    ControlSize::Size m_size = ControlSize::Regular;
    bool m_set = false;
    ControlSize::Size m_effective = ControlSize::Regular;
    QList<QMetaObject::Connection> m_watches; // parentChanged of the owner and its ancestors
};
