/*
 * Relays the dock source's pointer; once that source is destroyed, no moves arrive and the
 * location reads (0, 0).
 */
#include "PointerSource.h"

#include "platform/DockSource.h"

DockPointerSource::DockPointerSource(DockSource& source, QObject* parent) : PointerSource(parent), m_source(&source)
{
    connect(&source, &DockSource::pointerMoved, this, &PointerSource::moved);
}

QPointF DockPointerSource::location() const
{
    return m_source ? m_source->pointer() : QPointF();
}

#include "moc_PointerSource.cpp"
