/*
 * Chooses the words for a failure by its runtime type. The functions given an exception_ptr
 * rethrow it to get at the object; errorSentence and describeFailure then share the reference
 * overload, while errorDescription goes straight to describe() or what(), so a PersonLeft has text
 * there.
 */
#include "ErrorText.h"

#include "base/CloudError.h"
#include "pictures/Raster.h"

#include <Error.h>

QString errorSentence(const std::exception& error)
{
    // Said to nobody: the person it was for has gone.
    if (dynamic_cast<const PersonLeft*>(&error))
        return QString();
    if (const auto* raster = dynamic_cast<const RasterError*>(&error))
        return raster->message();
    // Has to precede the test for TarvelKit::Error, its base class, whose describe() would give
    // the English sentence instead of the translated one.
    if (const auto* cloud = dynamic_cast<const CloudError*>(&error))
        return cloud->message();
    if (const auto* kit = dynamic_cast<const TarvelKit::Error*>(&error))
        return kit->describe();
    return QString::fromUtf8(error.what());
}

QString errorSentence(const std::exception_ptr& error)
{
    // `error` must not be null: rethrowing a null pointer is undefined, not "Unknown error".
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& thrown) {
        return errorSentence(thrown);
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

QString errorDescription(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const TarvelKit::Error& kit) {
        return kit.describe();
    } catch (const std::exception& other) {
        return QString::fromUtf8(other.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

QString describeFailure(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return errorSentence(error);
    } catch (...) {
        return CloudError::server(QStringLiteral("unknown")).message();
    }
}
