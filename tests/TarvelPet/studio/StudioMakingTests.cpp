// The Studio's store and the making of a pet, on a fake generator whose answers the test gives by
// hand: the rules of tokens, edits, waiting, demo mode, sign-in, pausing, failing and arriving.
#include "StudioFixture.h"
#include "base/ErrorText.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using namespace studiotest;
using Route = StudioRoute;
using TarvelKit::ObjectID;

namespace {

// A Studio with one photo in the face slot; `recognise`: its recognition answered with a cat.
Studio& withPhoto(StudioRig& rig, bool recognise = true)
{
    // The Studio belongs to the rig, so the reference returned here is only good while the rig
    // holds that Studio. A test must not call `quit` or make another one and go on using it.
    Studio& studio = rig.makeStudio();
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and this
    // function must hand back a reference. A failure here is reported and the test runs on.
    EXPECT_TRUE(studio.setPhoto(rig.photo(), StudioSlot::face));
    if (recognise) {
        // A photo set starts its recognition within the same call, so the last entry is the one
        // for this photo. Resolving it fills the card at once, which is why no wait stands between
        // this line and the check.
        rig.generator->recognitions.back()->resolve(catRecognition());
        EXPECT_EQ(studio.card().species, QStringLiteral("cat"));
    }
    return studio;
}

int countEvents(const StudioRig& rig, const QString& name)
{
    return int(std::count_if(rig.events.begin(), rig.events.end(), [&](const auto& e) { return e.first == name; }));
}

// This changes only the setting. A creation that has already been started keeps its own demo mark,
// so a call after `startMaking` does not alter that creation. Many cases turn it on first simply
// to get to the drawing without a sign-in prompt.
void setDemo(StudioRig& rig, bool on)
{
    rig.settings.setValue(QStringLiteral("demoMode"), on);
}

// One row of the table: the name labels a failure, the function is the whole scenario. It returns
// nothing so that ASSERT macros can be used inside it.
struct Case {
    const char* name;
    std::function<void(StudioRig&)> run;
};

} // namespace

