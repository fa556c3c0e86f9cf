#pragma once

// The report card drawn in a page: the sheet model's card picture (1080 × 1350) scaled to the
// item's width from its top-left corner; give the item a height of width × 1350 / 1080. With a
// `radius` the picture's corners are rounded (antialiased; what lies behind shows in them). It is
// drawn again whenever the sheet's card changes. Main thread.

#include <QImage>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include "pets/view/ReportSheetModel.h"

class ReportCardItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ReportSheetModel* sheet READ sheet WRITE setSheet NOTIFY sheetChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)

public:
    explicit ReportCardItem(QQuickItem* parent = nullptr);

    ReportSheetModel* sheet() const { return m_sheet; }
    void setSheet(ReportSheetModel* sheet);
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);

    void paint(QPainter* painter) override;

signals:
    void sheetChanged();
    void radiusChanged();

private:
    QPointer<ReportSheetModel> m_sheet;
    QImage m_picture;
    QImage m_scaled; // m_picture at the size last painted, in device pixels
    qreal m_radius = 0;
    bool m_stale = true;
};
