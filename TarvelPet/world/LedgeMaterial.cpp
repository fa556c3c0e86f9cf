#include "world/LedgeMaterial.h"

const LedgeMaterial& LedgeMaterial::glass()
{
    static const LedgeMaterial material = [] {
        LedgeMaterial glass;
        glass.id = QStringLiteral("glass");
        glass.names = {{QStringLiteral("en"), QStringLiteral("Liquid Glass")},
                       {QStringLiteral("zh"), QStringLiteral("液态玻璃")}};
        glass.section = QStringLiteral("glass");
        glass.tile = 3.0;
        glass.front = QColor(0, 0, 0, 0);
        glass.back = QColor(0, 0, 0, 0);
        glass.roughness = 0.05;
        glass.specular = 0.55;
        glass.specularTint = QColor(255, 255, 255);
        glass.fresnel = 0.6;
        glass.occlusion = 0;
        glass.isGlass = true;
        return glass;
    }();
    return material;
}
