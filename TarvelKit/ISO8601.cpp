/*
 * Converts between QDateTime, date-time text and seconds since 1970 with stateless functions,
 * where text holds whole seconds and the numeric pair keeps milliseconds.
 */
#include "ISO8601.h"

#include <QRegularExpression>
#include <QTimeZone>
#include <cmath>

namespace TarvelKit {

// Integer division truncates towards zero, so negative times are rounded by hand: -1 ms gives -((1
// + 999) / 1000) = -1 second, not 0.
QString formatISO8601(const QDateTime& date)
{
    const qint64 ms = date.toMSecsSinceEpoch();
    // Floor to whole seconds, also before 1970.
    const qint64 seconds = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(u"yyyy-MM-dd'T'HH:mm:ss'Z'");
}

std::optional<QDateTime> parseISO8601(const QString& text)
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(Z|([+-])(\d{2}):?(\d{2}))$)"));
    const auto m = pattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate day(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    // The pattern checks digits only; month 13, 30 February or second 60 is rejected here.
    if (!day.isValid() || !time.isValid())
        return std::nullopt;
    int offset = 0;
    if (m.captured(7) != u"Z") {
        const int hours = m.captured(9).toInt();
        const int minutes = m.captured(10).toInt();
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        offset = (hours * 3600 + minutes * 60) * (m.captured(8) == u"-" ? -1 : 1);
    }
    const QDateTime local(day, time, Qt::UTC);
    // The fields were read as if UTC, so the offset is taken away: 09:30 at "+02:00" has offset
    // 7200 and becomes 07:30 UTC.
    return local.addSecs(-offset);
}

QDateTime dateFromSeconds(double secondsSince1970)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(secondsSince1970 * 1000.0)), Qt::UTC);
}

double secondsOf(const QDateTime& date)
{
    return double(date.toMSecsSinceEpoch()) / 1000.0;
}

} // namespace TarvelKit
