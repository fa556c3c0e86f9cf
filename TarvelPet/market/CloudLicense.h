#pragma once

// The four licences a shared work version may carry, in the order the share sheet offers them:
// "open", "attribution", "share_alike", "no_adapt". Codes go to and come from the backend as they
// stand; titles and summaries are the app's texts in the loaded language, read when the list is
// first used. The backend, not this list, enforces what an adaptation may be shared under.

#include <QCoreApplication>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <vector>

struct CloudLicense {
    Q_GADGET
    Q_DECLARE_TR_FUNCTIONS(CloudLicense)
    Q_PROPERTY(QString code MEMBER code CONSTANT)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString summary MEMBER summary CONSTANT)
public:
    QString code;
    QString title;
    QString summary; // one sentence, addressed to the author

    bool operator==(const CloudLicense&) const = default;

    // The list, built once per process.
    static const std::vector<CloudLicense>& all();
    // The licence whose code is exactly `code` (case-sensitive); none for any other text.
    static std::optional<CloudLicense> withCode(const QString& code);
};
