/*
 * Checks an id's two halves and derives its folder name; safeFolderName tests the derived name
 * itself, so an id need not be valid to get one.
 */
#include "ObjectID.h"

#include "NameRules.h"

namespace TarvelKit {

bool ObjectID::isValid() const
{
    const auto pieces = rawValue.split(u'/');
    return pieces.size() == 2 && isDottedSlug(pieces[0]) && isSlug(pieces[1]);
}

QString ObjectID::folderName() const
{
    QString name = rawValue;
    return name.replace(u'/', QStringLiteral("__"));
}

std::optional<QString> ObjectID::safeFolderName() const
{
    const QString name = folderName();
    // ".." has no slash to replace and is refused; "../x" becomes "..__x" and passes.
    if (name.isEmpty() || name == u"." || name == u".." || name.contains(u'/') || name.contains(u'\\')
        || name.contains(QChar(u'\0')))
        return std::nullopt;
    return name;
}

} // namespace TarvelKit
