#pragma once

// Everything a pet made from photos can be taught: the poses it can be drawn in (one of them the base
// pose its look starts with), the moves it can learn and the clips each move puts into its look, the
// packs of moves a user picks and teaches together, bundles of packs, the prompt texts poses and
// moves are drawn from, and how many generation steps may run at once.
//
// The application ships one profile as data and decodes it once. Decoding checks only the JSON
// shape: names that point nowhere stay in the profile and `planProblems` lists them. The prompt
// texts other than `background` are not part of the JSON; `read` loads them from a prompt folder.
//
// Look-ups compare texts exactly and return the first match in profile order.

#include "LocalizedText.h"
#include "Look.h"
#include "Term.h"

#include <QStringList>
#include <map>
#include <optional>
#include <vector>

namespace TarvelKit {

struct TARVELKIT_EXPORT GenerationProfile {
    // The shared prompt texts. Only `background` travels in the JSON ({"background": ...}).
    struct TARVELKIT_EXPORT Prompts {
        QString look;             // template of the base pose's prompt; "{pose}" is the pose's own text
        QString pose;             // template of every other pose's prompt
        QString motionStyle;      // first paragraph of every move prompt
        QString motionQuality;    // third paragraph of every move prompt
        QString motionFrame;      // last paragraph, for a move that is not a block move
        QString motionFrameBlock; // last paragraph, for a block move
        QString background;       // replaces "{bg}" in move prompts

        bool operator==(const Prompts&) const = default;

        static Prompts decode(const JSONDecoder& d);
        JSONValue encode() const;
    };

    // A pose a pet can be drawn in. JSON: {"id", "title"?}; `prompt` comes from the prompt folder.
    struct TARVELKIT_EXPORT PoseSpec {
        QString id; // the key of the pose in a look's `poses`
        std::optional<LocalizedText> title;
        QString prompt;

        PoseSpec() = default;
        PoseSpec(QString id, std::optional<LocalizedText> title, QString prompt)
            : id(std::move(id)), title(std::move(title)), prompt(std::move(prompt))
        {
        }

        bool operator==(const PoseSpec&) const = default;

        static PoseSpec decode(const JSONDecoder& d);
        JSONValue encode() const;
    };

    // The prompt texts of one move by kind of animal; the key "any" serves every species.
    struct TARVELKIT_EXPORT Species {
        std::map<QString, QString> values;

        Species() = default;
        explicit Species(std::map<QString, QString> values) : values(std::move(values)) {}

        // The text for `species`, else the text for "any", else none.
        std::optional<QString> text(const QString& species) const;

        bool operator==(const Species&) const = default;
    };

    // A move a pet can learn.
    struct TARVELKIT_EXPORT MoveSpec {
        enum class Kind {
            transition, // from pose `from` to pose `to`
            loop,       // repeats while resting in `pose`
            once,       // plays one time from `pose`, ending in `pose`
            gait        // a way of walking that starts and stops in `pose`
        };

        // The two poses a move starts and ends in.
        struct Ends {
            QString start;
            QString end;
            bool operator==(const Ends&) const = default;
        };

        // One clip a move puts into a look: its name in the look's `clips`, its span, its meaning.
        struct ClipEntry {
            QString name;
            Clip::Span span;
            std::optional<Term> meaning;
            bool operator==(const ClipEntry&) const = default;
        };

        QString name; // also the name of the main clip
        std::optional<LocalizedText> title;
        Kind kind = Kind::loop;
        std::optional<QString> pose;
        std::optional<QString> from;
        std::optional<QString> to;
        std::optional<Term> meaning; // JSON key "as"
        qint64 seconds = 0;
        double fps = 24;
        bool endFrame = false;  // the move has a fixed end frame
        bool mirrorEnd = false; // the pet faces the other way at the end (once moves only)
        std::optional<double> travel;
        bool block = false; // uses the block variant of the frame prompt
        Species prompt;     // not part of the JSON

        MoveSpec() = default;
        // Without `endFrame`, every kind but a loop has a fixed end frame.
        MoveSpec(QString name, std::optional<LocalizedText> title, Kind kind, std::optional<QString> pose,
                 std::optional<QString> from, std::optional<QString> to, std::optional<Term> meaning,
                 qint64 seconds, double fps, std::optional<bool> endFrame, bool mirrorEnd,
                 std::optional<double> travel, bool block, Species prompt);

        // The end frame a move has when none is given.
        static bool defaultEndFrame(Kind kind) { return kind != Kind::loop; }

