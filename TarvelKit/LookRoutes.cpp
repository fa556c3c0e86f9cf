/*
 * Answers questions about a look's poses by scanning its clips, which are held in name order, so
 * the first match is also the first by name. RestLoops gathers the rest loops into a table, and
 * restPose weighs that table against the sleep clip. route searches the transitions breadth first.
 */
#include "LookRoutes.h"

#include <QHash>
#include <QSet>
#include <vector>

namespace TarvelKit {

bool isRestLoop(const Clip& clip, const QString& pose)
{
    return clip.span.isLoop() && clip.span.pose() == pose && !clip.moves();
}

std::optional<QString> restLoop(const Look& look, const QString& pose)
{
    // `clips` is ordered by name.
    for (const auto& [name, c] : look.clips)
        if (isRestLoop(c, pose))
            return name;
    return std::nullopt;
}

// The condition has to match isRestLoop, with the clip's own pose as the pose asked for; otherwise
// on() and restLoop() would give different answers.
RestLoops::RestLoops(const Look& look)
{
    // `clips` is ordered by name: the first rest loop of a pose is the one kept.
    for (const auto& [name, c] : look.clips)
        if (c.span.isLoop() && !c.moves() && !m_loops.contains(c.span.pose()))
            m_loops.insert(c.span.pose(), name);
}

std::optional<QString> RestLoops::on(const QString& pose) const
{
    const auto it = m_loops.constFind(pose);
    if (it == m_loops.constEnd())
        return std::nullopt;
    return *it;
}

std::optional<QString> clip(const Look& look, const Term& meaning)
{
    for (const auto& [name, c] : look.clips)
        if (c.meaning && *c.meaning == meaning)
            return name;
    return std::nullopt;
}

bool isPassing(const QString& pose)
{
    return pose.startsWith(QStringLiteral("moving:"));
}

std::optional<QStringList> route(const Look& look, const QString& from, const QString& to)
{
    if (from == to)
        return QStringList();

    // `name` points at a key inside look.clips, so the map must stay unchanged while the search
    // runs.
    struct Edge {
        const QString* name;
        QString to;
    };
    // Transitions leaving each pose, in name order.
    QHash<QString, std::vector<Edge>> leaving;
    for (const auto& [name, c] : look.clips)
        if (c.span.kind() == Clip::Span::Kind::transition)
            leaving[c.span.from()].push_back(Edge{&name, c.span.to()});

    struct Arrival {
        const QString* edge;
        QString fromPose;
    };
    QHash<QString, Arrival> cameBy; // how each reached pose was first reached
    // The start counts as reached and so never gets an arrival, which lets the walk back end
    // there.
    QSet<QString> reached{from};
    std::vector<QString> level{from};
    // Each round adds one transition. With clips a: sit to stand and b: stand to walk, the first
    // round reaches stand, the second reaches walk, and the route is [a, b].
    while (!level.empty()) {
        std::vector<QString> next;
        for (const QString& pose : level) {
            const auto edges = leaving.constFind(pose);
            if (edges == leaving.constEnd())
                continue;
            for (const Edge& edge : *edges) {
                // Keeping the first arrival settles ties, and it ends the search on circular
                // transitions, since a pose enters a level at most once.
                if (reached.contains(edge.to))
                    continue;
                reached.insert(edge.to);
                cameBy.insert(edge.to, Arrival{edge.name, pose});
                if (edge.to == to) {
                    QStringList path;
                    // Follows the arrivals from the goal back to the start, so each clip goes in
                    // front of those already found.
                    for (QString at = to; at != from;) {
                        const Arrival& arrival = cameBy[at];
                        path.prepend(*arrival.edge);
                        at = arrival.fromPose;
                    }
                    return path;
                }
                next.push_back(edge.to);
            }
        }
        level = std::move(next);
    }
    return std::nullopt;
}

std::optional<QString> restPose(const Look& look) { return restPose(look, RestLoops(look)); }

std::optional<QString> restPose(const Look& look, const RestLoops& loops)
{
    // `poses` is ordered by name.
    std::optional<QString> firstWithRestLoop;
    for (const auto& [pose, picture] : look.poses) {
        if (loops.on(pose)) {
            firstWithRestLoop = pose;
            break;
        }
    }
    if (const auto sleep = clip(look, Term::sleep)) {
        const QString sleepPose = look.clips.at(*sleep).poses().constLast();
        // If "sit" has a rest loop and the sleep clip ends in "lie" without one, "sit" wins. If no
        // pose listed in `poses` has a rest loop, "lie" is taken, even when `poses` does not list
        // it.
        if (!firstWithRestLoop || loops.on(sleepPose))
            return sleepPose;
    }
    if (firstWithRestLoop)
        return firstWithRestLoop;
    if (!look.poses.empty())
        return look.poses.begin()->first;
    return std::nullopt;
}

} // namespace TarvelKit
