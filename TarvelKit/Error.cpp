/*
 * Turns errors into text: what() encodes the virtual describe() as UTF-8 and keeps the bytes in
 * the object, so the returned pointer outlives the call.
 */
#include "Error.h"

#include <cstring>

namespace TarvelKit {

Error::~Error() = default;

const char* Error::what() const noexcept
{
    try {
        m_what = describe().toUtf8();
    } catch (...) {
        // An exception leaving a noexcept method would end the program, so a fixed literal stands
        // in.
        return "TarvelKit error";
    }
    return m_what.constData();
}

FileError::FileError(QString operation, QString path, int errorNumber)
    : m_operation(std::move(operation)), m_path(std::move(path)), m_errno(errorNumber)
{
}

QString FileError::describe() const
{
    return QStringLiteral("Could not %1 “%2”: %3.")
        .arg(m_operation, m_path, QString::fromLocal8Bit(std::strerror(m_errno)));
}

} // namespace TarvelKit
