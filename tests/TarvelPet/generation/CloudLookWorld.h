#pragma once

// The world of the look-drawing and draft tests: the cloud generator's world (a signed-in client
// on the fake backend, a shelf with one pet, a forge on a test clock) whose drawn pictures are
// served over https on 127.0.0.1 by a certificate the test makes and the client trusts, the
// system's temporary folder inside the test's folder (so draft folders can be counted), and a
// photo of a pet on disk.

#include "CloudGeneratorWorld.h"
#include "ScopedEnv.h"

#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonObject>
#include <QPainter>
#include <QSslConfiguration>

inline const QString lookPath = QStringLiteral("functions/v1/api/generate/look");
inline const QString finishPath = QStringLiteral("functions/v1/api/generate/finish");

// A transparent picture with an orange disc in the middle: the service's drawing of a pet, which
// the plate keeps as it is (its margins are already transparent).
inline QImage drawnPet(QSize size = QSize(800, 600))
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(230, 120, 30));
    painter.drawEllipse(QRect(size.width() / 4, size.height() / 4, size.width() / 2, size.height() / 2));
    return image;
}

// An opaque photo whose left half is blue and right half is transparent.
inline QImage halfPhoto(QSize size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, size.width() / 2, size.height()), QColor(20, 60, 200));
    return image;
}

struct LookWorld : World {
    QString temporary = temp.file(QStringLiteral("tmp"));
    ScopedEnv temporaryFolder{"TMPDIR", QFile::encodeName(temporary)};
    QString keep = temp.file(QStringLiteral("keep"));
    QString photo = temp.file(QStringLiteral("photos/tofu.png"));
    QStringList phases;

    LookWorld()
    {
        QDir().mkpath(temporary);
        const QString tls = temp.file(QStringLiteral("tls"));
        QDir().mkpath(tls);
        EXPECT_TRUE(backend.serveResults(tls));
        // The test's authority is trusted from here on (the client's requests take the default
        // TLS configuration).
        QSslConfiguration tlsConfiguration = QSslConfiguration::defaultConfiguration();
        tlsConfiguration.addCaCertificate(backend.authority());
        QSslConfiguration::setDefaultConfiguration(tlsConfiguration);
        writeTestFile(photo, pngBytes(halfPhoto(QSize(1600, 1200))));
        backend.putResult(QStringLiteral("look.png"), pngBytes(drawnPet()));
    }

    // A drawing request: one photo, a cat card, the name "Tofu", phases recorded.
    LookRequest request(std::optional<QString> keepingIn = std::nullopt, std::optional<ObjectID> replacing = std::nullopt,
                        std::stop_token stop = {})
    {
        LookRequest r{.photos = {photo},
                      .card = PetCard(QStringLiteral("cat"), std::nullopt, {}, std::nullopt, std::nullopt, false, std::nullopt),
                      .name = QStringLiteral("Tofu"),
                      .profile = profile(),
                      .progress = [this](PetGenerationPhase phase) { phases << petGenerationPhaseTitle(phase); },
                      .keepingIn = std::move(keepingIn),
                      .replacing = std::move(replacing),
                      .stop = std::move(stop)};
        return r;
    }

    static QStringList titles(std::initializer_list<PetGenerationPhase> list)
    {
        QStringList out;
        for (PetGenerationPhase phase : list)
            out << petGenerationPhaseTitle(phase);
        return out;
    }

    // The bodies of the look requests sent so far.
    std::vector<QJsonObject> lookBodies() const
    {
        std::vector<QJsonObject> bodies;
        for (const FakeCloud::Request& r : rig.cloud.requests())
            if (r.path == lookPath)
                bodies.push_back(r.json());
        return bodies;
    }

    // The folders in the temporary folder whose names start with `prefix`.
    QStringList temporaryFolders(const QString& prefix) const
    {
        return QDir(temporary).entryList({prefix + u'*'}, QDir::Dirs | QDir::NoDotAndDotDot);
    }
};