// Each scenario gives the generator's answers by hand in the order it wants to prove. A resolved
// answer is handled before `resolve` returns, so checks can follow directly; only work that ends
// later, such as a cancelled drawing, needs `rig.wait`.
TEST(StudioMaking, EdgeCases)
{
    const std::vector<Case> cases = {
        {"a recognition under an old token is dropped",
         [](StudioRig& rig) {
             Studio& studio = withPhoto(rig, false);
             // The second photo makes the running recognition stale and starts another, leaving
             // two pending at once.
             ASSERT_TRUE(studio.setPhoto(rig.photo(QStringLiteral("side.jpg")), StudioSlot::side));
             ASSERT_EQ(rig.generator->recognitions.size(), 2u);
             // The stale answer is given first, while the newer one is pending. If it were
             // accepted, the card would say dog until the second answer came.
             rig.generator->recognitions[0]->resolve(
                 Recognition{QStringLiteral("dog"), std::nullopt, {}, false});
             EXPECT_FALSE(studio.card().species) << "the old result is dropped";
             EXPECT_TRUE(studio.recognizing()) << "the newer recognition still runs";
             // No species is known yet, but a running recognition is enough to go on: the start
             // can wait for it. Once a recognition has ended without a species this turns false.
             EXPECT_TRUE(studio.canGoOn());
             rig.generator->recognitions[1]->resolve(catRecognition());
             EXPECT_EQ(studio.card().species, QStringLiteral("cat"));
             EXPECT_FALSE(studio.recognizing());
             // The second request carries both photos, not just the one added last.
             EXPECT_EQ(rig.generator->recognized[1].size(), 2);
         }},
        {"an edited species is kept, the rest follows recognition",
         [](StudioRig& rig) {
             Studio& studio = withPhoto(rig, false);
             // The edit comes before the answer, which is the order that could lose it. The mark
             // is kept per field: dog stays, while the answer still supplies Tabby and striped.
             studio.setSpecies(QStringLiteral("dog"));
             rig.generator->recognitions.back()->resolve(catRecognition());
             EXPECT_EQ(studio.card().species, QStringLiteral("dog"));
             EXPECT_EQ(studio.card().breed, QStringLiteral("Tabby"));
             EXPECT_EQ(studio.card().looks, std::vector<QString>{QStringLiteral("striped")});
             EXPECT_TRUE(studio.editedSpecies());
             EXPECT_FALSE(studio.editedBreed());
             // The default name follows the species on the card, here the edited dog, and not the
             // cat that was recognised.
             EXPECT_EQ(studio.defaultName(), QStringLiteral("Pup"));
         }},
        {"going on while recognising starts making when the result comes",
         [](StudioRig& rig) {
             setDemo(rig, true);
             Studio& studio = withPhoto(rig, false);
             // With the recognition pending, this only records the wish to go on; no drawing is
             // requested until the answer arrives.
             studio.startMaking();
             EXPECT_TRUE(studio.waitingToGo());
             EXPECT_TRUE(rig.generator->drawings.empty());
             // This one answer both fills the card and releases the waiting start, so the drawing
             // exists and the route has moved by the next line.
             rig.generator->recognitions.back()->resolve(catRecognition());
             EXPECT_FALSE(studio.waitingToGo());
             ASSERT_EQ(rig.generator->drawings.size(), 1u);
             EXPECT_EQ(studio.route(), Route::onTheWay());
         }},
        {"without a species nothing starts",
         [](StudioRig& rig) {
             setDemo(rig, true);
             Studio& studio = withPhoto(rig, false);
             // The answer names no species, which ends the recognition with nothing to wait for.
             // `startMaking` must then leave the route and the saved `making` flag untouched, as
             // well as request no drawing.
             rig.generator->recognitions.back()->resolve(Recognition{std::nullopt, std::nullopt, {}, true});
             EXPECT_FALSE(studio.canGoOn());
             studio.startMaking();
             EXPECT_TRUE(rig.generator->drawings.empty());
             EXPECT_EQ(studio.route(), Route::home());
             EXPECT_FALSE(studio.savedCreation().making);
         }},
        {"demo mode needs no sign-in and stays demo until a new attempt",
         [](StudioRig& rig) {
             setDemo(rig, true);
             Studio& studio = withPhoto(rig);
             studio.startMaking();
             ASSERT_EQ(rig.generator->drawings.size(), 1u);
             EXPECT_FALSE(rig.gate.prompting());
             // `demo` is optional: empty before the first start, then fixed by it. Comparing with
             // true therefore also fails when it was never set.
             EXPECT_EQ(studio.savedCreation().demo, true);
             EXPECT_TRUE(rig.generatorsAsked.back());
             // The setting now disagrees with the creation. The second start must follow the
             // creation's own mark, or it would ask for a sign-in halfway through a demo.
             setDemo(rig, false);
             studio.pauseMaking();
             studio.startMaking();
             ASSERT_EQ(rig.generator->drawings.size(), 2u) << "still a demo creation: no sign-in";
             EXPECT_TRUE(rig.generatorsAsked.back());
             EXPECT_FALSE(rig.gate.prompting());
             // A new attempt empties the demo mark, so the next start reads the setting again.
             // That is off by now, hence a prompt and still two drawings.
             studio.newAttempt();
             EXPECT_EQ(studio.savedCreation().demo, std::nullopt);
             EXPECT_EQ(studio.route(), Route::petStart());
             studio.startMaking();
             EXPECT_EQ(rig.generator->drawings.size(), 2u) << "the new attempt follows the setting";
             EXPECT_TRUE(rig.gate.prompting());
         }},
        {"signed out: one prompt, making starts after sign-in",
         [](StudioRig& rig) {
             Studio& studio = withPhoto(rig);
             studio.startMaking();
             ASSERT_TRUE(rig.gate.prompting());
             // The prompt's id is kept so that a second `startMaking` can be shown to reuse this
             // prompt; the same title alone would not prove it.
             const QUuid prompt = rig.gate.prompt()->id;
             EXPECT_EQ(rig.gate.prompt()->title, QStringLiteral("Sign in to make your pet"));
             EXPECT_EQ(rig.gate.prompt()->badge, QStringLiteral("Studio"));
             EXPECT_EQ(studio.route(), Route::home());
             // Until the sign-in is done the creation is not marked as being made, and the route
             // stays home.
             EXPECT_FALSE(studio.savedCreation().making);
             studio.startMaking();
             EXPECT_EQ(rig.gate.prompt()->id, prompt) << "one prompt";
             EXPECT_TRUE(rig.generator->drawings.empty());
             // The sign-in state is set before the gate finishes, because finishing runs the held
             // start straight away.
             rig.signedIn = true;
             rig.gate.finish();
             ASSERT_FALSE(rig.generator->drawings.empty());
             EXPECT_TRUE(studio.isMaking());
             EXPECT_EQ(studio.route(), Route::onTheWay());
             EXPECT_FALSE(rig.generatorsAsked.back()) << "the cloud generator";
         }},
        {"pausing keeps the attempt and shows no cancelled failure",
         [](StudioRig& rig) {
             setDemo(rig, true);
             Studio& studio = withPhoto(rig);
             studio.startMaking();
             const QString attempt = studio.attemptFolder();
             // The generator is told to keep its work in the attempt folder. Continuing later
             // finds that work only if the same path is passed again, as the end of this case
             // checks.
             ASSERT_EQ(*rig.generator->requests[0].keepingIn, attempt);
             // The test makes the work folder itself so there is something on disk that pausing
             // could wrongly delete.
             QDir().mkpath(attempt + QStringLiteral("/work"));
             studio.pauseMaking();
             EXPECT_EQ(studio.route(), Route::home());
             EXPECT_EQ(studio.problem(), Studio::pausedSentence());
             // The cancelled drawing ends some time after the pause. Waiting for it, then running
             // the pending events, gives its cancellation the chance to be reported as a failure;
             // checking sooner would prove nothing.
             ASSERT_TRUE(rig.wait([&] { return rig.generator->drawings[0]->done(); }));
             QCoreApplication::processEvents();
             EXPECT_EQ(studio.problem(), Studio::pausedSentence());
             EXPECT_EQ(countEvents(rig, QStringLiteral("look_failed")), 0);
             EXPECT_TRUE(QFileInfo::exists(attempt + QStringLiteral("/work")));
             studio.openPetFlow();
             EXPECT_EQ(studio.route(), Route::onTheWay());
             studio.startMaking();
             EXPECT_EQ(*rig.generator->requests.back().keepingIn, attempt) << "continuing keeps the attempt";
         }},
        {"a look drawn after pausing is not installed",
         [](StudioRig& rig) {
             setDemo(rig, true);
             Studio& studio = withPhoto(rig);
             studio.startMaking();
             studio.pauseMaking();
             // The drawing succeeds although its making was paused, as a generator may finish
             // before it notices the stop.
             rig.generator->drawings[0]->resolve(rig.draft());
             EXPECT_EQ(rig.installs, 0);
             EXPECT_EQ(studio.route(), Route::home());
             // The expected pet is recorded before the install is tried, as the failed install
             // case shows. Its absence means the late draft was dropped before that step, not
             // merely that the install was skipped.
             EXPECT_FALSE(studio.savedCreation().expectedObjectID);
         }},
        {"a new attempt deletes the old attempt folder",
         [](StudioRig& rig) {
             setDemo(rig, true);
             Studio& studio = withPhoto(rig);
             studio.startMaking();
             // Folder and generation are read before `newAttempt`, which deletes the one and
             // replaces the other.
             const QString attempt = studio.attemptFolder();
             const QString generation = studio.savedCreation().generationID;
             // Without a real folder the later check for its absence would pass even if nothing
             // were deleted.
             QDir().mkpath(attempt);
             studio.newAttempt();
             EXPECT_FALSE(QFileInfo::exists(attempt));
             EXPECT_NE(studio.savedCreation().generationID, generation);
             EXPECT_FALSE(studio.savedCreation().making);
             EXPECT_EQ(studio.problem(), std::nullopt);
         }},
        {"success: the folder goes, the pet arrives, the events go out",
         [](StudioRig& rig) {
             setDemo(rig, true);
             Studio& studio = withPhoto(rig);
             studio.setName(QStringLiteral("  Tofu "));
             studio.startMaking();
             EXPECT_EQ(studio.generationPhase(), PetGenerationPhase::preparing);
             // This refers into the request list, so it holds only because no further request is
             // added in this case.
             const auto& progress = rig.generator->requests[0].progress;
             progress(PetGenerationPhase::generating);
             // The repeated phase must not be counted twice. Reported as generating, generating,
             // processing after the initial preparing, the completed list is preparing,
             // generating, and processing is current.
             progress(PetGenerationPhase::generating);
             progress(PetGenerationPhase::processing);
             EXPECT_EQ(studio.completedPhases(),
                       (std::vector{PetGenerationPhase::preparing, PetGenerationPhase::generating}));
             EXPECT_EQ(studio.generationPhase(), PetGenerationPhase::processing);
             // The typed "  Tofu " reaches the generator trimmed.
             EXPECT_EQ(rig.generator->requests[0].name, QStringLiteral("Tofu"));
             rig.generator->drawings[0]->resolve(rig.draft());
             const ObjectID pet(QStringLiteral("me/tofu-abc123"));
             EXPECT_EQ(studio.route(), Route::arrived(pet));
             EXPECT_FALSE(QFileInfo::exists(rig.creationFolder()));
             EXPECT_EQ(rig.shelf->instancesOf(pet).size(), 1u);
             EXPECT_TRUE(studio.photos().empty());
             // Arrival clears the name as well, unlike removing the last photo, which keeps it for
             // the next try.
             EXPECT_EQ(studio.name(), QString());
             EXPECT_FALSE(studio.isMaking());
             // Exactly two events: the progress reports in between send none.
             ASSERT_EQ(rig.events.size(), 2u);
             EXPECT_EQ(rig.events[0].first, QStringLiteral("look_started"));
             EXPECT_EQ(rig.events[0].second, (QVariantMap{{"photos", 1}, {"demo", true}}));
             EXPECT_EQ(rig.events[1].first, QStringLiteral("look_finished"));
             EXPECT_EQ(rig.events[1].second, (QVariantMap{{"demo", true}}));
         }},
        {"a failure shows its sentence and keeps the creation",
         [](StudioRig& rig) {
             setDemo(rig, true);
             rig.profileFails = true;
             Studio& studio = withPhoto(rig);
             studio.startMaking();
             // No drawing is answered in this case; the failure comes from the profile and arrives
             // later, so it has to be waited for.
             ASSERT_TRUE(rig.wait([&] { return studio.problem().has_value(); }));
             EXPECT_EQ(studio.problem(), RasterError(RasterError::Kind::unreadable).message());
             // The event carries only the kind of error, while the sentence meant for the person
             // stays in `problem`.
             EXPECT_EQ(rig.events.back(),
                       (std::pair{QStringLiteral("look_failed"), QVariantMap{{"error", "RasterError"}}}));
             // A failure does not end the attempt: the creation still counts as being made, its
             // draft stays on disk and the route does not go back.
             EXPECT_TRUE(studio.savedCreation().making);
             EXPECT_EQ(studio.route(), Route::onTheWay());
             EXPECT_TRUE(QFileInfo::exists(rig.creationFolder() + QStringLiteral("/draft.json")));
         }},
        {"a failed install keeps the expected pet",
         [](StudioRig& rig) {
             setDemo(rig, true);
             rig.installFails = QStringLiteral("/nowhere/manifest.json");
             Studio& studio = withPhoto(rig);
             studio.startMaking();
             rig.generator->drawings[0]->resolve(rig.draft());
             // The expected id survives the failed install because it is saved first.
             EXPECT_EQ(studio.savedCreation().expectedObjectID, ObjectID(QStringLiteral("me/tofu-abc123")));
             // Only the last part of the failing path is shown: "/nowhere/manifest.json" becomes
             // “manifest.json”.
             EXPECT_EQ(studio.problem(), QStringLiteral("The file “manifest.json” couldn’t be saved."));
             EXPECT_EQ(rig.events.back().first, QStringLiteral("look_failed"));
             EXPECT_EQ(rig.events.back().second.value("error"), QStringLiteral("FileError"));
             EXPECT_EQ(studio.route(), Route::onTheWay());
         }},
        {"a draft that cannot be saved when starting starts nothing",
         [](StudioRig& rig) {
             setDemo(rig, true);
             Studio& studio = withPhoto(rig);
             // Writing fails only from here on, after the photo is in place, so it is the save at
             // the start that is tested.
             rig.writeFails = true;
             studio.startMaking();
             EXPECT_EQ(studio.problem(), Studio::draftNotSavedSentence());
             EXPECT_TRUE(rig.generator->drawings.empty());
             // The route moves on even though no drawing was requested, and the problem is set
             // alongside it.
             EXPECT_EQ(studio.route(), Route::onTheWay());
         }},
        {"discarding deletes the creation, or says why it could not",
         [](StudioRig& rig) {
             setDemo(rig, true);
             Studio& studio = withPhoto(rig);
             studio.startMaking();
             rig.removeFails = true;
             studio.discardCreation();
             // When the folder cannot be removed, nothing in memory is dropped either: route and
             // photo stay, so the same call can simply be made again below.
             EXPECT_EQ(studio.route(), Route::onTheWay());
             EXPECT_EQ(studio.problem(), QStringLiteral("“PetCreation” couldn’t be removed."));
             EXPECT_EQ(studio.photos().size(), 1u);
             rig.removeFails = false;
             studio.discardCreation();
             EXPECT_EQ(studio.route(), Route::home());
             EXPECT_FALSE(QFileInfo::exists(rig.creationFolder()));
             EXPECT_TRUE(studio.photos().empty());
         }},
    };
    // A fresh rig per row keeps settings, events and forced failures from leaking into the next. A
    // fatal assertion leaves only that row's function, so the remaining rows still run.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StudioRig rig;
        c.run(rig);
    }
}

