#pragma once

#include "Export.h"

#include <QString>
#include <exception>

namespace TarvelKit {

// Base of every error the framework throws. `describe()` is a full English sentence for logs and
// for callers that have no sentence of their own; the app maps cases to its own localized text.
class TARVELKIT_EXPORT Error : public std::exception {
public:
    ~Error() override;
    virtual QString describe() const = 0;
    const char* what() const noexcept override;

private:
    mutable QByteArray m_what;
};

// A failed file operation: the path, the system error number and what was being done.
class TARVELKIT_EXPORT FileError : public Error {
public:
    FileError(QString operation, QString path, int errorNumber);
    QString describe() const override;
    const QString& operation() const { return m_operation; }
    const QString& path() const { return m_path; }
    int errorNumber() const { return m_errno; }

private:
    QString m_operation;
    QString m_path;
    int m_errno;
};

} // namespace TarvelKit
