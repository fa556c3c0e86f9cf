#pragma once

// One placed local tool on the ledge: its desktop view (ToolDesktopView) filling the piece's
// whole picture frame, mirrored about its centre when the piece is flipped. The stage view puts
// it in the board's tool island layer, above the ledge and below the figures. Only the tool's own
// view takes the pointer, and only where its page takes it.

#include "ObjectPackage.h"

#include <QQuickItem>
#include <QUuid>

class ToolDesktopView;

class ToolIsland : public QQuickItem {
    Q_OBJECT
public:
    ToolIsland(const TarvelKit::ObjectPackage& package, const QUuid& instance, bool mirrored,
               QQuickItem* parent = nullptr);

    const QUuid& instance() const { return m_instance; }
    bool mirrored() const { return m_mirrored; }
    // Mirrors the view about its centre; the page is not made again.
    void setMirrored(bool mirrored);
    // The package changed without a new version (a live package of the same tool).
    void setPackage(const TarvelKit::ObjectPackage& package);

    ToolDesktopView* desktopView() const { return m_view; }

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    QUuid m_instance;
    bool m_mirrored = false;
    ToolDesktopView* m_view = nullptr;
};
