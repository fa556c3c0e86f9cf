/*
 * Fills a MenuLook with the design system's measures once, when the style is built, and hands it
 * to RoundedMenuStyle.
 */
#include "ui/DSMenuStyle.h"

#include "ui/DS.h"

namespace {

MenuLook designSystemLook()
{
    // Only the first layer of the medium shadow is used, for its blur, its offset and both theme
    // strengths.
    const ds::ShadowLayer& shadow = ds::shadow::md[0];
    return MenuLook{.panelRadius = ds::radius::md,
                    .rowRadius = ds::radius::sm,
                    .rowMargin = int(ds::space::xs),
                    .hairline = ds::size::hairline,
                    .shadowBlur = shadow.radius,
                    .shadowDown = shadow.y,
                    .shadowLightAlpha = shadow.lightAlpha,
                    .shadowDarkAlpha = shadow.darkAlpha,
                    .font = ds::makeFont(ds::font::body)};
}

} // namespace

DSMenuStyle::DSMenuStyle(bool compositing) : RoundedMenuStyle(compositing, designSystemLook()) {}

#include "moc_DSMenuStyle.cpp"