// Photos, names and the card: what the screens rely on.
// A name being typed when the drawn pet arrives is carried to its arrival: the keys typed on name
// nothing; once the typing is done (the field left, Return, or the arrival left) the pet takes the
// name, trimmed, once (never a name of spaces, nor the name it already has). A name field left
// before the arrival carries nothing, and leaving the arrival ends the carrying.
TEST(StudioMaking, ANameBeingTypedIsCarriedToTheArrival)
{
    // `typing` says whether the name field is still being edited when the pet arrives,
    // `typedBefore` what it holds by then.
    struct Step {
        const char* name;
        bool typing;
        QString typedBefore;
    };
    const Step cases[] = {
        {"typing when it arrives", true, QStringLiteral("Bis")},
        {"the field focused, nothing typed yet", true, QString()},
        {"the field left before it arrived", false, QStringLiteral("Bis")},
    };
    using Rename = std::pair<ObjectID, QString>;
    for (const Step& c : cases) {
        SCOPED_TRACE(c.name);
        StudioRig rig;
        setDemo(rig, true);
        Studio& studio = withPhoto(rig);
        studio.setName(c.typedBefore);
        studio.setNameTyping(true);
        // The field is always entered first, so the last row tests a field that was left, not one
        // never touched. For the other rows this call repeats the same state.
        studio.setNameTyping(c.typing);
        studio.startMaking();
        ASSERT_EQ(rig.generator->drawings.size(), 1u);
        rig.generator->drawings.back()->resolve(rig.draft());
        ASSERT_TRUE(studio.route().id);
        const ObjectID pet = *studio.route().id;
        ASSERT_EQ(studio.route(), Route::arrived(pet));
        if (!c.typing) {
            EXPECT_EQ(studio.carriedName(pet), std::nullopt);
            // Without a carried name, both calls for this pet are ignored: "Biscuit" must not
            // become a rename.
            studio.typeArrivedName(pet, QStringLiteral("Biscuit"));
            studio.nameArrived(pet);
            EXPECT_TRUE(rig.renames.empty());
            continue;
        }
        // In the second row this is an empty string, not an absent one: carrying with nothing
        // typed differs from not carrying.
        EXPECT_EQ(studio.carriedName(pet), c.typedBefore);
        // The carried name belongs to the pet that arrived; asking with another id finds nothing.
        EXPECT_EQ(studio.carriedName(ObjectID(QStringLiteral("me/other-1"))), std::nullopt);
        // Done at once, before a key: the pet keeps the name it arrived with.
        studio.nameArrived(pet);
        EXPECT_TRUE(rig.renames.empty());
        // Key by key: nothing is named while typing goes on.
        QString typed = c.typedBefore;
        // From "Bis" the keys give "Bisc", "Biscu", "Biscui", "Biscuit"; from the empty row they
        // end in "cuit".
        for (const QChar key : QStringLiteral("cuit")) {
            typed += key;
            studio.typeArrivedName(pet, typed);
        }
        EXPECT_TRUE(rig.renames.empty()) << "a rename per key";
        EXPECT_EQ(studio.carriedName(pet), c.typedBefore + QStringLiteral("cuit"));
        studio.nameArrived(pet);
        // The second call finds the name already given and adds no rename, so the list below has
        // one entry.
        studio.nameArrived(pet);
        EXPECT_EQ(rig.renames, (std::vector<Rename>{{pet, c.typedBefore + QStringLiteral("cuit")}}));
        // Spaces name nothing; spaces round a name are trimmed, and the same name again is no rename.
        studio.typeArrivedName(pet, QStringLiteral("   "));
        studio.nameArrived(pet);
        studio.typeArrivedName(pet, QStringLiteral(" Fern "));
        studio.nameArrived(pet);
        studio.typeArrivedName(pet, QStringLiteral("Fern"));
        studio.nameArrived(pet);
        EXPECT_EQ(rig.renames,
                  (std::vector<Rename>{{pet, c.typedBefore + QStringLiteral("cuit")}, {pet, QStringLiteral("Fern")}}));
        EXPECT_EQ(studio.carriedName(pet), QStringLiteral("Fern"));
        // Leaving the arrival with a name still being typed names the pet with it.
        studio.typeArrivedName(pet, QStringLiteral("Tofu"));
        // Counting first isolates the single rename that the route change causes.
        const size_t before = rig.renames.size();
        // Leaving does what `nameArrived` does with the pending name, then forgets it. The order
        // matters: forgotten first, "Tofu" would be lost.
        studio.setRoute(Route::teach(pet));
        ASSERT_EQ(rig.renames.size(), before + 1);
        EXPECT_EQ(rig.renames.back(), (Rename{pet, QStringLiteral("Tofu")}));
        EXPECT_EQ(studio.carriedName(pet), std::nullopt);
        studio.setRoute(Route::arrived(pet));
        EXPECT_EQ(studio.carriedName(pet), std::nullopt) << "carried once, to the arrival that followed";
    }
}

