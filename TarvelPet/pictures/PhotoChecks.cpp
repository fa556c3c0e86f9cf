/*
 * Turns a photo file into two answers: whether it shows a subject, and whether its animal is a cat
 * or a dog. Each check queues a task on Qt's global pool; the task asks the classifier for labels
 * and passes them to the word rules in PhotoChecks, and the answer returns through a future. A
 * missing or throwing classifier yields no labels and falls back to the lenient answer. Tasks
 * given the default classifier share one instance, and so one face finder, made under a once flag.
 */
#include "PhotoChecks.h"

#include "MediaEngine.h"
#include "Raster.h"

#include <QFile>
#include <QThreadPool>
#include <QPromise>
#include <mutex>
#include <stdexcept>

namespace {

constexpr float subjectConfidence = 0.15f;
constexpr float animalConfidence = 0.1f;

// The photo is searched at this size at most: faces a tenth of it or larger are found.
constexpr int searchSide = 1024;
constexpr int smallestFaceDivisor = 10;
constexpr int smallestFace = 24;

bool holdsAny(const QString& identifier, std::initializer_list<QLatin1StringView> words)
{
    for (const auto word : words)
        if (identifier.contains(word, Qt::CaseSensitive))
            return true;
    return false;
}

} // namespace

// OpenCV's cascade, made on first use (opening the media module); it loads its file on its
// first search.
struct CatFaceClassifier::Detector {
    std::once_flag once;
    // Null until the first search, and still null afterwards when the media module gave no engine.
    std::unique_ptr<media::FaceFinder> faces;
};

QString CatFaceClassifier::defaultCascade()
{
    // The macro must expand to a string literal, since it is joined to the file name at compile
    // time.
    return QStringLiteral(TARVEL_CASCADES_DIR "/haarcascade_frontalcatface_extended.xml");
}

CatFaceClassifier::CatFaceClassifier(QString cascadeFile)
    : m_cascadeFile(std::move(cascadeFile))
    , m_detector(std::make_unique<Detector>())
{
}

// Defined here because destroying the unique_ptr needs the complete Detector, which the header
// only declares.
CatFaceClassifier::~CatFaceClassifier() = default;

std::vector<PhotoLabel> CatFaceClassifier::classify(const QString& path) const
{
    const QImage photo = Raster::thumbnail(path, searchSide);
    if (photo.isNull())
        throw RasterError(RasterError::Kind::unreadable);
    const QImage grey = photo.convertToFormat(QImage::Format_Grayscale8);
    // A tenth of the shorter side, but at least 24: a 1024×768 photo gives 76, a 200×150 one gives
    // 24 rather than 15.
    const int smallest = std::max(smallestFace, std::min(grey.width(), grey.height()) / smallestFaceDivisor);
    // Concurrent tasks may arrive here together: one makes the finder while the others wait. A
    // missing engine still completes the call, so it is not tried again and later searches throw
    // below.
    std::call_once(m_detector->once, [&] {
        if (media::Engine* engine = media::engine())
            m_detector->faces = engine->faceFinder(m_cascadeFile);
    });
    if (!m_detector->faces)
        throw std::runtime_error(media::loadError().toStdString());
    // An empty optional means the cascade did not load, which is distinct from a count of zero.
    const std::optional<int> faces = m_detector->faces->count(grey, smallest);
    if (!faces)
        throw std::runtime_error("The cat-face cascade could not be loaded: " + m_cascadeFile.toStdString());
    if (*faces == 0)
        return {};
    // One label however many faces were counted; its confidence passes both thresholds.
    return {PhotoLabel{QStringLiteral("cat"), 1.0f}};
}

namespace PhotoChecks {

const std::vector<QString> subjectWords = {
    QStringLiteral("animal"), QStringLiteral("mammal"), QStringLiteral("cat"),     QStringLiteral("dog"),
    QStringLiteral("feline"), QStringLiteral("canine"), QStringLiteral("bird"),    QStringLiteral("rabbit"),
    QStringLiteral("rodent"), QStringLiteral("hamster"), QStringLiteral("fish"),   QStringLiteral("reptile"),
    QStringLiteral("turtle"), QStringLiteral("insect"), QStringLiteral("horse"),   QStringLiteral("pet"),
    QStringLiteral("plant"),  QStringLiteral("flower"), QStringLiteral("tree"),    QStringLiteral("succulent"),
    QStringLiteral("cactus"), QStringLiteral("toy"),    QStringLiteral("teddy"),
};

bool showsSubject(const std::vector<PhotoLabel>& labels)
{
    if (labels.empty())
        return true;
    for (const auto& label : labels) {
        // Written as a negation so that a NaN confidence is skipped too.
        if (!(label.confidence > subjectConfidence))
            continue;
        for (const auto& word : subjectWords)
            if (label.identifier.contains(word, Qt::CaseSensitive))
                return true;
    }
    // Labels that are all weak or unmatched give false, unlike an empty list: a lone "cat" at 0.12
    // fails here, yet animalKind accepts it.
    return false;
}

QString animalKind(const std::vector<PhotoLabel>& labels)
{
    // Label order outranks the kind: "dog" before "cat" gives "dog". Only within a single label is
    // cat tested first.
    for (const auto& label : labels) {
        if (!(label.confidence > animalConfidence))
            continue;
        if (holdsAny(label.identifier, {QLatin1StringView("cat"), QLatin1StringView("kitten"), QLatin1StringView("feline")}))
            return QStringLiteral("cat");
        if (holdsAny(label.identifier, {QLatin1StringView("dog"), QLatin1StringView("puppy"), QLatin1StringView("canine")}))
            return QStringLiteral("dog");
    }
    return QStringLiteral("any");
}

std::shared_ptr<const PhotoClassifier> defaultClassifier()
{
    static const auto classifier = std::make_shared<const CatFaceClassifier>();
    return classifier;
}

} // namespace PhotoChecks

namespace {

// The classifier's labels, or none when it failed.
std::optional<std::vector<PhotoLabel>> labelsOf(const QString& path, const PhotoClassifier& classifier)
{
    // onWorker has no handler around the work, so the failure becomes an empty optional here.
    try {
        return classifier.classify(path);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

namespace {

// Runs the work on a thread of Qt's global pool. The future is fed through a promise so that a
// caller blocking on result() waits for the worker; a task started by QtConcurrent::run would be
// taken over and run on the waiting thread when it has not started yet.
template<typename T, typename Work>
QFuture<T> onWorker(Work work)
{
    // Shared because QPromise cannot be copied, and the task must keep it alive after this
    // function returns.
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    // Started before the task is queued, so a caller that blocks at once finds a running future
    // and waits for it.
    promise->start();
    QThreadPool::globalInstance()->start([promise, work = std::move(work)] {
        promise->addResult(work());
        promise->finish();
    });
    return future;
}

} // namespace

QFuture<bool> photoShowsSubject(const QString& path, std::shared_ptr<const PhotoClassifier> classifier)
{
    // Path and classifier are captured by value, as the task may outlive the caller's own.
    return onWorker<bool>([path, classifier = std::move(classifier)] {
        const auto labels = classifier ? labelsOf(path, *classifier) : std::nullopt;
        return labels ? PhotoChecks::showsSubject(*labels) : true;
    });
}

QFuture<QString> photoAnimalKind(const QString& path, std::shared_ptr<const PhotoClassifier> classifier)
{
    return onWorker<QString>([path, classifier = std::move(classifier)] {
        const auto labels = classifier ? labelsOf(path, *classifier) : std::nullopt;
        return labels ? PhotoChecks::animalKind(*labels) : QStringLiteral("any");
    });
}
