/*
 * Checks the two questions asked of a photo, whether it shows a subject and which animal it shows,
 * first against a scripted classifier and then with the cat-face classifier on a plain picture.
 * The scripted one is shared with each check, which calls it on another thread, so the tests can
 * read back where it was asked. The checks hand back their answer through a result that blocks
 * until it is ready.
 */
#include "TempFolder.h"
#include "pictures/PhotoChecks.h"

#include <QImage>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// Answers fixed labels (or fails) and remembers the thread it was asked on.
class FakeClassifier : public PhotoClassifier {
public:
    explicit FakeClassifier(std::vector<PhotoLabel> labels, bool fails = false)
        : m_labels(std::move(labels))
        , m_fails(fails)
    {
    }
    std::vector<PhotoLabel> classify(const QString&) const override
    {
        // Recorded before the possible throw, so a failing classifier still tells where it ran.
        askedOn = QThread::currentThread();
        if (m_fails)
            throw std::runtime_error("no model");
        return m_labels;
    }
    // Mutable because classify is const, and atomic because the worker writes it while the test's
    // thread reads it.
    mutable std::atomic<QThread*> askedOn = nullptr;

private:
    std::vector<PhotoLabel> m_labels;
    bool m_fails;
};

PhotoLabel label(const char* identifier, float confidence)
{
    return {QString::fromUtf8(identifier), confidence};
}

} // namespace

TEST(PhotoChecks, theWordRulesDecideOnTheLabels)
{
    struct Case {
        const char* name;
        std::vector<PhotoLabel> labels;
        bool fails;
        bool subject;
        const char* kind;
    };
    // The two questions have separate thresholds: tabby_cat at exactly 0.15 is no subject, yet its
    // kind is "cat", since kind needs only more than 0.1. No labels at all count as a subject of
    // kind "any", while car and road, labels that match nothing, give no subject.
    const Case cases[] = {
        {"confidence exactly 0.15 is no subject", {label("tabby_cat", 0.15f)}, false, false, "cat"},
        {"just above 0.15", {label("tabby_cat", 0.1501f)}, false, true, "cat"},
        {"confidence exactly 0.1 is skipped", {label("puppy", 0.1f)}, false, false, "any"},
        {"a word inside a longer word counts", {label("catamaran", 0.9f)}, false, true, "cat"},
        {"the test is case-sensitive", {label("Cat", 0.9f), label("DOG", 0.9f)}, false, false, "any"},
        {"a cat and a dog word in one label", {label("dog_and_cat", 0.8f)}, false, true, "cat"},
        {"a confident dog before a cat", {label("dog", 0.8f), label("cat", 0.7f)}, false, true, "dog"},
        {"a faint cat before a dog", {label("cat", 0.05f), label("canine", 0.5f)}, false, true, "dog"},
        {"plants and toys are subjects", {label("car", 0.9f), label("teddy_bear", 0.3f)}, false, true, "any"},
        {"nothing of interest", {label("car", 0.9f), label("road", 0.8f)}, false, false, "any"},
        {"the classifier cannot tell", {}, false, true, "any"},
        {"the classifier fails", {label("car", 0.9f)}, true, true, "any"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto classifier = std::make_shared<FakeClassifier>(c.labels, c.fails);
        // A throw inside the classifier must arrive here as the answer true; if it escaped through
        // result(), the failing case would break the test.
        EXPECT_EQ(photoShowsSubject(QStringLiteral("/photos/any.jpg"), classifier).result(), c.subject);
        EXPECT_EQ(photoAnimalKind(QStringLiteral("/photos/any.jpg"), classifier).result(), QString::fromUtf8(c.kind));
    }
}

TEST(PhotoChecks, classificationNeverRunsOnTheCallersThread)
{
    const auto classifier = std::make_shared<FakeClassifier>(std::vector{label("kitten", 0.9f)});
    // Blocking on the result at once is what would pull the work onto this thread.
    EXPECT_EQ(photoAnimalKind(QStringLiteral("a.jpg"), classifier).result(), QStringLiteral("cat"));
    QThread* asked = classifier->askedOn;
    // A null pointer would also differ from the current thread, so this must hold before the next
    // comparison means anything.
    ASSERT_NE(asked, nullptr);
    EXPECT_NE(asked, QThread::currentThread());
    classifier->askedOn = nullptr;
    EXPECT_FALSE(photoShowsSubject(QStringLiteral("a.jpg"), classifier).result()); // "kitten" is no subject word
    EXPECT_NE(classifier->askedOn.load(), QThread::currentThread());
}

TEST(PhotoChecks, theCatFaceClassifierCannotTellOnAPhotoWithoutAFace)
{
    TempFolder folder;
    QImage photo(640, 480, QImage::Format_RGB32);
    // One flat colour leaves the cascade no contrast to take for a face.
    photo.fill(QColor(120, 140, 90));
    const QString path = folder.write(QStringLiteral("lawn.png"), pngBytes(photo));

    // The cascade loads and finds nothing: no labels, so the checks do not warn.
    EXPECT_TRUE(CatFaceClassifier().classify(path).empty());
    EXPECT_EQ(photoAnimalKind(path).result(), QStringLiteral("any"));
    EXPECT_TRUE(photoShowsSubject(path).result());

    // A cascade that is not there, and a photo that is not there, are failures.
    EXPECT_ANY_THROW(CatFaceClassifier(folder.file(QStringLiteral("none.xml"))).classify(path));
    // The default cascade has already loaded above, so this failure comes from the photo alone.
    EXPECT_ANY_THROW(CatFaceClassifier().classify(folder.file(QStringLiteral("missing.jpg"))));
}
