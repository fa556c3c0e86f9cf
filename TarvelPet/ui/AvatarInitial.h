#pragma once

// The letter an avatar shows when it has no picture. QML asks the singleton `AvatarInitial`
// (`AvatarInitial.of(name)`); C++ calls avatarInitial(). Any thread.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// The first grapheme of the name with spaces and tabs trimmed at both ends (line breaks are kept),
// upper-cased, when it begins with a letter or a number by its Unicode properties; empty otherwise
// (an empty name, punctuation, an emoji): the avatar then shows the paw.
QString avatarInitial(const QString& name);

class AvatarInitial : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    static AvatarInitial* create(QQmlEngine*, QJSEngine*) { return new AvatarInitial; }

    /// Called by QML.
    Q_INVOKABLE QString of(const QString& name) const { return avatarInitial(name); }
};
