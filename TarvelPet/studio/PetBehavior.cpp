/*
 * Picks each line from the manifest by a fixed order of tests and returns it translated. The click
 * line looks at the primary command first, then at the action's label, and ends with a plain
 * wiggle; the other two lines are a single yes or no about the look.
 */
#include "PetBehavior.h"

#include <Interaction.h>
#include <Term.h>

#include <QCoreApplication>
#include <algorithm>

using TarvelKit::Command;
using TarvelKit::ObjectManifest;
using TarvelKit::Term;

namespace {

bool behaviorLookHasMeaning(const ObjectManifest& manifest, const Term& meaning)
{
    return std::ranges::any_of(manifest.look.clips, [&meaning](const auto& entry) { return entry.second.meaning == meaning; });
}

QString behaviorText(const char* text)
{
    // Qt finds a translation by context and source text together, so changing either one loses the
    // translated line.
    return QCoreApplication::translate("PetBehaviorSummary", text);
}

} // namespace

namespace petbehavior {

QString clickText(const ObjectManifest& manifest, const QStringList& languages)
{
    const std::optional<Command> command = manifest.primaryCommand();
    // The happy reaction is tested before the label, so a label on such an action is not shown.
    if (command && command->verb == Command::Verb::react && command->argument == u"happy")
        return behaviorLookHasMeaning(manifest, Term::happy) ? behaviorText("Happy reaction") : behaviorText("Heart and wiggle");
    if (command && manifest.interaction.primary) {
        const auto action = manifest.actions.find(*manifest.interaction.primary);
        // An action that is missing or has no label falls through to the wiggle.
        if (action != manifest.actions.end() && action->second.label)
            return action->second.label->resolved(languages);
    }
    return behaviorText("Gentle wiggle");
}

QString restText(const ObjectManifest& manifest)
{
    return std::ranges::find(manifest.look.motion, TarvelKit::Motion::breathe) != manifest.look.motion.end()
               ? behaviorText("Breathes softly")
               : behaviorText("Stays still");
}

QString ownText(const ObjectManifest& manifest)
{
    return behaviorLookHasMeaning(manifest, Term::walk) ? behaviorText("Strolls and rests") : behaviorText("Stays close by");
}

} // namespace petbehavior
