/*
 * Measures props and paws from packages and their silhouettes. `ledgeThings` walks the shelf and
 * turns frames into fractions of the ledge's run, with `use` deciding what a piece offers;
 * `clipReach` compares a clip's frames with its first pose; `petPropsFirst` splits by the same
 * `use`. Apart from the cache in `clipReach` nothing is kept, so a caller asks again for current
 * places. A reach may be missing at first and turn up in a later call, once the clip's sheet has
 * arrived.
 */
#include "stage/PetProps.h"

#include "life/Lives.h"
#include "life/ObjectArt.h"
#include "world/Shelf.h"

#include <QHash>
#include <algorithm>

using TarvelKit::Choreographer;
using TarvelKit::Instance;
using TarvelKit::ObjectPackage;
using TarvelKit::Placement;

namespace PetProps {

namespace {

} // namespace

std::optional<QString> use(const ObjectPackage& package)
{
    if (!package.manifest.hasTag(QStringLiteral("pet-prop")))
        return std::nullopt;
    for (const QString& tag : package.manifest.tags)
        if (tag.startsWith(QStringLiteral("use-")))
            return tag.mid(4);
    return std::nullopt;
}

std::vector<Life::Thing> ledgeThings(const Shelf& shelf, const StageGeometry& geometry, const Lives* lives)
{
    std::vector<Life::Thing> things;
    const auto [start, end] = geometry.run();
    const double length = std::max(end - start, 1.0);
    for (const Instance& instance : shelf.instances()) {
        if (instance.placement.layer == Placement::Layer::sky)
            continue;
        const auto package = shelf.templateFor(instance.templateID);
        if (!package)
            continue;
        std::optional<double> x;
        if (lives)
            if (Life* life = lives->life(instance.id()))
                x = life->currentMoment().x;
        const QRectF frame = geometry.pieceFrame(instance, *package, ObjectArt::aspectRatio(*package), x, 0.5);
        // On a run from 100 to 900 a frame centred at 300 gives 0.25. Being 80 wide, it gives a
        // half width of 0.05, and a silhouette filling 0.6 of the picture's width narrows that to
        // 0.03.
        const double centre = (frame.center().x() - start) / length;
        double half = frame.width() * 0.5 / length;
        if (const auto s = ObjectArt::silhouette(*package, std::nullopt))
            if (const auto bounds = s->bounds(); bounds && !bounds->isEmpty())
                half *= bounds->width();
        const auto word = use(*package);
        if (word)
            things.push_back({*word, centre, half, std::nullopt});
        const auto& m = package->manifest;
        const bool alive = m.hasTag(QStringLiteral("pet")) || m.hasTag(QStringLiteral("visitor")) ||
                           isLocalTool(m) || m.hasTag(QStringLiteral("avatar"));
        const bool bedOrToy = word && (*word == u"sleep" || *word == u"play");
        // The height is the package's own, before the placement's scale. Beds and toys stay out,
        // so a pet isn't offered a push for them; a small "eat" prop can yield both things.
        if (!alive && package->manifest.size.height <= 0.8 && !bedOrToy)
            things.push_back({QStringLiteral("push"), centre, half, instance.id()});
    }
    return things;
}

std::optional<Life::Paw> clipReach(const ObjectPackage& package, const QString& clip)
{
    static QHash<QString, Life::Paw> cache;
    const QString key = package.manifest.id.rawValue + u'#' + clip + u'#' + package.manifest.version;
    if (const auto it = cache.constFind(key); it != cache.constEnd())
        return *it;
    const auto found = package.manifest.look.clips.find(clip);
    // At least two frames are needed, as the position below divides by frames - 1.
    if (found == package.manifest.look.clips.end() || found->second.frames.size() < 2)
        return std::nullopt;
    const TarvelKit::Clip& c = found->second;
    const QStringList poses = c.poses();
    if (poses.isEmpty())
        return std::nullopt;
    const auto pose = ObjectArt::silhouette(package, Choreographer::Frame::pose(poses.first()));
    const auto P = pose ? pose->bounds() : std::nullopt;
    if (!P)
        return std::nullopt;
    // The frames are measured once their sheet has come from its worker; until then nothing is kept.
    if (const auto sheet = ObjectArt::fileURL(package, c.sheet);
        sheet && ObjectArt::cachedSheet(*sheet).isNull() && !ObjectArt::isUnusableSheet(*sheet)) {
        ObjectArt::prepareSheets(package, {clip}, {});
        return std::nullopt;
    }
    const qint64 frames = qint64(c.frames.size());
    std::vector<double> m(size_t(frames), 0.0);
    for (qint64 i = 0; i < frames; ++i)
        if (const auto s = ObjectArt::silhouette(package, Choreographer::Frame::clip(clip, i)))
            if (const auto b = s->bounds())
                m[size_t(i)] = b->right();
    qint64 k = 0;
    // A push frame given by the clip wins over the measured one and is held inside the clip;
    // otherwise the furthest right edge counts, the earliest on a tie.
    if (c.push) {
        k = std::clamp<qint64>(c.push->at, 0, frames - 1);
    } else {
        for (qint64 i = 1; i < frames; ++i)
            if (m[size_t(i)] > m[size_t(k)])
                k = i;
    }
    Life::Paw paw;
    // With the pose's right edge at 0.8 and the chosen frame's at 0.95, front is 0.3 from the
    // picture's centre and reach 0.15; frame 3 of 5, counted from 0, sits at 0.75. A paw that
    // stays behind the pose's edge reaches 0.
    paw.front = P->right() - 0.5;
    paw.reach = std::max(m[size_t(k)] - P->right(), 0.0);
    paw.at = double(k) / double(frames - 1);
    // The distance is counted in box heights: 0.5 in a box 200 high and 100 wide is 1.0 widths.
    if (c.push && c.box)
        paw.slide = c.push->distance * double(c.box->height) / std::max(double(c.box->width), 1.0);
    cache.insert(key, paw);
    return paw;
}

// An instance whose package isn't found counts among the others.
std::vector<Instance> petPropsFirst(const std::vector<Instance>& instances,
                                    const std::function<std::optional<ObjectPackage>(const Instance&)>& packageOf)
{
    std::vector<Instance> props, rest;
    for (const Instance& i : instances) {
        const auto p = packageOf(i);
        (p && use(*p) ? props : rest).push_back(i);
    }
    props.insert(props.end(), rest.begin(), rest.end());
    return props;
}

} // namespace PetProps
