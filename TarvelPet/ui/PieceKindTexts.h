#pragma once

// The words pages use for the kinds of pieces: a kind's title, plural title and one-line blurb, and
// the subtitle a card shows under a piece ("Animal", or "Animal · Demo" for a demo piece). All
// localized, in the language of the moment of the call. Any thread.

#include "PieceKind.h"
#include <QString>

namespace TarvelKit {
struct ObjectManifest;
}

QString pieceKindTitle(TarvelKit::PieceKind kind);
// The plural; the abstract kind's is the same word as its title.
QString pieceKindPluralTitle(TarvelKit::PieceKind kind);
QString pieceKindBlurb(TarvelKit::PieceKind kind);

// The subtitle of a piece: its kind's title, followed by " · Demo" when its tags hold "demo"
// (exactly).
QString pieceKindTitle(const TarvelKit::ObjectManifest& manifest);
