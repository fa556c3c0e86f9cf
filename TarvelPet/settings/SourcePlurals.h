#pragma once

// The English plural forms of the app's counted texts. The source texts are written for many
// ("%n pets"); without a translation Qt only puts the number in, so a count of one read "1 pets".
// This translator answers the one-form ("%n pet") for a count of exactly one and nothing
// otherwise, so the source text stands for every other count and a loaded translation of another
// language, installed after it and asked first, keeps its own forms.
//
// Installed once at start-up before any other translator; tests install their own. Any thread.

#include <QTranslator>

class SourcePlurals : public QTranslator {
public:
    using QTranslator::QTranslator;

    QString translate(const char* context, const char* source, const char* disambiguation, int n) const override;
    bool isEmpty() const override { return false; }

    // The one-form of a counted source text; empty for a text that is not counted.
    static QString singular(const QString& source);
};
