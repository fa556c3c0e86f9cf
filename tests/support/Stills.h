#pragma once

// Waiting for the pictures of pieces: on the main thread a still, pose or thumbnail not decoded yet
// is null and comes later from its worker (ObjectArt). A test that checks what a view shows of a
// picture waits for it first, as a user waits for a card to fill in.

#include "life/ObjectArt.h"

#include <QTest>

namespace Stills {

// Waits until no still, thumbnail or header is on its way to the main thread; false on the timeout.
inline bool waitForArrivals(int timeoutMs = 60000)
{
    return QTest::qWaitFor([] { return ObjectArt::picturesArriving() == 0; }, timeoutMs);
}

// The still (or pose) picture of a file once it has arrived: asked for, waited for, asked again.
inline QImage arrivedImage(const QString& path)
{
    if (QImage image = ObjectArt::image(path); !image.isNull())
        return image;
    waitForArrivals();
    return ObjectArt::image(path);
}

// The trimmed thumbnail of a file once it has arrived.
inline QImage arrivedThumbnail(const QString& path)
{
    if (QImage image = ObjectArt::thumbnail(path); !image.isNull())
        return image;
    waitForArrivals();
    return ObjectArt::thumbnail(path);
}

// The width / height of a package's still once its header has been read: on the main thread it is
// read on the worker, and 1 stands until then.
inline double arrivedAspect(const TarvelKit::ObjectPackage& package)
{
    ObjectArt::aspectRatio(package);
    waitForArrivals();
    return ObjectArt::aspectRatio(package);
}

} // namespace Stills
