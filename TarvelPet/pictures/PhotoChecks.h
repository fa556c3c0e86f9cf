#pragma once

// Photo checks: whether a photo shows an animal, a plant or a toy at all, and whether its animal is
// a cat or a dog. The cloud generator's recognition of the photos chosen for a new pet runs both.
//
// A PhotoClassifier names what a photo shows as labels with confidences; fixed word rules decide on
// them. The default classifier finds cat faces with opencv-data's cascades and answers a "cat"
// label for a face; otherwise it cannot tell. A check that cannot tell does not warn: an empty
// answer, like a failing classifier, gives "any" and "shows a subject".
//
// Both checks run on a worker thread of Qt's global pool, never on the caller's thread, even when
// the caller blocks on the result; their futures are safe to await from the main thread (QCoro
// awaits QFuture).

#include <QFuture>
#include <QString>
#include <memory>
#include <vector>

// One thing a classifier sees in a photo, with its confidence (0…1).
struct PhotoLabel {
    QString identifier;
    float confidence = 0;
};

// Names what a photo shows. Implementations must be safe to call from several threads at once.
class PhotoClassifier {
public:
    virtual ~PhotoClassifier() = default;
    // The labels of the photo file, the most confident first; empty when it cannot tell. May throw.
    virtual std::vector<PhotoLabel> classify(const QString& path) const = 0;
};

// Cat faces, found by a Haar cascade of opencv-data on the photo reduced to at most 1,024 pixels.
// One "cat" label of confidence 1 when a face is found, else nothing. Throws when the cascade file
// cannot be loaded or the photo cannot be read.
class CatFaceClassifier : public PhotoClassifier {
public:
    // opencv-data's cascade for cat faces seen from the front.
    static QString defaultCascade();
    explicit CatFaceClassifier(QString cascadeFile = defaultCascade());
    ~CatFaceClassifier() override;
    std::vector<PhotoLabel> classify(const QString& path) const override;

private:
    struct Detector;
    QString m_cascadeFile;
    std::unique_ptr<Detector> m_detector;
};

namespace PhotoChecks {

// The words that make a label a subject, tested in this order.
extern const std::vector<QString> subjectWords;

// The rules, on labels in the classifier's order:
// - showsSubject: some label with confidence above 0.15 holds a subject word (case-sensitive
//   substring: "catamaran" holds "cat"); no label at all means the classifier could not tell: true.
// - animalKind: among the labels with confidence above 0.1, the first that holds "cat", "kitten" or
//   "feline" gives "cat", else one that holds "dog", "puppy" or "canine" gives "dog"; else "any".
bool showsSubject(const std::vector<PhotoLabel>& labels);
QString animalKind(const std::vector<PhotoLabel>& labels);

// The shared default classifier (CatFaceClassifier).
std::shared_ptr<const PhotoClassifier> defaultClassifier();

} // namespace PhotoChecks

// Whether the photo shows an animal, a plant or a toy; true when the classifier fails or cannot
// tell. Runs on a worker thread.
QFuture<bool> photoShowsSubject(const QString& path,
                                std::shared_ptr<const PhotoClassifier> classifier = PhotoChecks::defaultClassifier());

// "cat", "dog" or "any" ("any" when the classifier fails or cannot tell). Runs on a worker thread.
QFuture<QString> photoAnimalKind(const QString& path,
                                 std::shared_ptr<const PhotoClassifier> classifier = PhotoChecks::defaultClassifier());
