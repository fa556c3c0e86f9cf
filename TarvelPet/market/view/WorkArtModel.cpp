/*
 * Turns a market work into a preview address or an icon name, and works out where a loaded picture
 * sits in its frame. The config is kept by reference, so it must outlive the model.
 */
#include "market/view/WorkArtModel.h"

#include "cloud/CloudClient.h"
#include "cloud/CloudConfig.h"

#include "PieceKind.h"

WorkArtModel::WorkArtModel(QObject* parent) : WorkArtModel(CloudConfig::shared(), parent) {}

WorkArtModel::WorkArtModel(const CloudConfig& config, QObject* parent) : QObject(parent), m_config(config) {}

void WorkArtModel::setWork(const CloudWork& work)
{
    if (work == m_work)
        return;
    m_work = work;
    emit workChanged();
}

QUrl WorkArtModel::url() const
{
    return previewURL(m_config, m_work);
}

QUrl WorkArtModel::previewURL(const CloudConfig& config, const CloudWork& work)
{
    if (!work.version || !work.version->preview)
        return {};
    return CloudClient::publicURL(config, QStringLiteral("works"), *work.version->preview);
}

QString WorkArtModel::fallbackIcon(const CloudWork& work)
{
    // Tested before the category, so a tool that also has a category still gets the wrench.
    if (work.kind == QLatin1String("tool"))
        return QStringLiteral("wrench");
    // The kind's own sign, as the market's category pills show it, so that works without a
    // picture are not all the same grey box.
    const auto kind = work.category ? TarvelKit::PieceKind::fromRawValue(*work.category) : std::nullopt;
    // Empty both for a work without a category and for a category text that names no known kind.
    if (!kind)
        return QStringLiteral("box");
    switch (*kind) {
    case TarvelKit::PieceKind::animal: return QStringLiteral("paw-print");
    case TarvelKit::PieceKind::plant: return QStringLiteral("sprout");
    case TarvelKit::PieceKind::ornament: return QStringLiteral("package");
    case TarvelKit::PieceKind::abstract: return QStringLiteral("shapes");
    case TarvelKit::PieceKind::widget: return QStringLiteral("monitor-cog");
    }
    return QStringLiteral("box");
}

QRectF WorkArtModel::fitted(const QSizeF& picture, const QSizeF& frame)
{
    // A frame of 124 x 84 leaves room for 100 x 60; a 200 x 100 picture becomes 100 x 50 and lands
    // at (12, 17). Smaller pictures are enlarged in the same way. A frame 24 wide or less leaves
    // no room and gives an empty rectangle.
    const QSizeF room(frame.width() - 2 * inset, frame.height() - 2 * inset);
    if (picture.isEmpty() || room.isEmpty())
        return {};
    const QSizeF size = picture.scaled(room, Qt::KeepAspectRatio);
    return QRectF(QPointF((frame.width() - size.width()) / 2, (frame.height() - size.height()) / 2), size);
}

#include "moc_WorkArtModel.cpp"