// One long run on a single Studio: each step builds on the photos, card and edit marks left by the
// one before, so moving a block changes what later checks mean.
TEST(StudioStore, PhotosAndCard)
{
    StudioRig rig;
    Studio& studio = rig.makeStudio();
    // True here means that nothing failed, not that something was written; no folder appears.
    EXPECT_TRUE(studio.saveCreation()) << "nothing to write without photos";
    EXPECT_FALSE(QFileInfo::exists(rig.creationFolder()));
    EXPECT_EQ(studio.defaultName(), QStringLiteral("My Pet"));

    rig.picked = rig.photo(QStringLiteral("face.png"));
    studio.choosePhoto(StudioSlot::face);
    EXPECT_EQ(rig.pickMessages, QStringList{QStringLiteral("Choose a photo of its face.")});
    // The chosen photo is checked off the main thread, then kept.
    EXPECT_TRUE(studio.photos().empty());
    ASSERT_TRUE(rig.wait([&] { return studio.photos().size() == 1u; }));
    // The path held lies in the creation's own folder, not where the photo was picked.
    EXPECT_TRUE(studio.photos().at(StudioSlot::face).startsWith(rig.creationFolder() + QStringLiteral("/photos/")));
    EXPECT_EQ(photoHint(studio), QStringLiteral("Add a side photo too — it will look more like them."));
    rig.generator->recognitions.back()->resolve(catRecognition());
    EXPECT_EQ(studio.defaultName(), QStringLiteral("Kitty"));

    studio.setSpecies(QStringLiteral("Cat"));
    EXPECT_EQ(studio.defaultName(), QStringLiteral("My Pet")) << "the species compares exactly";
    studio.setBreed(QString());
    EXPECT_EQ(studio.card().breed, std::nullopt);
    // Neither a look already on the card nor an empty one is added, and neither marks the looks as
    // edited. Removing one does.
    studio.addLook(QStringLiteral("striped"));
    studio.addLook(QString());
    EXPECT_EQ(studio.card().looks, std::vector<QString>{QStringLiteral("striped")});
    EXPECT_FALSE(studio.editedLooks()) << "nothing was added";
    studio.removeLook(QStringLiteral("striped"));
    EXPECT_TRUE(studio.card().looks.empty());
    EXPECT_TRUE(studio.editedLooks());

    // An unreadable file leaves the photos as they are and says why.
    const QString text = rig.folder.write(QStringLiteral("note.jpg"), "not a picture");
    EXPECT_FALSE(studio.setPhoto(text, StudioSlot::side));
    EXPECT_EQ(studio.photoProblem(), Studio::unreadablePhotoSentence());
    EXPECT_EQ(studio.photos().size(), 1u);

    // A second photo, then both removed: the last one takes the folder, the card and the attempt
    // with it but keeps the name.
    ASSERT_TRUE(studio.setPhoto(rig.photo(QStringLiteral("side.jpg")), StudioSlot::side));
    // A photo that is accepted clears the problem left by the one refused before.
    EXPECT_EQ(studio.photoProblem(), std::nullopt);
    EXPECT_EQ(photoHint(studio), std::nullopt);
    studio.setName(QStringLiteral("Mochi"));
    const int recognitions = int(rig.generator->recognitions.size());
    studio.removePhoto(StudioSlot::face);
    EXPECT_EQ(int(rig.generator->recognitions.size()), recognitions + 1) << "the other photo is recognised again";
    EXPECT_EQ(photoHint(studio), QStringLiteral("Add a photo of its face too — it will look more like them."));
    // Taken before the last photo goes, to show that its removal starts a new generation.
    const QString generation = studio.savedCreation().generationID;
    // Removing the last photo also removes the folder. If that fails the photo must stay, or the
    // Studio would look empty with the files still on disk.
    rig.removeFails = true;
    studio.removePhoto(StudioSlot::side);
    EXPECT_EQ(studio.photos().size(), 1u) << "the folder could not go: the photo stays";
    EXPECT_TRUE(studio.photoProblem());
    rig.removeFails = false;
    studio.removePhoto(StudioSlot::side);
    EXPECT_TRUE(studio.photos().empty());
    EXPECT_FALSE(QFileInfo::exists(rig.creationFolder()));
    EXPECT_EQ(studio.card(), PetCreationStore::Saved::emptyCard());
    EXPECT_FALSE(studio.editedSpecies());
    EXPECT_FALSE(studio.recognizing());
    EXPECT_NE(studio.savedCreation().generationID, generation);
    EXPECT_EQ(studio.name(), QStringLiteral("Mochi"));
}

