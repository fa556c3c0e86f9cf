/*
 * Turns one stored paper into the values its views bind to: cell indices, sheet texts and sheet
 * colours. A paper arrives through setPaper, directly or from QML after a type check, and
 * paperChanged then makes the bound views read the getters again. Those getters work from m_paper
 * at the time of the call, so there is no derived state to keep in step.
 */
#include "papers/view/PaperPagesModel.h"

#include "pictures/Raster.h"
#include "papers/PaperRules.h"
#include "ui/DS.h"

#include <QCoreApplication>
#include <algorithm>

namespace {

QColor lightToken(ds::ColorToken token)
{
    return ds::toColor(ds::resolve(token, false));
}

} // namespace

void PaperPagesModel::setPaper(const Submission& paper)
{
    // An equal paper emits nothing, so a binding that writes the same value again does not refresh
    // the views.
    if (paper == m_paper)
        return;
    m_paper = paper;
    emit paperChanged();
}

void PaperPagesModel::setPaperFromQml(const QVariant& paper)
{
    // A variant of another type, undefined included, is ignored and the former paper stays.
    if (paper.metaType() == QMetaType::fromType<Submission>())
        setPaper(paper.value<Submission>());
}

QList<int> PaperPagesModel::cells() const
{
    if (m_paper.pages.isEmpty())
        return {0, -1};
    // One page gives {0, -1}; three pages give {0, 1}.
    return {0, m_paper.pages.size() > 1 ? 1 : -1};
}

QString PaperPagesModel::kindTitle() const
{
    return Papers::title(m_paper.kind);
}

bool PaperPagesModel::decodes(const QString& path)
{
    // From the first bytes alone: asked while the pages draw, it never waits for a decoder.
    return !path.isEmpty() && Raster::mayDecode(path);
}

double PaperPagesModel::sheetScale(double width, double height)
{
    // The smaller ratio wins so that the whole sheet fits: 384 × 160 gives min(2, 1) = 1.
    return std::max(0.0, std::min(width / 192.0, height / 160.0));
}

QString PaperPagesModel::sheetHeading() const
{
    return Papers::title(m_paper.kind).toUpper();
}

QList<PetFile::Fact> PaperPagesModel::sheetRows() const
{
    QList<PetFile::Fact> rows{{QCoreApplication::translate("PaperPages", "Name"), m_paper.pet.name}};
    // mid() returns a shorter list when there are fewer than four facts, so no length check is
    // needed.
    rows.append(m_paper.pet.facts.mid(0, 4));
    return rows;
}

QString PaperPagesModel::numberLine() const
{
    return QCoreApplication::translate("PaperPages", "No. %1").arg(m_paper.number);
}

QVariantList PaperPagesModel::sheetRowsForQml() const
{
    QVariantList list;
    for (const PetFile::Fact& fact : sheetRows())
        list.append(QVariant::fromValue(fact));
    return list;
}

QColor PaperPagesModel::sheetSurface() { return lightToken(ds::ColorToken::surfaceRaised); }
QColor PaperPagesModel::sheetBorder() { return lightToken(ds::ColorToken::border); }
QColor PaperPagesModel::sheetRule() { return lightToken(ds::ColorToken::borderStrong); }
QColor PaperPagesModel::sheetText() { return lightToken(ds::ColorToken::text); }
QColor PaperPagesModel::sheetSecondary() { return lightToken(ds::ColorToken::textSecondary); }
QColor PaperPagesModel::sheetTertiary() { return lightToken(ds::ColorToken::textTertiary); }
QColor PaperPagesModel::sheetAccent() { return lightToken(ds::ColorToken::accent); }

#include "moc_PaperPagesModel.cpp"
