#include "pets/PetIDCardItem.h"

#include "pets/CardExport.h"
#include "pets/CardPainter.h"
#include "life/ObjectArt.h"
#include "world/PetFiles.h"
#include "world/Shelf.h"

#include <QDir>
#include <QPainter>
#include <QQuickWindow>
#include <cmath>

PetIDCardItem::PetIDCardItem(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    // The pet's picture is decoded on its worker: the card is drawn again when it has come.
    connect(&ObjectArt::Arrivals::shared(), &ObjectArt::Arrivals::arrived, this, [this](const QString& path) {
        if (m_card && m_model && m_model->picture.isNull() && !m_card->package.root().isEmpty()
            && path.startsWith(QDir::cleanPath(m_card->package.root()) + u'/'))
            rebuild();
    });
}

void PetIDCardItem::setPetId(const QString& id)
{
    if (id == m_petId)
        return;
    m_petId = id;
    emit petIdChanged();
    if (!m_ownCard)
        refresh();
}

void PetIDCardItem::setNameOverride(const QString& name)
{
    if (name == m_nameOverride)
        return;
    m_nameOverride = name;
    emit nameOverrideChanged();
    if (!m_ownCard)
        refresh();
}

void PetIDCardItem::setCard(std::optional<PetIDCard> card)
{
    m_ownCard = card.has_value();
    if (!m_ownCard) {
        refresh();
        return;
    }
    m_card = std::move(card);
    rebuild();
}

void PetIDCardItem::refresh()
{
    if (m_ownCard) {
        rebuild();
        return;
    }
    m_card.reset();
    if (m_petId.isEmpty()) {
        rebuild();
        return;
    }
    Shelf& shelf = Shelf::shared();
    // The pet's package changes when it is renamed, redrawn or taught; the card follows.
    if (!m_watching) {
        m_watching = true;
        connect(&shelf, &Shelf::templatesChanged, this, [this] {
            if (!m_ownCard)
                refresh();
        });
    }
    const auto& templates = shelf.templates();
    if (const auto found = templates.find(TarvelKit::ObjectID(m_petId)); found != templates.end()) {
        const TarvelKit::ObjectPackage& package = found->second;
        m_card = PetIDCard{package, petCard(package), joinedDate(package, petHistory(package.root())),
                           PetIDCard::Theme::standard(),
                           m_nameOverride.isEmpty() ? std::nullopt : std::optional<QString>(m_nameOverride)};
    }
    rebuild();
}

void PetIDCardItem::rebuild()
{
    m_model.reset();
    m_layout.reset();
    m_layer = QImage();
    if (m_card) {
        m_model = CardModel::make(*m_card);
        m_layout = CardLayout::make(*m_model);
    }
    emit cardChanged();
    update();
}

QString PetIDCardItem::saveImage()
{
    if (!m_card)
        return {};
    return CardExport::save(*m_card).value_or(QString());
}

void PetIDCardItem::shareImage()
{
    if (m_card)
        CardExport::share(*m_card);
}

void PetIDCardItem::paint(QPainter* painter)
{
    if (!m_model || !m_layout || width() <= 0)
        return;
    const double units = width() / CardLayout::width;
    const double ratio = window() ? window()->effectiveDevicePixelRatio() : 1;
    const double scale = units * ratio;
    // The layer is painted once per size and kept until the card changes.
    if (m_layer.isNull() || std::abs(scale - m_layerScale) > 1e-6) {
        m_layer = CardPainter::layer(*m_model, *m_layout, scale);
        m_layerScale = scale;
    }
    // Pixel for pixel: the layer is already at the item's scale (its last row and column may
    // hold a fraction of the card's edge).
    painter->drawImage(QRectF(QPointF(0, 0), QSizeF(m_layer.size()) / ratio), m_layer);
}

#include "moc_PetIDCardItem.cpp"
