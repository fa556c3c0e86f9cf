/*
 * Builds the licence list on first use and looks licences up by code. Since the texts are
 * translated at that moment, a language loaded later does not change them.
 */
#include "market/CloudLicense.h"

const std::vector<CloudLicense>& CloudLicense::all()
{
    static const std::vector<CloudLicense> list{
        {QStringLiteral("open"), tr("Free for everything"), tr("Anyone may use, change and share it. No credit needed.")},
        {QStringLiteral("attribution"), tr("Credit the author"), tr("Anyone may use and change it, and must credit you.")},
        {QStringLiteral("share_alike"), tr("Credit and share alike"),
         tr("Changes must be shared the same way, with credit to you.")},
        {QStringLiteral("no_adapt"), tr("Use only"), tr("Anyone may use it as it is, but not change or republish it.")},
    };
    return list;
}

std::optional<CloudLicense> CloudLicense::withCode(const QString& code)
{
    // The match is returned as a copy, so a caller may change it without touching the shared list.
    for (const CloudLicense& license : all()) {
        if (license.code == code)
            return license;
    }
    return std::nullopt;
}

#include "moc_CloudLicense.cpp"
