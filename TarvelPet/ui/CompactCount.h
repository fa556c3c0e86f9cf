#pragma once

// Counters on cards ("1.2K" likes, "3M" downloads): an integer in the short compact notation of a
// locale, through ICU's number formatter. Qt has no compact notation of its own.

#include <QLocale>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// `n` in the short compact notation of `locale`: 999 → "999", 1500 → "1.5K", 1000000 → "1M" in
// English. Falls back to the locale's plain integer text when ICU cannot format it. Any thread.
QString compactCount(qint64 n, const QLocale& locale = QLocale());

// QML: CompactCount.format(n), in the current default locale.
class CompactCount : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE QString format(double n) const;
};
