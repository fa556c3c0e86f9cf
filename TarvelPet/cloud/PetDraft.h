#pragma once

// A drawn pet that is not installed yet: a saved package folder, its manifest and the drawn still.
// The generators draw them (generation/PetGenerator.h), the pet forge installs them, and an
// adoption from the adoption centre prepares one from the sample cat (cloud/CloudAccount.h).

#include <ObjectManifest.h>

#include <QImage>
#include <QString>

struct PetDraft {
    QString folder;
    TarvelKit::ObjectManifest manifest;
    QImage still;
};
