/*
 * Paints a sheet's report card scaled to the item's width. A card change or another sheet only
 * marks the kept picture stale and asks for a repaint; the next paint fetches it once.
 */
#include "pets/ReportCardItem.h"

#include "pets/ReportCard.h"
#include "pets/ReportSheetModel.h"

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

void ReportCardItem::paint(QPainter* painter)
{
    if (m_stale) {
        m_picture = m_sheet ? m_sheet->cardImage() : QImage();
        m_stale = false;
    }
    if (m_picture.isNull() || width() <= 0)
        return;
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // The height follows from the width: an item 540 wide gives a scale of 0.5 and a picture 675
    // high.
    const double scale = width() / ReportCard::width;
    painter->drawImage(QRectF(0, 0, ReportCard::width * scale, ReportCard::height * scale), m_picture);
}
