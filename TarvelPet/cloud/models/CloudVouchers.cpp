/*
 * Reads the three voucher counts from JSON and compares them; available is taken as sent and not
 * worked out as total minus used, so code that changes one count must see to the others itself.
 */
#include "CloudVouchers.h"

CloudVouchers CloudVouchers::decode(const TarvelKit::JSONDecoder& d)
{
    const CloudReader r(d);
    CloudVouchers v;
    v.total = r.required<qint64>(QStringLiteral("total"));
    v.used = r.required<qint64>(QStringLiteral("used"));
    v.available = r.required<qint64>(QStringLiteral("available"));
    return v;
}

bool CloudVouchers::operator==(const CloudVouchers& other) const
{
    return cloudEqual(total, other.total)
        && cloudEqual(used, other.used)
        && cloudEqual(available, other.available);
}

#include "moc_CloudVouchers.cpp"
