#pragma once

// Litters on the fake backend, all in memory. Installed on a FakeCloud by the litters store's
// tests and by tarvel-fake-cloud.
//
// Procedures: "my_litters" ({}; the caller's litters, asked by or of the caller, newest first, in
// the shape of tests/TarvelPet/cloud/replies/my_litters.json), "litter_rules" ({} for the general
// rules, or "p_mine" and "p_theirs" for a pair, whose "problem" is what a request for that pair
// would fail with), "litter_request" ("p_mine", "p_theirs"; "pet_not_found" for an unknown friend's
// pet, "same_owner", "different_species", "already_asked" while either pet waits, or a problem set
// with `setProblem`), "litter_decline" ("p_litter"; the friend's answer is "declined", the asker's
// "cancelled"; "litter_closed" once answered) and "kitten_home" ("p_kitten", "p_local_object_id",
// "p_name"; "pet_not_found" for another's kitten; from then on the kitten is shown under that
// name). Functions: "litter/accept" ("litter_id"; only
// the asked friend; the litter is born with `nextSize` kittens, their steps
// "kitten-step-<n>" in the state "submitted", shared out in turn starting with the asker; each new
// step is scripted on the generation backend by `kittenScript` when it is set) and "litter/redraw"
// ("kitten_id"; a failed kitten of the caller gets a new step, "submitted" again).
//
// Kittens are drawn when a test says so (`finishKitten`, `failKitten`), or, with `drawOnStatus`,
// as soon as a "generate/status" request names their step. Main thread only.

#include "FakeCloud.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <deque>
#include <functional>
#include <map>
#include <vector>

class FakeGenerationBackend;

class FakeLitterBackend : public QObject {
    Q_OBJECT
public:
    struct Kitten {
        QString id;
        QString code;
        QString name;
        QString sex;
        QString owner;      // user id
        QString step;
        QString state = QStringLiteral("submitted");
        QString url;        // empty while not drawn
        bool home = false;
        QString localObjectId; // as told by "kitten_home"
        QString homeName;
    };
    struct Litter {
        QString id;
        QString status = QStringLiteral("requested");
        QString asker;      // user id
        QString friendId;   // the asked user's id
        QString mine;       // the asker's pet
        QString theirs;     // the friend's pet
        QString requestedAt;
        QString decidedAt;
        std::vector<Kitten> kittens;
    };

    FakeLitterBackend(FakeCloud& cloud, FakeGenerationBackend* generation = nullptr, QObject* parent = nullptr);

    void install();

    // A pet either side may name: its card as "my_litters" shows it ("id", "name", "species", …).
    void addPet(const QString& owner, const QJsonObject& card);
    // Display names of users ("Somebody" when unknown).
    void setName(const QString& userId, const QString& name) { m_names[userId] = name; }
    // The problem code the pair of pets answers (rules and requests); empty: none.
    void setProblem(const QString& mine, const QString& theirs, const QString& code);

    // The general rules.
    QJsonObject rules{{"odds", QJsonObject{{"1", 20}, {"2", 45}, {"3", 30}, {"4", 5}}},
                      {"min_bond_level", 2},
                      {"max_litters_per_pet", 3},
                      {"cooldown_days", 14}};
    // How many kittens the next accepted litter has.
    int nextSize = 2;
    // The status replies of a new kitten step on the generation backend (when it is given).
    std::function<std::deque<QJsonObject>(const QString& stepId)> kittenScript;
    // Kittens are drawn as soon as their step's status is asked for, with this picture address.
    bool drawOnStatus = false;
    QString drawnURL = QStringLiteral("https://127.0.0.1/results/kitten.png");

    // The litter that asker `asker`'s pet `mine` asked of friend's pet `theirs`, made as a request
    // would make it. Answers its id.
    QString addRequest(const QString& asker, const QString& mine, const QString& friendId, const QString& theirs);
    Litter& litter(const QString& id);
    const std::vector<Litter>& litters() const { return m_litters; }
    void clearLitters() { m_litters.clear(); }
    Kitten& kitten(const QString& id);
    void finishKitten(const QString& id, const QString& url);
    void failKitten(const QString& id);

signals:
    void kittenHome(const QString& kittenId, const QString& localObjectId, const QString& name);

private:
    QJsonObject shown(const Litter& litter, const QString& caller) const;
    QJsonObject card(const QString& petId) const;
    QString ownerOf(const QString& petId) const;
    QString newStep();

    FakeCloud& m_cloud;
    FakeGenerationBackend* m_generation;
    std::vector<Litter> m_litters; // newest first
    std::map<QString, std::pair<QString, QJsonObject>> m_pets; // id -> (owner, card)
    std::map<QString, QString> m_names;
    std::map<std::pair<QString, QString>, QString> m_problems;
    int m_made = 0;
};
