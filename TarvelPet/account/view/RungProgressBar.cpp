/*
 * Draws a progress bar in one painted item, either as separate capsules or as one continuous bar.
 * The setters store a value and emit barChanged only when it differs, and the constructor ties
 * that signal and width changes to a repaint. paint keeps no layout of its own: it asks
 * InvitePageModel::progress for one from need, have and the current width each time.
 */
#include "account/view/RungProgressBar.h"

#include "account/view/InvitePageModel.h"

#include <QPainter>
#include <QPainterPath>

RungProgressBar::RungProgressBar(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setImplicitHeight(6);
    connect(this, &RungProgressBar::barChanged, this, [this] { update(); });
    connect(this, &QQuickItem::widthChanged, this, [this] { update(); });
}

void RungProgressBar::setNeed(qint64 need)
{
    if (m_need == need)
        return;
    m_need = need;
    emit barChanged();
}

void RungProgressBar::setHave(qint64 have)
{
    if (m_have == have)
        return;
    m_have = have;
    emit barChanged();
}

void RungProgressBar::setFillColor(const QColor& color)
{
    if (m_fill == color)
        return;
    m_fill = color;
    emit barChanged();
}

void RungProgressBar::setTrackColor(const QColor& color)
{
    if (m_track == color)
        return;
    m_track = color;
    emit barChanged();
}

void RungProgressBar::paint(QPainter* painter)
{
    const InvitePageModel::Progress p = InvitePageModel::progress(m_need, m_have, width());
    const double h = height();
    const double r = h / 2;
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    if (p.continuous) {
        painter->setBrush(m_track);
        painter->drawRoundedRect(QRectF(0, 0, width(), h), r, r);
        if (p.fraction > 0) {
            // The filled part clipped to the same capsule, so a sliver keeps the round start.
            QPainterPath capsule;
            capsule.addRoundedRect(QRectF(0, 0, width(), h), r, r);
            painter->setClipPath(capsule);
            painter->setBrush(m_fill);
            painter->drawRect(QRectF(0, 0, width() * p.fraction, h));
        }
        return;
    }
    for (qint64 i = 0; i < p.segments; ++i) {
        // Each step is one capsule plus the gap, so capsules 20 wide with a gap of 4 start at 0,
        // 24 and 48.
        const double x = double(i) * (p.segmentWidth + InvitePageModel::segmentGap);
        painter->setBrush(i < p.filled ? m_fill : m_track);
        // The radius is held to half the capsule's width, so a narrow one keeps round ends: at
        // height 6, a capsule 4 wide gets radius 2, not 3.
        painter->drawRoundedRect(QRectF(x, 0, p.segmentWidth, h), std::min(r, p.segmentWidth / 2), std::min(r, p.segmentWidth / 2));
    }
}

#include "moc_RungProgressBar.cpp"
