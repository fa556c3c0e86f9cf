#pragma once

// What the views of a paper's pages draw (PaperPages, PaperPage, SamplePaper, PhotoPair): which
// of the two cells shows what, whether a page's picture can be read, and the drawn sample sheet
// of a paper without pictures, whose texts and colours are always the light ones (a white sheet
// with dark text in either appearance). Pure derivations of the inputs; nothing is kept.

#include "papers/Submission.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class PaperPagesModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The paper (a `submission`).
    Q_PROPERTY(QVariant paper READ paperForQml WRITE setPaperFromQml NOTIFY paperChanged)
    // The two cells: the page index each shows, or -1 for a clear cell.
    Q_PROPERTY(QList<int> cells READ cells NOTIFY paperChanged)
    Q_PROPERTY(bool sample READ sample NOTIFY paperChanged)
    // Local paths of the paper's pictures, the front first.
    Q_PROPERTY(QStringList pages READ pages NOTIFY paperChanged)
    Q_PROPERTY(QString kindTitle READ kindTitle NOTIFY paperChanged)
    // The sample sheet: its heading, its fact rows ("Name", then up to four of the pet's facts)
    // and its number line.
    Q_PROPERTY(QString sheetHeading READ sheetHeading NOTIFY paperChanged)
    Q_PROPERTY(QVariantList sheetRows READ sheetRowsForQml NOTIFY paperChanged)
    Q_PROPERTY(QString numberLine READ numberLine NOTIFY paperChanged)
    // The sheet's colours: the light values whatever the appearance.
    Q_PROPERTY(QColor sheetSurface READ sheetSurface CONSTANT)
    Q_PROPERTY(QColor sheetBorder READ sheetBorder CONSTANT)
    Q_PROPERTY(QColor sheetRule READ sheetRule CONSTANT)
    Q_PROPERTY(QColor sheetText READ sheetText CONSTANT)
    Q_PROPERTY(QColor sheetSecondary READ sheetSecondary CONSTANT)
    Q_PROPERTY(QColor sheetTertiary READ sheetTertiary CONSTANT)
    Q_PROPERTY(QColor sheetAccent READ sheetAccent CONSTANT)

public:
    using QObject::QObject;

    const Submission& paper() const { return m_paper; }
    void setPaper(const Submission& paper);

    // Cell i shows page i when the paper has it; a paper without pages shows its sample in cell 0.
    // Only the first two pages are shown.
    QList<int> cells() const;
    bool sample() const { return m_paper.pages.isEmpty(); }
    QStringList pages() const { return m_paper.pages; }
    QString kindTitle() const;
    // Whether the file at `path` is a regular file whose header gives a picture size within
    // Raster's limits; reads a few bytes and decodes nothing (the views load the picture small,
    // off the main thread, and show nothing when it then fails).
    Q_INVOKABLE static bool decodes(const QString& path);
    // The scale that fits a 192 × 160 sheet into `width` × `height`, never below 0.
    Q_INVOKABLE static double sheetScale(double width, double height);

    QString sheetHeading() const;
    QList<PetFile::Fact> sheetRows() const;
    QString numberLine() const;

    static QColor sheetSurface();
    static QColor sheetBorder();
    static QColor sheetRule();
    static QColor sheetText();
    static QColor sheetSecondary();
    static QColor sheetTertiary();
    static QColor sheetAccent();

    QVariant paperForQml() const { return QVariant::fromValue(m_paper); }
    void setPaperFromQml(const QVariant& paper);
    QVariantList sheetRowsForQml() const;

signals:
    void paperChanged();

private:
    Submission m_paper;
};
