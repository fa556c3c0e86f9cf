#pragma once

#include <Error.h>

// The tool lab's own error: one message, shown to the user as it stands. Its texts are either the
// lab's own (already passed through tr()) or the service's "error" text of a refused request.
class ToolLabFailure : public TarvelKit::Error {
public:
    explicit ToolLabFailure(QString message) : m_message(std::move(message)) {}
    QString describe() const override { return m_message; }
    const QString& message() const { return m_message; }

private:
    QString m_message;
};
