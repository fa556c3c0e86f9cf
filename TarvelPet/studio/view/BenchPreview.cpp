/*
 * Shows one package as a figure moved by a life of its own. setFolder() loads the package and
 * show() replaces figure and life together, after drop() has removed the old pair. Entering or
 * leaving a window and changes of visibility go through followScreen(), which starts or stops the
 * life. m_life and m_preview are thus both set or both null between calls, and the code tests them
 * before use.
 */
#include "BenchPreview.h"

#include "stage/EverydayWord.h"
#include "life/GroundedPreview.h"
#include "life/Life.h"
#include "life/LifePreview.h"

using TarvelKit::ObjectPackage;

BenchPreview::BenchPreview(QQuickItem* parent) : QQuickItem(parent) {}

BenchPreview::~BenchPreview()
{
    drop();
}

void BenchPreview::setFolder(const QString& folder)
{
    // The same folder is not read again, even if its content has changed.
    if (folder == m_folder)
        return;
    m_folder = folder;
    std::optional<ObjectPackage> package;
    if (!folder.isEmpty()) {
        try {
            package = ObjectPackage::load(folder);
        } catch (const std::exception&) {
            // Not a readable piece: nothing is shown.
        }
    }
    show(package);
}

void BenchPreview::drop()
{
    // The figures let the life go before the life itself goes.
    delete m_preview;
    m_preview = nullptr;
    // Asked while the life still exists; the signal waits until m_life is null, so a listener that
    // reads running() gets false.
    const bool wasRunning = running();
    delete m_life;
    m_life = nullptr;
    if (wasRunning)
        emit runningChanged();
}

void BenchPreview::show(const std::optional<ObjectPackage>& package, const LifeEnvironment* services)
{
    drop();
    m_package = package;
    if (m_package) {
        m_life = LifePreview::make(*m_package, this, services ? *services : LifePreview::appServices());
        m_preview = new GroundedPreview(*m_package, m_life, this);
        // geometryChange() reports only later changes, so the new figure is given the present size
        // here.
        m_preview->setSize(size());
        // The item may already be on screen when the package arrives, and then no item change
        // would come to start the life.
        followScreen(window() != nullptr);
    }
    // Sent for an empty result too, and when show() is called directly, because the clips list is
    // announced by this signal as well.
    emit folderChanged();
}

void BenchPreview::setSelectedClip(const QString& clip)
{
    if (m_selectedClip == clip)
        return;
    // Only remembered here: appear() reads it the next time the life starts.
    m_selectedClip = clip;
    emit selectedClipChanged();
}

bool BenchPreview::running() const
{
    return m_life && m_life->running;
}

std::vector<BenchPreview::ClipButton> BenchPreview::clipButtons(const TarvelKit::Look& look)
{
    std::vector<ClipButton> buttons;
    // The map is ordered by clip name.
    for (const auto& [name, clip] : look.clips)
        if (clip.meaning)
            buttons.push_back({name, everydayWord(*clip.meaning)});
    return buttons;
}

QVariantList BenchPreview::clipList() const
{
    QVariantList list;
    if (m_package)
        for (const ClipButton& button : clipButtons(m_package->manifest.look))
            list.push_back(QVariantMap{{QStringLiteral("name"), button.name}, {QStringLiteral("title"), button.title}});
    return list;
}

void BenchPreview::play(const QString& clip)
{
    if (m_life)
        m_life->play(clip);
}

void BenchPreview::appear()
{
    // Window and visibility changes can both lead here, so a life already running is left alone
    // and does not jump back to the start of the selected clip.
    if (!m_life || m_life->running)
        return;
    m_life->running = true;
    // Live when a figure is visible and motion is not paused; the hidden time does not count.
    m_life->powerChanged();
    emit runningChanged();
    // The selection outlasts a change of piece, so the new look may not have a clip of that name.
    if (!m_selectedClip.isEmpty() && m_package && m_package->manifest.look.clips.count(m_selectedClip))
        m_life->cut(m_selectedClip);
}

void BenchPreview::disappear()
{
    if (!m_life || !m_life->running)
        return;
    m_life->running = false;
    // A live life is brought to the moment shown and held still.
    m_life->powerChanged();
    emit runningChanged();
}

void BenchPreview::followScreen(bool inWindow)
{
    if (inWindow && isVisible())
        appear();
    else
        disappear();
}

void BenchPreview::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (m_preview)
        m_preview->setSize(newGeometry.size());
}

void BenchPreview::itemChange(ItemChange change, const ItemChangeData& value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange)
        followScreen(value.window != nullptr);
    else if (change == ItemVisibleHasChanged)
        followScreen(window() != nullptr);
}

#include "moc_BenchPreview.cpp"
