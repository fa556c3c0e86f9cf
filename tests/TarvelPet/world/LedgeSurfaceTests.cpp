/*
 * Checks how a ledge panel is drawn, from two sides. The stops of the end fade and the lighting
 * values are worked out by LedgeSurface from a geometry and a material and compared as plain
 * numbers. Then whole panels are painted into an image and single pixels are sampled. The painting
 * tests share one small panel with a rectangular face, so that a sampled row is known to lie
 * inside or outside the face.
 */
#include "world/LedgeSurface.h"

#include <QPainter>
#include <gtest/gtest.h>

TEST(LedgeSurface, EndFadeSpansTheDockAndFadesAtBothEnds)
{
    LedgeGeometry geometry;
    geometry.dock = QSizeF(800, 84);
    QGradientStops stops = LedgeSurface::endFadeStops(geometry);
    ASSERT_EQ(stops.size(), 4);
    // The dock's corner radius is 0.2 of its height: the fade takes 84 × 0.2 × 1.25 ÷ 800 = 2.625 % of
    // the width at each end.
    EXPECT_DOUBLE_EQ(stops[0].first, 0);
    EXPECT_NEAR(stops[1].first, 0.02625, 1e-12);
    EXPECT_NEAR(stops[2].first, 0.97375, 1e-12);
    EXPECT_DOUBLE_EQ(stops[3].first, 1);
    EXPECT_EQ(stops[0].second.alpha(), 0);
    EXPECT_EQ(stops[1].second.alpha(), 255);

    // The panel is now 800 + 2 × 100 = 1000 wide, so the Dock's span runs from 100 ÷ 1000 = 0.1 to
    // 0.9.
    geometry.margin = 100;  // invisible outside the Dock's span
    stops = LedgeSurface::endFadeStops(geometry);
    EXPECT_DOUBLE_EQ(stops[0].first, 0.1);
    EXPECT_DOUBLE_EQ(stops[3].first, 0.9);

    // A tiny panel: total counts as 1, f is capped at 0.45, and the middle stops cross.
    geometry.dock = QSizeF(0.2, 84);
    geometry.margin = 0.1;
    stops = LedgeSurface::endFadeStops(geometry);
    EXPECT_DOUBLE_EQ(stops[0].first, 0.1);
    // The inner stops would be 0.1 + 0.45 = 0.55 and 0.9 - 0.45 = 0.45. A gradient needs its stops
    // in ascending order, so the smaller one is expected first.
    EXPECT_DOUBLE_EQ(stops[1].first, 1 - 0.1 - 0.45);
    EXPECT_DOUBLE_EQ(stops[2].first, 0.1 + 0.45);
    EXPECT_DOUBLE_EQ(stops[3].first, 0.9);
}

TEST(LedgeSurface, LightingThresholdsAndFlatStageWidths)
{
    LedgeGeometry flat;
    flat.dock = QSizeF(800, 84);
    flat.flat = true;
    LedgeMaterial material = LedgeMaterial::glass();
    // 0.01 is still too little for a sheen or a contact shadow, and 0.011 below is enough for the
    // sheen: the threshold itself does not count.
    material.fresnel = 0.01;
    material.occlusion = 0.01;
    material.roughness = 0;
    auto light = LedgeSurface::lighting(material, flat);
    EXPECT_FALSE(light.sheenOpacity);
    EXPECT_FALSE(light.shadowOpacity);
    EXPECT_DOUBLE_EQ(light.rimGlowWidth, 0.3);
    EXPECT_DOUBLE_EQ(light.shadowWidth, 0.5);
    material.roughness = 1;
    material.fresnel = 0.011;
    material.occlusion = 0.5;
    light = LedgeSurface::lighting(material, flat);
    EXPECT_DOUBLE_EQ(light.rimGlowWidth, 0.85);
    ASSERT_TRUE(light.sheenOpacity);
    ASSERT_TRUE(light.shadowOpacity);
    EXPECT_DOUBLE_EQ(*light.shadowOpacity, 0.35);

    // The glass material: sheen, no contact shadow.
    light = LedgeSurface::lighting(LedgeMaterial::glass(), flat);
    EXPECT_TRUE(light.sheenOpacity);
    EXPECT_FALSE(light.shadowOpacity);
}

namespace {

// A rectangular face over the whole Dock width, in a panel of 200 × 140 points.
struct Panel {
    LedgeGeometry geometry;
    LedgeSurface::Paths paths;
    Panel()
    {
        geometry.dock = QSizeF(200, 40);
        const double top = geometry.lip() + geometry.headroom();  // Dock's top edge
        paths.face.addRect(QRectF(0, top - geometry.lip(), 200, geometry.lip()));
        paths.rim.moveTo(0, top - geometry.lip());
        paths.rim.lineTo(200, top - geometry.lip());
        paths.seam.moveTo(0, top);
        paths.seam.lineTo(200, top);
    }
    QImage paint(const LedgeMaterial& material) const
    {
        QImage image(geometry.panelSize().toSize(), QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, and the alpha checks need a clear background.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        LedgeSurface::paint(painter, material, paths, geometry, {});
        return image;
    }
    // The face reaches from the Dock's top edge up by one lip, so half a lip above that edge is
    // its middle row.
    int faceRow() const { return int(geometry.lip() + geometry.headroom() - geometry.lip() / 2); }
};

} // namespace

TEST(LedgeSurface, GlassIsTranslucentAndFadesOutAtTheEnds)
{
    const Panel panel;
    const QImage image = panel.paint(LedgeMaterial::glass());
    const QColor middle = image.pixelColor(100, panel.faceRow());
    EXPECT_GT(middle.alpha(), 0);
    EXPECT_LT(middle.alpha(), 255);
    EXPECT_LT(image.pixelColor(0, panel.faceRow()).alpha(), middle.alpha() / 4);  // fading out
    EXPECT_EQ(image.pixelColor(100, 5).alpha(), 0);  // nothing outside the face
}

TEST(LedgeSurface, PhotoMaterialWithoutAReadablePhotoShowsItsGradientUnfaded)
{
    const Panel panel;
    LedgeMaterial material;
    material.id = "broken";
    material.photo = "/nonexistent/color.jpg";
    // With the same colour at the front and the back the gradient is even, and one red value holds
    // for every column.
    material.front = QColor(200, 0, 0);
    material.back = QColor(200, 0, 0);
    material.specularTint = Qt::white;
    const QImage image = panel.paint(material);
    // Columns 1 and 198 lie where glass would fade: 40 × 0.2 × 1.25 ÷ 200 = 5 %, or 10 pixels at
    // each end.
    for (int x : {1, 100, 198}) {
        const QColor pixel = image.pixelColor(x, panel.faceRow());
        EXPECT_EQ(pixel.alpha(), 255) << x;
        EXPECT_NEAR(pixel.red(), 200, 2) << x;
        EXPECT_EQ(pixel.green(), 0) << x;
    }
}
