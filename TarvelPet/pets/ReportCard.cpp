/*
 * Gathers a pet's year into a card and paints it as one image. The making step resolves the name,
 * loads the still and stores the diary and the optional friends' figures; rows, title and best
 * friend line turn these into translated text. Rendering then works downwards with a running y
 * position through heading, still and rows, while the footer is placed from the bottom edge. Text
 * is measured by laying it out first, and those measurements drive columns and baselines.
 */
#include "pets/ReportCard.h"

#include "life/ObjectArt.h"

#include "Files.h"
#include "ObjectPackage.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace {

// These lengths are pixels of the finished image, as the painter is never scaled.
constexpr double reportPadding = 72;
constexpr double reportSpacing = 28;
constexpr double reportRowSpacing = 18;
constexpr double reportColumnGap = 20;
constexpr double reportValueColumn = 180;
constexpr double reportStillHeight = 360;

const QColor reportIndigo(90, 102, 207);
const QColor reportNightBlue(13, 18, 46);

QString reportTr(const char* text)
{
    return QCoreApplication::translate("ReportCard", text);
}

// The rounded face when it is installed, else the default sans, at a pixel size.
QFont reportFont(int pixels, QFont::Weight weight)
{
    QFont font;
    // The installed families are asked for once and the answer is kept for the life of the
    // process, so a font added later is not noticed.
    static const bool hasRounded = QFontDatabase::families().contains(QStringLiteral("Comfortaa"));
    if (hasRounded)
        font.setFamily(QStringLiteral("Comfortaa"));
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

QColor reportWhite(double opacity)
{
    QColor white(Qt::white);
    white.setAlphaF(float(opacity));
    return white;
}

// A text laid out in lines no wider than `width`; its height is the sum of its lines.
struct ReportText {
    QTextLayout layout;
    double height = 0;
    // The distance from the top to the first baseline; it lets texts of different sizes be set on
    // one line.
    double firstAscent = 0;

    ReportText(const QString& text, const QFont& font, double width)
        : layout(text, font)
    {
        QTextOption option;
        // Breaks between words where it can, and inside a word only when the word alone is wider
        // than the line.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width must be set before the position and height are used, because setting it is
            // what fills the line with text.
            line.setLineWidth(width);
            line.setPosition(QPointF(0, height));
            if (line.lineNumber() == 0)
                firstAscent = line.ascent();
            height += line.height();
        }
        layout.endLayout();
        // With no line laid out, the font's own ascent stands in, so a baseline can still be
        // computed.
        if (layout.lineCount() == 0)
            firstAscent = QFontMetricsF(font).ascent();
    }
    // The widest line as actually filled, which can be less than the width the text was laid out
    // in; right alignment relies on it.
    double naturalWidth() const
    {
        double widest = 0;
        for (int i = 0; i < layout.lineCount(); ++i)
            widest = std::max(widest, layout.lineAt(i).naturalTextWidth());
        return widest;
    }
    void draw(QPainter& painter, QPointF at, const QColor& color)
    {
        painter.setPen(color);
        layout.draw(&painter, at);
    }
};

// Counts are plain digits without group separators in every locale, unlike the hours.
QString reportCount(qint64 value)
{
    return QString::number(value);
}

} // namespace

namespace ReportCardText {

QString hours(double seconds, const QLocale& locale)
{
    // Infinity and NaN have no integer value, so they show as zero.
    if (!std::isfinite(seconds))
        return locale.toString(qint64(0));
    // The default rounding mode sends a half to the even neighbour (1.5 → 2, 2.5 → 2).
    const double whole = std::nearbyint(seconds / 3600.0);
    // Converting a double beyond the 64-bit range is undefined, and 9.0e18 lies just below that
    // limit of about 9.22e18. Larger values are formatted as doubles without decimals.
    if (std::fabs(whole) < 9.0e18)
        return locale.toString(qint64(whole));
    return locale.toString(whole, 'f', 0);
}

QString fileName(const QString& name, int year, const QString& fallback)
{
    // The year is added as plain digits, so no locale can write 2024 as "2,024". A pet named Mia
    // gives "Mia 2024 · TarvelPet.png".
    return TarvelKit::fileNameComponent(name, fallback) + u' ' + QString::number(year)
        + QStringLiteral(" \u00B7 TarvelPet.png");
}

} // namespace ReportCardText

ReportCard ReportCard::make(const TarvelKit::ObjectPackage& package, const QStringList& languages, int year,
                            const PetDiary::Year& diary, std::optional<CloudYear> friends)
{
    ReportCard card;
    card.name = package.manifest.name.resolved(languages);
    card.year = year;
    // A package whose still has no usable path leaves the image null, and rendering then skips the
    // picture and its spacing.
    if (const std::optional<QString> still = package.url(package.manifest.look.still))
        card.still = ObjectArt::image(*still);
    card.diary = diary;
    card.friends = std::move(friends);
    return card;
}

