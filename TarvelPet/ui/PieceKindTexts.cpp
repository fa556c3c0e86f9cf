/*
 * Looks up the translated words for a piece kind through switches that share the tr helper, and
 * builds a piece's subtitle from its manifest. No result is cached, so a caller that holds on to a
 * string must ask again after the translators change.
 */
#include "PieceKindTexts.h"

#include "ObjectManifest.h"
#include <QCoreApplication>
#include <algorithm>

using TarvelKit::PieceKind;

namespace {

// Plurals carry a comment so that "Abstract" can be translated apart as a title and as a plural.
QString tr(const char* text, const char* comment = nullptr)
{
    // The context and the English text are part of the lookup key, so rewording a text here loses
    // its existing translations. A text that is not found comes back as written.
    return QCoreApplication::translate("PieceKindTexts", text, comment);
}

} // namespace

QString pieceKindTitle(PieceKind kind)
{
    switch (kind) {
    case PieceKind::animal: return tr("Animal");
    case PieceKind::plant: return tr("Plant");
    case PieceKind::ornament: return tr("Ornament");
    case PieceKind::abstract: return tr("Abstract");
    case PieceKind::widget: return tr("Widget");
    }
    // Reached only by a value that no case names; a new kind needs a case in all three switches.
    return {};
}

QString pieceKindPluralTitle(PieceKind kind)
{
    switch (kind) {
    case PieceKind::animal: return tr("Animals", "kind, plural");
    case PieceKind::plant: return tr("Plants", "kind, plural");
    case PieceKind::ornament: return tr("Ornaments", "kind, plural");
    case PieceKind::abstract: return tr("Abstract", "kind, plural");
    case PieceKind::widget: return tr("Widgets", "kind, plural");
    }
    return {};
}

QString pieceKindBlurb(PieceKind kind)
{
    switch (kind) {
    case PieceKind::animal: return tr("They nap, wake up and wander your Tarvel.");
    case PieceKind::plant: return tr("Quiet green things that sway a little.");
    case PieceKind::ornament: return tr("Small things to stand on your Tarvel.");
    case PieceKind::abstract: return tr("Companions made of simple shapes, each with a temper of its own.");
    case PieceKind::widget: return tr("Things with a job: tell the time, count down, show a number.");
    }
    return {};
}

QString pieceKindTitle(const TarvelKit::ObjectManifest& manifest)
{
    const QString title = pieceKindTitle(PieceKind::of(manifest));
    // The comparison covers the whole tag and respects case, so "Demo" or "demos" does not count.
    const bool demo = std::find(manifest.tags.begin(), manifest.tags.end(), QStringLiteral("demo")) != manifest.tags.end();
    if (!demo)
        return title;
    // The middle dot and its spaces stay outside the translated texts, so the kind comes first in
    // every language.
    return title + QStringLiteral(" \u00B7 ") + tr("Demo");
}
