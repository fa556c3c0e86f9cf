#pragma once

// Eight figures of one package in a row across a window, each with its life running (breathing,
// swaying, walking), as on a busy ledge: what the figure benches measure, and the load other
// benches measure their work under.

#include "life/Figure.h"
#include "life/Life.h"
#include "platform/AccessibilityDisplay.h"

#include <ObjectPackage.h>

#include <QQuickWindow>
#include <memory>
#include <vector>

struct LivelyFigures {
    std::vector<std::unique_ptr<Life>> lives;
    std::vector<std::unique_ptr<Figure>> figures; // drawing from the lives: gone before them

    LivelyFigures(const TarvelKit::ObjectPackage& package, QQuickWindow& window, AccessibilityDisplay& display)
    {
        for (int i = 0; i < 8; ++i) {
            FigureEnvironment services;
            services.sharedServices = false;
            services.display = &display;
            auto figure = std::make_unique<Figure>(package, true, window.contentItem(), services);
            figure->visibleTest = [&window] { return window.isExposed(); };
            figure->setPosition(QPointF(10 + 115 * i, 20));
            figure->resize({110, 110});
            Life::Setup setup;
            setup.look = package.manifest.look;
            setup.animal = true;
            setup.x = (i + 0.5) / 8;
            auto life = std::make_unique<Life>(setup);
            life->running = true;
            figure->setLife(life.get());
            life->refreshLive();
            lives.push_back(std::move(life));
            figures.push_back(std::move(figure));
        }
    }
};
