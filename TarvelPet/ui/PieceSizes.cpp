#include "PieceSizes.h"

#include "platform/Settings.h"

#include <QCoreApplication>
#include <QVariantMap>

namespace {
QString tr(const char* text) { return QCoreApplication::translate("PieceSizes", text); }
}

const std::vector<PieceSizeChoice>& pieceSizeChoices()
{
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
    // Numbers read back from the settings file as text; anything else is not a size.
    bool ok = false;
    const double factor = entry.typeId() == QMetaType::QVariantMap || entry.typeId() == QMetaType::QVariantList
                              ? 0.0
                              : entry.toString().toDouble(&ok);
    return ok ? factor : 1.0;
}

void savePieceSize(Settings& settings, double factor, const QString& pieceID)
{
    const QVariant stored = settings.value(pieceSizesKey);
    QVariantMap sizes = stored.typeId() == QMetaType::QVariantMap ? stored.toMap() : QVariantMap();
    sizes.insert(pieceID, factor);
    settings.setValue(pieceSizesKey, sizes);
}
