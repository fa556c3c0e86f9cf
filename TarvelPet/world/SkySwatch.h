#pragma once

// The swatch of a daylight choice: the sky of a time of day with its icon, and a bar along the
// bottom. The automatic choice shows a clock in the middle over the sky of the time passed in;
// the fixed choices show their own icon in the top-right corner. Clipped to its rounded outline
// (`cornerRadius`). Main thread.

#include "world/SystemHooks.h"

#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

class SkySwatch : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    // The time of day's raw value ("morning", "day", "goldenHour", "night").
    Q_PROPERTY(QString time READ timeRawValue WRITE setTimeRawValue NOTIFY changed)
    // The daylight follows the clock.
    Q_PROPERTY(bool automatic READ automatic WRITE setAutomatic NOTIFY changed)
    Q_PROPERTY(qreal cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY changed)
    // The icon drawn ("clock", "sunrise", "sun", "sunset", "moon-star").
    Q_PROPERTY(QString icon READ icon NOTIFY changed)
public:
    explicit SkySwatch(QQuickItem* parent = nullptr);

    static QString iconFor(SystemHooks::TimeOfDay time, bool automatic);
    // White at 0.22 for the night, 0.42 for the other times.
    static double barOpacity(SystemHooks::TimeOfDay time);

    SystemHooks::TimeOfDay time() const { return m_time; }
    void setTime(SystemHooks::TimeOfDay time);
    QString timeRawValue() const { return SystemHooks::rawValue(m_time); }
    void setTimeRawValue(const QString& raw);
    bool automatic() const { return m_automatic; }
    void setAutomatic(bool automatic);
    qreal cornerRadius() const { return m_radius; }
    void setCornerRadius(qreal radius);
    QString icon() const { return iconFor(m_time, m_automatic); }

    void paint(QPainter* painter) override;

signals:
    void changed();

private:
    SystemHooks::TimeOfDay m_time = SystemHooks::TimeOfDay::day;
    bool m_automatic = false;
    qreal m_radius = 0;
};
