#pragma once

// What the About window says about the build: its version text ("1.4 (212)": the version, then
// the build number in brackets when there is one) and the address of the public source
// repository (TARVEL_REPOSITORY_URL), which gives the "GitHub" link only when it is a web address.
// Read by AboutWindow.qml; constant for the run.

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

class AboutInfo : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString versionText READ versionText CONSTANT)
    // The repository page; empty when the build names none or names no web address.
    Q_PROPERTY(QUrl repository READ repository CONSTANT)

public:
    AboutInfo(QString version, QString build, QString repository, QObject* parent = nullptr);
    static AboutInfo* create(QQmlEngine*, QJSEngine*);

    // "2.0" and "57" → "2.0 (57)"; an empty build → "2.0"; nothing at all → "".
    static QString versionText(const QString& version, const QString& build);
    // The address as a link: an http(s) URL with a host, else empty.
    static QUrl repositoryLink(const QString& address);

    QString versionText() const { return m_versionText; }
    QUrl repository() const { return m_repository; }

private:
    QString m_versionText;
    QUrl m_repository;
};
