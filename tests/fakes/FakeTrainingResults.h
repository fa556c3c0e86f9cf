#pragma once

// What the stand-in backend's generation service draws for a training step, made from the step's
// own pictures so that the app takes it as the pet's: a pose step gets its first picture (the
// pet's base plate) back as the drawn pose; a move step gets a short H.264 video of the pet on
// chroma green, made from its start picture (and end picture), in which something moves as the
// move's kind needs: a loop bobs and comes back to its first frame, a move that plays once or a
// transition bobs once and fades into its end picture, and a gait stands, walks on the spot
// (its paws slide back and swing forward in turn) and stands again.
//
// Main thread only (the video is encoded in the calling thread).

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <map>
#include <optional>

class FakeTrainingResults {
public:
    // `profile`: the app's generation profile (JSON), which tells each move's kind; `folder`: where
    // videos are written while they are encoded.
    FakeTrainingResults(const QString& profile, QString folder);

    // The result of the "generate/step" request `body` and its name's ending ("png", "mp4");
    // none for a step whose pictures cannot be read.
    struct Result {
        QByteArray bytes;
        QString extension;
    };
    std::optional<Result> make(const QJsonObject& body) const;

private:
    std::map<QString, QString> m_kinds; // move name → "loop", "once", "transition", "gait"
    QString m_folder;
};
