/*
 * Words the refusal to change another account's piece: about() reduces the manifest to whether it
 * lacks the "pet" tag, and describe() picks the sentence by that flag, translating it at each
 * call.
 */
#include "AnotherAccountsPet.h"

#include <QCoreApplication>

AnotherAccountsPet AnotherAccountsPet::about(const TarvelKit::ObjectManifest& manifest)
{
    AnotherAccountsPet refusal;
    refusal.m_piece = !manifest.hasTag(QStringLiteral("pet"));
    return refusal;
}

QString AnotherAccountsPet::describe() const
{
    if (m_piece)
        return QCoreApplication::translate("CloudPet",
                                           "Someone else on this computer made this, so it can't be changed from this account.");
    return QCoreApplication::translate("CloudPet", "This pet belongs to another account, so it can't be changed from this one.");
}
