#pragma once

// The sign-in prompts the app raises, one function per gated action, so every page shows exactly
// the same words. Actions that name a thing (a work, a creator, a series, a material) take its
// name. Called from C++ and from QML (`AuthPrompts.adopt()`); the texts are translated here.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>

// The words of one prompt: headline, explanation and the optional capsule word.
struct AuthPromptTexts {
    Q_GADGET
    QML_VALUE_TYPE(authPromptTexts)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString message MEMBER message)
    Q_PROPERTY(QString badge MEMBER badge)

public:
    QString title;
    QString message;
    QString badge; // empty: no capsule

    bool operator==(const AuthPromptTexts&) const = default;
};

class AuthPrompts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // Making a pet in the Studio (the action starts making again), and the account page's note
    // about making pets.
    Q_INVOKABLE static AuthPromptTexts makePet();
    // Adopting an official or a listed pet in the Adoption Hall.
    Q_INVOKABLE static AuthPromptTexts adopt();
    Q_INVOKABLE static AuthPromptTexts comment();
    Q_INVOKABLE static AuthPromptTexts friends();
    Q_INVOKABLE static AuthPromptTexts invite();
    Q_INVOKABLE static AuthPromptTexts train();
    Q_INVOKABLE static AuthPromptTexts publish();
    Q_INVOKABLE static AuthPromptTexts messages();
    Q_INVOKABLE static AuthPromptTexts installWork(const QString& workName);
    Q_INVOKABLE static AuthPromptTexts makeVariation(const QString& workName);
    Q_INVOKABLE static AuthPromptTexts report();
    Q_INVOKABLE static AuthPromptTexts react();
    Q_INVOKABLE static AuthPromptTexts connect(const QString& creatorName);
    Q_INVOKABLE static AuthPromptTexts downloadSeries(const QString& seriesName);
    Q_INVOKABLE static AuthPromptTexts unlockMaterial(const QString& materialName);
    Q_INVOKABLE static AuthPromptTexts findHome();
};