        // A transition's `from` and `to`; the `pose` twice for the other kinds; none when missing.
        std::optional<Ends> ends() const;
        // "moving:" followed by the name: the passing pose of a gait.
        QString movingPose() const;
        // The clips the move installs, in order; none when its poses are missing. A gait named N on
        // pose P gives "N-start" (P to moving:N), "N" (loop on moving:N, with the meaning) and
        // "N-stop" (moving:N to P).
        std::vector<ClipEntry> clips() const;

        // "transition", "loop", "once", "gait"; an exact, case-sensitive match or none.
        static QString kindText(Kind kind);
        static std::optional<Kind> kindFromText(const QString& text);

        bool operator==(const MoveSpec&) const = default;

        static MoveSpec decode(const JSONDecoder& d);
        JSONValue encode() const;
    };

    // Moves chosen and taught together.
    struct TARVELKIT_EXPORT PackSpec {
        enum class Tier { essential, daily, lively, tricks };

        QString id;
        LocalizedText title;
        std::optional<LocalizedText> detail;
        QString symbol;              // a symbol name, passed through unchanged
        std::vector<QString> moves;  // names of moves of the profile
        std::optional<Tier> tier;

        PackSpec() = default;
        PackSpec(QString id, LocalizedText title, std::optional<LocalizedText> detail, QString symbol,
                 std::vector<QString> moves, std::optional<Tier> tier)
            : id(std::move(id)), title(std::move(title)), detail(std::move(detail)), symbol(std::move(symbol)),
              moves(std::move(moves)), tier(tier)
        {
        }

        // The tier the pack is shown under: `tier`, or daily without one.
        Tier shelf() const { return tier.value_or(Tier::daily); }

        // essential, daily, lively, tricks.
        static const std::vector<Tier>& allTiers();
        // "essential", "daily", "lively", "tricks"; an exact, case-sensitive match or none.
        static QString tierText(Tier tier);
        static std::optional<Tier> tierFromText(const QString& text);

        bool operator==(const PackSpec&) const = default;

        static PackSpec decode(const JSONDecoder& d);
        JSONValue encode() const;
    };

    // Packs offered together.
    struct TARVELKIT_EXPORT BundleSpec {
        QString id;
        LocalizedText title;
        std::optional<LocalizedText> detail;
        std::vector<QString> packs; // ids of packs of the profile

        bool operator==(const BundleSpec&) const = default;

        static BundleSpec decode(const JSONDecoder& d);
        JSONValue encode() const;
    };

    Prompts prompts;
    PoseSpec basePose;                            // the pose a look is first drawn in
    std::vector<PoseSpec> poses;                  // the further poses
    std::vector<MoveSpec> moves;
    std::vector<PackSpec> packs;
    std::optional<std::vector<BundleSpec>> bundles;
    std::optional<qint64> concurrency;            // generation steps at once; the app uses 6 without

    // ---- look-ups ----

    std::optional<MoveSpec> move(const QString& named) const;
    // `basePose` when its id matches, else the first of `poses`.
    std::optional<PoseSpec> pose(const QString& id) const;
    std::optional<PackSpec> pack(const QString& id) const;
    // None when the profile has no bundles.
    std::optional<BundleSpec> bundle(const QString& id) const;

    // ---- prompts ----

    // Loads the prompt texts from a prompt folder: "shared.md", "poses.md" and the species files of
    // "moves" (strict UTF-8). Returns the sections that found no place, sorted:
    // "shared.md: <name>", "poses.md: <name>", "moves/<species>.md: <name>". Throws FileError when a
    // file cannot be read or is not UTF-8, or "moves" cannot be listed; what was loaded before the
    // failing file stays loaded.
    QStringList read(const QString& promptFolder);
    // The complete prompt of a pose, or none when no pose has that id.
    std::optional<QString> posePrompt(const QString& id) const;
    // The complete prompt of a move for a species, or none when the move has no text for it nor
    // for "any". The shared texts come from this profile.
    std::optional<QString> motionPrompt(const MoveSpec& move, const QString& species) const;

    // ---- checks and choices ----

    // The faults that make the profile unusable for planning; empty for a sound profile.
    QStringList planProblems() const;
    // Poses and moves without prompt texts, then every text of `planProblems`.
    QStringList problems() const;
    // The picked pack ids as choices: "bundle:<id>" for every bundle the picked and learned packs
    // complete (largest first) and that places a picked pack, then the remaining picked packs in
    // profile order.
    QStringList choices(const QStringList& picked, const QStringList& learned) const;
    // The pack ids of one choice: a bundle's packs, or the choice itself.
    QStringList expand(const QString& choice) const;

    bool operator==(const GenerationProfile&) const = default;

    static GenerationProfile decode(const JSONDecoder& d);
    JSONValue encode() const;
};

} // namespace TarvelKit
