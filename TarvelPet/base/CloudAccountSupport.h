#pragma once

// Small helpers of the account store and its sign-in panel: starting a task nobody awaits, the
// sentence of a failure (base/ErrorText), the forms of a typed address and code, a package's cloud id.

#include "JSONValue.h"
#include "ObjectPackage.h"
#include "base/ErrorText.h"

#include <QList>
#include <QStringList>

#include <QString>
#include <exception>
#include <optional>

#include <QCoro/QCoroTask>

// Runs `task` to its end without anyone awaiting it; a failure it lets escape is logged.
void startDetached(QCoro::Task<> task);

// An address as it is sent: spaces and tabs (not line breaks) trimmed from both ends, lower case.
QString normalisedAddress(const QString& email);

// The numeric characters of a typed code, in order; decimal digits of any script become ASCII
// digits, so "１２３ ４５６" is sent as "123456".
QString codeDigits(const QString& code);

// Whether a typed code holds exactly six numeric characters (anything else is skipped).
bool isSixDigitCode(const QString& code);

// The "id" of the package's "source/cloud.json" (camelCase, read as plain JSON, never through the
// reply decoder); none when the file is missing, unreadable or without an id.
std::optional<QString> cloudIdOfPackage(const TarvelKit::ObjectPackage& package);

// A JSON object of one member, made outside braces so that coroutines can
// pass it straight to a request.
TarvelKit::JSONValue::Object jsonObject(const QString& key, TarvelKit::JSONValue value);
