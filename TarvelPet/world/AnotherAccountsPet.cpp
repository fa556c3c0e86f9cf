#include "AnotherAccountsPet.h"

#include <QCoreApplication>

QString AnotherAccountsPet::describe() const
{
    return QCoreApplication::translate("CloudPet", "This pet belongs to another account, so it can't be changed from this one.");
}
