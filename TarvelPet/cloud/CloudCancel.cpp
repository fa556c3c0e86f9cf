/*
 * Makes cancellable handles and emits their shared signal at most once.
 */
#include "cloud/CloudCancel.h"

CloudCancel CloudCancel::make()
{
    CloudCancel handle;
    handle.m_state = std::make_shared<State>();
    return handle;
}

void CloudCancel::cancel() const
{
    if (!m_state || m_state->cancelled)
        return;
    // Set before the emit, so an aborted request already reads as cancelled.
    m_state->cancelled = true;
    emit m_state->signal.cancelled();
}

#include "moc_CloudCancel.cpp"
