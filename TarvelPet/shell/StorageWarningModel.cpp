/*
 * Reads the Shelf afresh on each property call and passes the user's choices back to it, so an
 * action shows its effect only once the Shelf signals a change. The Shelf is held weakly: after it
 * is destroyed the getters give false or fallback text and the actions do nothing.
 */
#include "StorageWarningModel.h"

#include "platform/RevealFile.h"
#include "world/Shelf.h"

StorageWarningModel::StorageWarningModel(QObject* parent)
    : StorageWarningModel(Shelf::shared(), revealFile, parent)
{
}

StorageWarningModel::StorageWarningModel(Shelf& shelf, Reveal reveal, QObject* parent)
    : QObject(parent)
    , m_shelf(&shelf)
    , m_reveal(std::move(reveal))
{
    // All five signals lead to the one changed(), so QML reads every property again on any of
    // them. A getter that reads further Shelf state needs its signal added here, or the strip goes
    // stale.
    for (auto signal : {&Shelf::storageErrorChanged, &Shelf::isReadOnlyChanged, &Shelf::problemURLChanged,
                        &Shelf::recoveryURLChanged, &Shelf::worldNeedsAttentionChanged})
        connect(&shelf, signal, this, &StorageWarningModel::changed);
}

bool StorageWarningModel::shown() const
{
    return m_shelf && m_shelf->storageError().has_value();
}

QString StorageWarningModel::title() const
{
    return readOnly() ? tr("Your saved Tarvel could not be opened") : tr("A saved file needs attention");
}

QString StorageWarningModel::message() const
{
    return m_shelf ? m_shelf->storageErrorText() : QString();
}

bool StorageWarningModel::readOnly() const
{
    return m_shelf && m_shelf->isReadOnly();
}

bool StorageWarningModel::canRetry() const
{
    return m_shelf && m_shelf->worldNeedsAttention();
}

QString StorageWarningModel::revealTarget() const
{
    if (!m_shelf)
        return {};
    // Read-only without a recovery path falls back to the store's own path, not to problemURL.
    const std::optional<QString>& chosen = m_shelf->isReadOnly() ? m_shelf->recoveryURL() : m_shelf->problemURL();
    return chosen.value_or(m_shelf->store().url());
}

void StorageWarningModel::retry()
{
    if (m_shelf)
        m_shelf->retryLoad();
}

void StorageWarningModel::reveal()
{
    // An empty Reveal would throw std::bad_function_call when called.
    if (m_shelf && m_reveal)
        m_reveal(revealTarget());
}

void StorageWarningModel::dismiss()
{
    if (m_shelf)
        m_shelf->dismissProblem();
}

void StorageWarningModel::startNew()
{
    if (m_shelf)
        m_shelf->startNew();
}

#include "moc_StorageWarningModel.cpp"
