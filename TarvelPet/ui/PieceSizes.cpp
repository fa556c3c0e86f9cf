/*
 * Holds the size choices on offer and keeps the factors of all pieces in one settings map. Saving
 * reads that map, changes one entry and writes the whole map back.
 */
#include "PieceSizes.h"

#include "platform/Settings.h"

#include <QCoreApplication>
#include <QVariantMap>

namespace {
QString tr(const char* text) { return QCoreApplication::translate("PieceSizes", text); }
}

const std::vector<PieceSizeChoice>& pieceSizeChoices()
{
    // The titles are translated once, on the first call, so the translators must be installed
    // before it.
    static const std::vector<PieceSizeChoice> choices{
        {tr("Small"), 0.75}, {tr("Standard"), 1.0}, {tr("Large"), 1.35}};
    return choices;
}

double savedPieceSize(const Settings& settings, const QString& pieceID)
{
    const QVariant stored = settings.value(pieceSizesKey);
    if (stored.typeId() != QMetaType::QVariantMap)
        return 1.0;
    const QVariant entry = stored.toMap().value(pieceID);
    switch (entry.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return entry.toDouble();
    default:
        return 1.0; // missing, or not a number
    }
}

void savePieceSize(Settings& settings, double factor, const QString& pieceID)
{
    const QVariant stored = settings.value(pieceSizesKey);
    QVariantMap sizes = stored.typeId() == QMetaType::QVariantMap ? stored.toMap() : QVariantMap();
    sizes.insert(pieceID, factor);
    settings.setValue(pieceSizesKey, sizes);
}
