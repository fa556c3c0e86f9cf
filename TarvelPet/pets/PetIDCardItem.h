#pragma once

// A pet's identity card on a page (the pet home, the arrival screen): the card of the installed
// pet `petId`, drawn by CardPainter at width / 428 (the card keeps its own 428 × 270 geometry and
// is scaled from its top-left corner; give the item a height of width × 270 / 428). The card's
// texts are worked out again whenever the pet's package changes in the world store or the page
// calls refresh(); a pet that is not installed shows nothing.
//
// For the page's accessibility: the card is one element, Accessible.role Graphic, name
// `accessibleName` ("Pet ID Card, Miso") and description `accessibleValue` (its facts). The page's
// "Save Image" and "Share" call saveImage() and shareImage(). Main thread.

#include "pets/CardLayout.h"
#include "pets/PetIDCard.h"

#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>
#include <optional>

class PetIDCardItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    // The installed pet's id ("author/name").
    Q_PROPERTY(QString petId READ petId WRITE setPetId NOTIFY petIdChanged)
    // A name printed instead of the manifest name; empty: none.
    Q_PROPERTY(QString nameOverride READ nameOverride WRITE setNameOverride NOTIFY nameOverrideChanged)
    Q_PROPERTY(bool hasCard READ hasCard NOTIFY cardChanged)
    Q_PROPERTY(QString accessibleName READ accessibleName NOTIFY cardChanged)
    Q_PROPERTY(QString accessibleValue READ accessibleValue NOTIFY cardChanged)

public:
    explicit PetIDCardItem(QQuickItem* parent = nullptr);

    QString petId() const { return m_petId; }
    void setPetId(const QString& id);
    QString nameOverride() const { return m_nameOverride; }
    void setNameOverride(const QString& name);

    // Called by C++: a card the caller made itself (another card, joined date or theme than the
    // pet's own); none goes back to the pet of `petId`.
    void setCard(std::optional<PetIDCard> card);
    const std::optional<PetIDCard>& card() const { return m_card; }

    bool hasCard() const { return m_card.has_value(); }
    QString accessibleName() const { return m_model ? m_model->accessibleName() : QString(); }
    QString accessibleValue() const { return m_model ? m_model->accessibleValue() : QString(); }

    // Called by QML: works the card out again from the pet's files.
    Q_INVOKABLE void refresh();
    // Called by QML: saves the card's picture; the sentence for the page's problem alert, or an
    // empty text (saved, cancelled).
    Q_INVOKABLE QString saveImage();
    // Called by QML: opens the share menu for the card's picture.
    Q_INVOKABLE void shareImage();

    void paint(QPainter* painter) override;

signals:
    void petIdChanged();
    void nameOverrideChanged();
    void cardChanged();

private:
    void rebuild();

    QString m_petId;
    QString m_nameOverride;
    bool m_ownCard = false; // the card came through setCard
    bool m_watching = false; // following the world store's templates
    std::optional<PetIDCard> m_card;
    std::optional<CardModel> m_model;
    std::optional<CardLayout> m_layout;
    QImage m_layer; // the card painted at m_layerScale
    double m_layerScale = 0;
};
