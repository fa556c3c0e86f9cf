// The open dialogs for pictures: one filter for everything first, every kind once, no pattern
// listed twice within a filter or across the kinds, and the Pictures folder to start in.
#include "studio/PictureDialogs.h"

#include <QDir>
#include <QRegularExpression>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <set>

namespace {

// "Title (*.a *.b)" -> {"*.a", "*.b"}
QStringList patternsOf(const QString& filter)
{
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^(.+) \\(([^()]*)\\)$")).match(filter);
    return m.hasMatch() ? m.captured(2).split(u' ', Qt::SkipEmptyParts) : QStringList{};
}

} // namespace

TEST(PictureDialogs, FiltersStartWithEverythingAndListEachPatternOnce)
{
    struct Case {
        const char* name;
        QStringList filters;
        QString first;
        QStringList mustTake;
        QStringList mustNotTake;
    };
    const Case cases[] = {
        {"a photo", PictureDialogs::photoFilters(), QStringLiteral("All pictures"),
         {"*.jpg", "*.jpeg", "*.png", "*.heic", "*.heif", "*.webp", "*.gif", "*.tiff", "*.bmp"}, {"*.mp4", "*.mov"}},
        {"bring a picture", PictureDialogs::uploadFilters(), QStringLiteral("All pictures and videos"),
         {"*.jpg", "*.png", "*.heic", "*.gif", "*.apng", "*.webp", "*.mp4", "*.m4v", "*.mov"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GE(c.filters.size(), 2);
        EXPECT_TRUE(c.filters.first().startsWith(c.first + QStringLiteral(" ("))) << c.filters.first().toStdString();
        const QStringList everything = patternsOf(c.filters.first());
        for (const QString& pattern : c.mustTake)
            EXPECT_TRUE(everything.contains(pattern)) << pattern.toStdString();
        for (const QString& pattern : c.mustNotTake)
            EXPECT_FALSE(everything.contains(pattern)) << pattern.toStdString();
        EXPECT_EQ(std::set<QString>(everything.begin(), everything.end()).size(), size_t(everything.size()))
            << "a pattern twice in the first filter";
        std::set<QString> titles;
        std::set<QString> later;
        for (const QString& filter : c.filters.mid(1)) {
            const QStringList patterns = patternsOf(filter);
            ASSERT_FALSE(patterns.isEmpty()) << filter.toStdString();
            EXPECT_TRUE(titles.insert(filter.section(QStringLiteral(" ("), 0, 0)).second) << "twice: " << filter.toStdString();
            for (const QString& pattern : patterns)
                EXPECT_TRUE(everything.contains(pattern)) << pattern.toStdString() << " is not in the first filter";
            if (c.filters.size() > 3) { // one filter per kind: no pattern in two kinds
                for (const QString& pattern : patterns)
                    EXPECT_TRUE(later.insert(pattern).second) << pattern.toStdString() << " in two kinds";
            }
        }
    }
}

TEST(PictureDialogs, StartInThePicturesFolderOrHome)
{
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && QDir(pictures).exists())
        EXPECT_EQ(PictureDialogs::startFolder(), pictures);
    else
        EXPECT_EQ(PictureDialogs::startFolder(), QDir::homePath());
    EXPECT_NE(PictureDialogs::startFolder(), QDir::currentPath()) << "never the working folder";
}
