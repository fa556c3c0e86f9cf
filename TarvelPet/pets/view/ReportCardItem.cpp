#include "pets/view/ReportCardItem.h"

#include "pets/ReportCard.h"
#include "pets/view/ReportSheetModel.h"

#include <QPainter>

ReportCardItem::ReportCardItem(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void ReportCardItem::setSheet(ReportSheetModel* sheet)
{
    if (sheet == m_sheet)
        return;
    if (m_sheet)
        disconnect(m_sheet, nullptr, this, nullptr);
    m_sheet = sheet;
    if (m_sheet) {
        connect(m_sheet, &ReportSheetModel::cardChanged, this, [this] {
            m_stale = true;
            update();
        });
    }
    m_stale = true;
    emit sheetChanged();
    update();
}

void ReportCardItem::setRadius(qreal radius)
{
    if (qFuzzyCompare(radius, m_radius))
        return;
    m_radius = radius;
    emit radiusChanged();
    update();
}

void ReportCardItem::paint(QPainter* painter)
{
    if (m_stale) {
        m_picture = m_sheet ? m_sheet->cardImage() : QImage();
        m_scaled = QImage();
        m_stale = false;
    }
    if (m_picture.isNull() || width() <= 0)
        return;
    const double scale = width() / ReportCard::width;
    const QRectF frame(0, 0, ReportCard::width * scale, ReportCard::height * scale);
    // Scaled once per size with area sampling (a bilinear draw of a 1080-pixel card into ~430
    // pixels drops rows of the text), then laid as a brush so that a rounded outline cuts it with
    // antialiased edges; a clip path would not.
    const qreal ratio = painter->deviceTransform().m11() > 0 ? painter->deviceTransform().m11() : 1.0;
    const QSize device = (frame.size() * ratio).toSize();
    if (m_scaled.size() != device)
        m_scaled = m_picture.scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QBrush brush(m_scaled);
    brush.setTransform(QTransform::fromScale(frame.width() / device.width(), frame.height() / device.height()));
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(brush);
    painter->drawRoundedRect(frame, m_radius, m_radius);
}

#include "moc_ReportCardItem.cpp"
