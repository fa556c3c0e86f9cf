/*
 * Turns a step number and a list of titles into the values a row of steps draws. The two setters
 * emit the same changed signal, but only on a real change, and the markers, connectors and label
 * are worked out afresh at each read, so no derived copy can go stale.
 */
#include "FlowStepsModel.h"

#include <algorithm>

QStringList FlowStepsModel::petTitles()
{
    return {tr("Photos"), tr("Registering"), tr("Joined"), tr("Training")};
}

void FlowStepsModel::setCurrent(int current)
{
    if (current == m_current)
        return;
    m_current = current;
    emit changed();
}

void FlowStepsModel::setTitles(const QStringList& titles)
{
    if (titles == m_titles)
        return;
    m_titles = titles;
    emit changed();
}

FlowStepsModel::Marker FlowStepsModel::marker(int step) const
{
    return step < m_current ? Marker::done : step == m_current ? Marker::current : Marker::later;
}

QString FlowStepsModel::label() const
{
    // The title lookup stays within indexes 0 to 3, and a shorter title list gives an empty title
    // instead of a read past its end.
    const int shown = std::clamp(m_current, 0, 3);
    const QString title = shown < m_titles.size() ? m_titles.at(shown) : QString();
    return tr("Step %1 of 4: %2").arg(m_current + 1).arg(title);
}

QStringList FlowStepsModel::markers() const
{
    QStringList list;
    for (int step = 0; step < m_titles.size(); ++step) {
        const Marker shown = marker(step);
        list.append(shown == Marker::done      ? QStringLiteral("done")
                    : shown == Marker::current ? QStringLiteral("current")
                                               : QStringLiteral("later"));
    }
    return list;
}

QVariantList FlowStepsModel::lit() const
{
    // With four titles and a current step of 2 this gives false, true, true, false.
    QVariantList list;
    for (int step = 0; step < m_titles.size(); ++step)
        list.append(connectorLit(step));
    return list;
}

#include "moc_FlowStepsModel.cpp"