std::vector<ReportCard::Row> ReportCard::rows(const QLocale& locale) const
{
    std::vector<Row> rows{
        {ReportCardText::hours(diary.asleep, locale), reportTr("hours asleep on the Dock")},
        {ReportCardText::hours(diary.awake, locale), reportTr("hours awake, keeping you company")},
        {reportCount(diary.strokes), reportTr("times you stroked it")},
    };
    // Without friends' figures these rows are left out, not shown as zeros. The card therefore has
    // three rows, six with friends, or seven when kittens were born.
    if (friends) {
        rows.push_back({reportCount(friends->visitsMade), reportTr("visits to friends")});
        rows.push_back({reportCount(friends->visitsHosted), reportTr("friends' pets who came to stay")});
        // Three kinds of attention share one row: 4 pats, 2 treats and 1 paw print show as 7.
        rows.push_back({reportCount(friends->pats + friends->treats + friends->pawprints),
                        reportTr("pats, treats and paw prints from friends")});
        if (friends->kittens > 0)
            rows.push_back({reportCount(friends->kittens), reportTr("kittens born")});
    }
    return rows;
}

QString ReportCard::title() const
{
    // Both values go into one arg call, which replaces them in a single pass; with chained calls a
    // name containing "%2" would swallow the year.
    return reportTr("%1's %2 on the Tarvel").arg(name, QString::number(year));
}

QString ReportCard::bestFriendLine() const
{
    // The empty string tells rendering to draw no friend line.
    if (!friends || !friends->bestFriend)
        return {};
    return reportTr("Best friend: %1").arg(*friends->bestFriend);
}

QImage ReportCard::render(const QLocale& locale) const
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // A QImage is null when its memory could not be allocated, and a painter cannot draw on it.
    if (image.isNull())
        return {};
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);

    QLinearGradient wash(QPointF(0, 0), QPointF(width, height));
    wash.setColorAt(0, reportIndigo);
    wash.setColorAt(1, reportNightBlue);
    // The opaque wash covers every pixel, which is needed because a new QImage starts with
    // undefined contents.
    painter.fillRect(image.rect(), wash);

    const double inner = width - 2 * reportPadding;
    double y = reportPadding;

    ReportText heading(title(), reportFont(64, QFont::Bold), inner);
    heading.draw(painter, QPointF(reportPadding, y), Qt::white);
    y += heading.height + reportSpacing;

    // The size checks also protect the divisions below from zero.
    if (!still.isNull() && still.width() > 0 && still.height() > 0) {
        // The smaller ratio keeps the whole still inside both limits without distortion, and it
        // may enlarge a small one. Where height decides, a 600 × 900 still gets 360 / 900 = 0.4
        // and becomes 240 × 360.
        const double scale = std::min(inner / still.width(), reportStillHeight / still.height());
        const QSizeF size(still.width() * scale, still.height() * scale);
        painter.drawImage(QRectF(QPointF(reportPadding + (inner - size.width()) / 2, y), size), still);
        y += size.height() + reportSpacing;
    }

    // The values stand right-aligned in one column, as wide as the widest value and at least 180.
    const QFont valueFont = reportFont(56, QFont::Black);
    const QFont labelFont = reportFont(30, QFont::Medium);
    const std::vector<Row> lines = rows(locale);
    double column = reportValueColumn;
    for (const Row& row : lines)
        column = std::max(column, ReportText(row.value, valueFont, inner).naturalWidth());
    // At most half the inner width goes to the values so that labels keep room; a longer value
    // wraps inside its column.
    column = std::min(column, inner / 2);
    const double labelWidth = inner - column - reportColumnGap;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        ReportText value(lines[i].value, valueFont, column);
        ReportText label(lines[i].label, labelFont, labelWidth);
        // Both texts share the lower of their first baselines. With y at 500 and ascents of 50 and
        // 28 the baseline is 550, so the value starts at 500 and the label at 522.
        const double baseline = y + std::max(value.firstAscent, label.firstAscent);
        const double valueTop = baseline - value.firstAscent;
        const double labelTop = baseline - label.firstAscent;
        value.draw(painter, QPointF(reportPadding + column - value.naturalWidth(), valueTop), Qt::white);
        label.draw(painter, QPointF(reportPadding + column + reportColumnGap, labelTop), reportWhite(0.85));
        // The next row starts below the taller of the two, so a wrapped label pushes it down.
        y = std::max(valueTop + value.height, labelTop + label.height);
        if (i + 1 < lines.size())
            y += reportRowSpacing;
    }

    // The last line stands at the bottom: the best friend at the left, the app's name at the right.
    const QFont friendFont = reportFont(30, QFont::DemiBold);
    const QFont markFont = reportFont(30, QFont::Bold);
    const QString mark = QStringLiteral("TarvelPet");
    const QFontMetricsF markMetrics(markFont);
    const double markWidth = markMetrics.horizontalAdvance(mark);
    // Raised by the descent, so that letters reaching below the baseline still end at the padding.
    const double baseline = height - reportPadding - markMetrics.descent();
    painter.setFont(markFont);
    painter.setPen(reportWhite(0.9));
    painter.drawText(QPointF(width - reportPadding - markWidth, baseline), mark);
    if (const QString friendLine = bestFriendLine(); !friendLine.isEmpty()) {
        painter.setFont(friendFont);
        const QFontMetricsF metrics(friendFont);
        // The friend line gets what the app's name and a gap leave over, and a long name is cut
        // with an ellipsis before it reaches the mark.
        const double room = inner - markWidth - reportColumnGap;
        painter.drawText(QPointF(reportPadding, baseline), metrics.elidedText(friendLine, Qt::ElideRight, room));
    }
    return image;
}