TEST(StudioStore, RoutesCompareAndHashByCaseAndValues)
{
    const ObjectID a(QStringLiteral("me/a")), b(QStringLiteral("me/b"));
    const QUuid one = QUuid::createUuid();
    // The twelve differ in one way or another: the same pet under different cases (arrived, teach,
    // workbench), different values under one case, and tools with both, one or neither of its
    // values.
    const std::vector<Route> routes = {Route::home(),          Route::petStart(),           Route::onTheWay(),
                                       Route::arrived(a),      Route::arrived(b),           Route::teach(a),
                                       Route::workbench(a),    Route::tools(a, one),        Route::tools(a, std::nullopt),
                                       Route::tools(std::nullopt, std::nullopt), Route::toolDraft(QStringLiteral("d1")),
                                       Route::toolDraft(QStringLiteral("d2"))};
    QSet<Route> seen;
    // Comparing the full grid covers both orders of each pair and each route with itself, so a
    // route equals another only at the same index.
    for (size_t i = 0; i < routes.size(); ++i) {
        for (size_t j = 0; j < routes.size(); ++j)
            EXPECT_EQ(routes[i] == routes[j], i == j) << i << " " << j;
        seen.insert(routes[i]);
    }
    // If equality ignored a value, two routes would merge in the set and the size would fall below
    // twelve.
    EXPECT_EQ(seen.size(), qsizetype(routes.size()));
    EXPECT_TRUE(seen.contains(Route::tools(a, one)));
    // Two ids built separately from the same text must hash alike; otherwise a set could miss a
    // route that compares equal.
    EXPECT_EQ(qHash(Route::arrived(a)), qHash(Route::arrived(ObjectID(QStringLiteral("me/a")))));
}
