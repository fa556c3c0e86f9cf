#include "life/FigureTextures.h"

#include <QHash>
#include <QMutex>
#include <QQuickWindow>

#include <map>

namespace {

QMutex tablesLock;
std::map<QQuickWindow*, std::unique_ptr<FigureTextures>>& tables()
{
    static std::map<QQuickWindow*, std::unique_ptr<FigureTextures>> map;
    return map;
}

} // namespace

FigureTextures* FigureTextures::of(QQuickWindow* window)
{
    if (!window)
        return nullptr;
    QMutexLocker lock(&tablesLock);
    auto& map = tables();
    auto it = map.find(window);
    if (it == map.end()) {
        it = map.emplace(window, std::unique_ptr<FigureTextures>(new FigureTextures(window))).first;
        QObject::connect(window, &QObject::destroyed, [window] {
            QMutexLocker lock(&tablesLock);
            tables().erase(window);
        });
    }
    return it->second.get();
}

std::shared_ptr<QSGTexture> FigureTextures::texture(const QImage& image)
{
    auto& entries = m_textures;
    const qint64 key = image.cacheKey();
    if (auto existing = entries.value(key).lock())
        return existing;
    // Forget entries no node holds any more.
    for (auto it = entries.begin(); it != entries.end();)
        it = it->expired() ? entries.erase(it) : std::next(it);
    std::shared_ptr<QSGTexture> made(m_window->createTextureFromImage(image), [](QSGTexture* t) { delete t; });
    entries.insert(key, made);
    return made;
}

int FigureTextures::live() const
{
    int n = 0;
    for (const auto& w : m_textures)
        n += !w.expired();
    return n;
}
