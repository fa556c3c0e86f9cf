/*
 * Keeps an edited name and description beside the work they came from, and hands them to the
 * market in a coroutine. save() raises the saving flag, workTextSave() waits for the market's
 * answer, and saved() lowers the flag and reports success. The market's own problem text is read
 * through, not copied.
 */
#include "market/view/WorkTextEditorModel.h"

#include "market/CloudMarket.h"

#include <QPointer>

namespace {

// Unlike QString::trimmed(), this leaves line breaks, so a name of just a newline counts as
// non-empty.
QString trimEditorSpaces(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (begin < end && blank(text.at(begin)))
        ++begin;
    while (end > begin && blank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

// The pointers are guarded because the sheet's model may be destroyed during the wait; without a
// market the save counts as refused.
QCoro::Task<> workTextSave(QPointer<WorkTextEditorModel> model, QPointer<CloudMarket> market, CloudWork work,
                           QString name, QString description)
{
    bool accepted = false;
    if (market)
        accepted = co_await market->updateText(work, name, description);
    if (model)
        model->saved(accepted);
}

} // namespace

WorkTextEditorModel::WorkTextEditorModel(QObject* parent) : WorkTextEditorModel(MarketSheetEnvironment::app(), parent) {}

WorkTextEditorModel::WorkTextEditorModel(MarketSheetEnvironment services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    if (m_services.market)
        connect(m_services.market, &CloudMarket::problemChanged, this, &WorkTextEditorModel::changed);
}

void WorkTextEditorModel::setWork(const CloudWork& work)
{
    m_work = work;
    m_name = work.name;
    m_details = work.description;
    emit workChanged();
    emit changed();
}

void WorkTextEditorModel::setName(const QString& name)
{
    if (name == m_name)
        return;
    m_name = name;
    emit changed();
}

void WorkTextEditorModel::setDetails(const QString& details)
{
    if (details == m_details)
        return;
    m_details = details;
    emit changed();
}

// The comparison is untrimmed: "Cat" edited to "Cat " can be saved, though "Cat" is what gets
// sent.
bool WorkTextEditorModel::canSave() const
{
    if (m_saving || trimEditorSpaces(m_name).isEmpty())
        return false;
    return m_name != m_work.name || m_details != m_work.description;
}

QString WorkTextEditorModel::problem() const
{
    return m_services.market ? m_services.market->problem().value_or(QString()) : QString();
}

void WorkTextEditorModel::opened()
{
    if (m_services.market)
        m_services.market->clearProblem();
}

void WorkTextEditorModel::save()
{
    if (!canSave())
        return;
    // Set before the task starts: with no market, saved() runs inside the call below, and setting
    // the flag afterwards would leave it stuck.
    m_saving = true;
    emit changed();
    workTextSave(this, m_services.market, m_work, trimEditorSpaces(m_name), m_details);
}

void WorkTextEditorModel::saved(bool accepted)
{
    m_saving = false;
    emit changed();
    if (accepted)
        emit finished();
}

#include "moc_WorkTextEditorModel.cpp"
