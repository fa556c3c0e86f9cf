#pragma once

// The sizes a piece can be drawn at, as menus and pages offer them, and the size factor the user
// last chose for each piece, kept in the setting "tarvel.piece.sizes" (a map from the piece's id
// to its factor). Callers decide what a factor does: they mark the choice within 0.02 of the
// piece's current size and rescale its placed copies when a choice is picked. Main thread only.

#include <QString>
#include <vector>

class Settings;

struct PieceSizeChoice {
    QString title; // localized
    double factor = 1.0;
};

inline const QString pieceSizesKey = QStringLiteral("tarvel.piece.sizes");

// ("Small", 0.75), ("Standard", 1.0), ("Large", 1.35), made on first use.
const std::vector<PieceSizeChoice>& pieceSizeChoices();

// The remembered factor of a piece; 1.0 without an entry, for an entry that is not a number and
// when the setting is missing or not a map.
double savedPieceSize(const Settings& settings, const QString& pieceID);

// Remembers a piece's factor, keeping every other entry.
void savePieceSize(Settings& settings, double factor, const QString& pieceID);
