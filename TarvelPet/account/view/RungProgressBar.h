#pragma once

// A reward's progress under its card: `need` capsules 6 px high, 4 apart, the first `have` of
// them filled, painted in one item however large `need` is. When a capsule would be narrower than
// 2 px the bar is one continuous capsule filled have / need; a need of 0 or less paints nothing.
// Assistive technology reads one element, "have of need".

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

class RungProgressBar : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qint64 need READ need WRITE setNeed NOTIFY barChanged)
    Q_PROPERTY(qint64 have READ have WRITE setHave NOTIFY barChanged)
    Q_PROPERTY(QColor fillColor READ fillColor WRITE setFillColor NOTIFY barChanged)
    Q_PROPERTY(QColor trackColor READ trackColor WRITE setTrackColor NOTIFY barChanged)

public:
    explicit RungProgressBar(QQuickItem* parent = nullptr);

    qint64 need() const { return m_need; }
    void setNeed(qint64 need);
    qint64 have() const { return m_have; }
    void setHave(qint64 have);
    QColor fillColor() const { return m_fill; }
    void setFillColor(const QColor& color);
    QColor trackColor() const { return m_track; }
    void setTrackColor(const QColor& color);

    void paint(QPainter* painter) override;

signals:
    void barChanged();

private:
    qint64 m_need = 0;
    qint64 m_have = 0;
    QColor m_fill;
    QColor m_track;
};
