#pragma once

// The three plain lines a pet's workbench shows about what the pet does on the ledge untaught:
// what a click does, what it does at rest and whether it moves about on its own. Pure functions
// of the pet's manifest; the workbench hands them to PetBehaviorSummary.qml.

#include <ObjectManifest.h>

#include <QString>
#include <QStringList>

namespace petbehavior {

// "Happy reaction" / "Heart and wiggle" for the happy reaction (by whether the look has a clip
// meaning happy), else the primary action's label in `languages`, else "Gentle wiggle".
QString clickText(const TarvelKit::ObjectManifest& manifest, const QStringList& languages);
// "Breathes softly" when the look breathes, else "Stays still".
QString restText(const TarvelKit::ObjectManifest& manifest);
// "Strolls and rests" when the look has a clip meaning walk, else "Stays close by".
QString ownText(const TarvelKit::ObjectManifest& manifest);

} // namespace petbehavior
