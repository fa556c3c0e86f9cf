#include "TrainingPlan.h"

#include <QSet>
#include <algorithm>
#include <map>

namespace TarvelKit {

namespace {

const QString bundlePrefix = QStringLiteral("bundle:");
const QString movePrefix = QStringLiteral("move:");

// A transition of the profile, as an edge between poses.
struct Edge {
    QString move;
    QString from;
    QString to;
};

// A move is missing when it puts clips into a look and the look lacks at least one of them.
bool isMissing(const GenerationProfile::MoveSpec& move, const Look& look)
{
    const auto clips = move.clips();
    return std::any_of(clips.begin(), clips.end(), [&](const auto& clip) { return !look.clips.contains(clip.name); });
}

// The fewest transitions from `a` to `b`, breadth first; among routes of one length the first found
// (earlier frontier poses, then earlier transitions of the profile). Empty when a equals b or b
// cannot be reached.
std::vector<const Edge*> route(const std::vector<Edge>& edges, const QString& a, const QString& b)
{
    if (a == b)
        return {};
    QSet<QString> reached{a};
    std::map<QString, const Edge*> cameBy;
    std::vector<QString> frontier{a};
    while (!frontier.empty()) {
        std::vector<QString> next;
        for (const QString& pose : frontier) {
            for (const Edge& edge : edges) {
                if (edge.from != pose || reached.contains(edge.to))
                    continue;
                reached.insert(edge.to);
                cameBy[edge.to] = &edge;
                if (edge.to == b) {
                    std::vector<const Edge*> path;
                    for (QString at = b;;) {
                        auto it = cameBy.find(at);
                        if (it == cameBy.end())
                            break;
                        path.push_back(it->second);
                        at = it->second->from;
                    }
                    std::reverse(path.begin(), path.end());
                    return path;
                }
                next.push_back(edge.to);
            }
        }
        frontier = std::move(next);
    }
    return {};
}

bool holds(const std::vector<QString>& list, const QString& name)
{
    return std::find(list.begin(), list.end(), name) != list.end();
}

} // namespace

TrainingPlan TrainingPlan::make(const QStringList& choices, const GenerationProfile& profile, const Look& look)
{
    // 1. Bundles stand for their packs (once: what they hold is not expanded again).
    QStringList expanded;
    for (const QString& id : choices) {
        if (id.startsWith(bundlePrefix)) {
            if (const auto bundle = profile.bundle(id.mid(bundlePrefix.size())))
                for (const QString& pack : bundle->packs)
                    expanded.append(pack);
        } else {
            expanded.append(id);
        }
    }

    // 2. The wanted move names.
    QSet<QString> wanted;
    for (const QString& id : std::as_const(expanded)) {
        if (id.startsWith(movePrefix)) {
            const QString name = id.mid(movePrefix.size());
            if (profile.move(name))
                wanted.insert(name);
        } else if (const auto pack = profile.pack(id)) {
            for (const QString& name : pack->moves)
                wanted.insert(name);
        }
    }

    // 3. The transitions that can carry a pet between poses.
    std::vector<Edge> edges;
    for (const auto& m : profile.moves)
        if (m.kind == GenerationProfile::MoveSpec::Kind::transition && m.from && m.to)
            edges.push_back({m.name, *m.from, *m.to});

    // 4. Walk the wanted moves in profile order.
    const QString& base = profile.basePose.id;
    TrainingPlan plan;
    auto addPose = [&](const QString& pose) {
        if (pose != base && !look.poses.contains(pose) && !holds(plan.poses, pose))
            plan.poses.push_back(pose);
    };
    for (const auto& m : profile.moves) {
        if (!wanted.contains(m.name))
            continue;
        const auto ends = m.ends();
        if (!ends)
            continue;
        const std::set<QString> endPoses{ends->start, ends->end}; // ascending text order
        for (const QString& pose : endPoses) {
            if (pose == base)
                continue;
            auto trip = route(edges, base, pose);
            const auto back = route(edges, pose, base);
            trip.insert(trip.end(), back.begin(), back.end());
            for (const Edge* edge : trip) {
                addPose(edge->from);
                addPose(edge->to);
                const auto transition = profile.move(edge->move);
                if (transition && !holds(plan.moves, transition->name) && isMissing(*transition, look))
                    plan.moves.push_back(transition->name);
            }
            addPose(pose);
        }
        if (!holds(plan.moves, m.name) && isMissing(m, look))
            plan.moves.push_back(m.name);
    }
    return plan;
}

std::set<QString> TrainingPlan::needs(const QString& moveName, const GenerationProfile& profile)
{
    const auto move = profile.move(moveName);
    if (!move)
        return {};
    const auto ends = move->ends();
    if (!ends)
        return {};
    std::set<QString> poses{ends->start, ends->end};
    poses.erase(profile.basePose.id);
    return poses;
}

QStringList TrainingPlan::learned(const GenerationProfile& profile, const Look& look)
{
    QStringList known;
    for (const auto& pack : profile.packs) {
        const bool complete = std::all_of(pack.moves.begin(), pack.moves.end(), [&](const QString& name) {
            const auto move = profile.move(name);
            return move && !isMissing(*move, look);
        });
        if (complete)
            known.append(pack.id);
    }
    return known;
}

} // namespace TarvelKit
