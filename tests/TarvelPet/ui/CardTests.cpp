// Cards and grids as a user sees them: compact counters, the shelf card by state in light and
// dark (PNGs under card-shots/ in the build folder), its accessibility, the grid's columns and its
// laziness, and the section header.
#include "QmlHarness.h"
#include "UiProbes.h"
#include "platform/AccessibilityDisplay.h"
#include "ui/CompactCount.h"
#include "ui/DS.h"
#include "ui/TarvelIconProvider.h"

#include <QDir>
#include <QQmlProperty>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using namespace UiProbes;

QString shotPath(const QString& name)
{
    return UiProbes::shotPath(QStringLiteral("card-shots"), name);
}







void collect(QQuickItem* item, const QString& name, QList<QQuickItem*>& into)
{
    if (!item)
        return;
    if (item->objectName() == name)
        into.append(item);
    for (QQuickItem* child : item->childItems())
        collect(child, name, into);
}

QList<QQuickItem*> allItems(QmlHarness& harness, const QString& name)
{
    QList<QQuickItem*> items;
    collect(harness.window()->contentItem(), name, items);
    return items;
}

// An attached property of an item (e.g. "Accessible.name"), read as QML reads it.
QVariant attached(QObject* object, const char* name)
{
    return QQmlProperty(object, QString::fromLatin1(name), qmlContext(object)).read();
}

QPoint sceneCentre(QQuickItem* item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

struct Appearance {
    Appearance(bool dark, bool reduceMotion = false)
    {
        DS::shared().setDark(dark);
        AccessibilityDisplay::shared().setReduceMotion(reduceMotion);
    }
    ~Appearance()
    {
        DS::shared().setDark(false);
        AccessibilityDisplay::shared().setReduceMotion(false);
    }
};

} // namespace

TEST(CompactCount, ShortNotationByLocale)
{
    struct Case {
        qint64 n;
        QLocale locale;
        const char16_t* expected;
    };
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    const Case cases[] = {
        {0, english, u"0"},
        {999, english, u"999"},
        {1000, english, u"1K"},
        {1500, english, u"1.5K"},
        {12345, english, u"12K"},
        {1000000, english, u"1M"},
        {-1500, english, u"-1.5K"},
        // German abbreviates from a million on; below it the digits stay, grouped from five on.
        {999, german, u"999"},
        {1500, german, u"1500"},
        {12345, german, u"12.345"},
        {1000000, german, u"1\u00a0Mio."},
        {2500000, german, u"2,5\u00a0Mio."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString() + " " + std::to_string(c.n));
        EXPECT_EQ(compactCount(c.n, c.locale), QString::fromUtf16(c.expected));
    }
    // Alternating locales: the formatter kept for one is not used for the other.
    EXPECT_EQ(compactCount(1500, german), QStringLiteral("1500"));
    EXPECT_EQ(compactCount(1500, english), QStringLiteral("1.5K"));
}

// The badge, the well and the "Owned" tag by state, light and dark, as drawn; the accessible name
// and value; enabled state; and the counters at the trailing edge.
TEST(ShelfCardLook, ByStateLightAndDark)
{
    using T = ds::ColorToken;
    struct Case {
        const char* state;
        bool badge;
        const char* icon; // "" for none
        std::optional<T> badgeFill;
        bool litWell; // the sprite tile takes the accent
        const char* value;
        bool enabled;
    };
    const Case cases[] = {
        {"Add", true, "plus", T::surfaceRaised, false, "", true},
        {"Added", true, "check", T::accentFill, true, "Selected", true},
        {"Working", true, "", T::surfaceRaised, false, "Working…", false},
        {"Download", true, "arrow-down", T::surfaceRaised, false, "", true},
        {"None", false, "", {}, false, "", true},
    };
    for (const bool dark : {false, true}) {
        Appearance appearance(dark, true);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.state) + (dark ? " dark" : " light"));
            QmlHarness harness;
            registerIconProvider(harness.engine());
            ASSERT_TRUE(harness.loadText(QByteArray(R"(
                import QtQuick
                import TarvelPet
                Rectangle {
                    width: 160; height: 160
                    color: DS.color.background
                    ShelfCard {
                        objectName: "card"; x: 20; y: 20; cardWidth: 120
                        title: "Mochi"; subtitle: "Animal"; owned: true
                        cardState: ShelfCard.)") + c.state + R"(
                        counts: [{ symbol: "heart", value: 1500, spoken: "1,500 likes" }]
                    }
                }
            )")) << harness.errors().toStdString();
            QQuickItem* card = harness.item("card");
            ASSERT_TRUE(card);
            ASSERT_TRUE(QTest::qWaitFor([&] { return imagesLoaded(harness.window()); }, 60000)) << "images still loading";
            const QImage shot = harness.grab(shotPath(QStringLiteral("card-%1-%2").arg(QLatin1String(c.state), dark ? "dark" : "light")));

            // Width from cardWidth, well at card proportions.
            QQuickItem* well = findItem(card, "well");
            ASSERT_TRUE(well);
            EXPECT_EQ(card->width(), 120);
            EXPECT_EQ(well->height(), 100); // 120 × 80 / 96

            // The well's fill, clear of the badge, the tag and the border: the sprite tile, its
            // tone at that height, accent-tinted for a placed piece.
            QQuickItem* tile = findItem(card, "wellFill");
            ASSERT_TRUE(tile);
            EXPECT_EQ(tile->property("lit").toBool(), c.litWell);
            const auto tileAt = [&](double y) {
                const QColor top = tile->property("topColor").value<QColor>();
                const QColor bottom = tile->property("bottomColor").value<QColor>();
                const double t = y / tile->height();
                return QColor::fromRgbF(top.redF() + (bottom.redF() - top.redF()) * t,
                                        top.greenF() + (bottom.greenF() - top.greenF()) * t,
                                        top.blueF() + (bottom.blueF() - top.blueF()) * t);
            };
            const QPoint wellProbe = well->mapToScene(QPointF(12, well->height() / 2)).toPoint();
            EXPECT_TRUE(near(shot.pixelColor(wellProbe), tileAt(well->height() / 2)));

            QQuickItem* badge = findItem(card, "badge");
            ASSERT_TRUE(badge);
            EXPECT_EQ(badge->isVisible(), c.badge);
            // 8 px in from the well's bottom-right corner.
            EXPECT_EQ(badge->x() + badge->width(), well->width() - 8);
            EXPECT_EQ(badge->y() + badge->height(), well->height() - 8);
            // The badge's disc, 3 px in from its left edge at mid height.
            const QPoint badgeProbe = badge->mapToScene(QPointF(3, badge->height() / 2)).toPoint();
            EXPECT_TRUE(near(shot.pixelColor(badgeProbe),
                             c.badgeFill ? token(*c.badgeFill, dark) : tileAt(badge->y() + badge->height() / 2)));
            QQuickItem* icon = findItem(card, "badgeIcon");
            ASSERT_TRUE(icon);
            EXPECT_EQ(icon->isVisible(), *c.icon != 0);
            if (*c.icon) {
                EXPECT_EQ(icon->property("icon").toString(), QLatin1String(c.icon));
                EXPECT_EQ(icon->property("filled").toBool(), QLatin1String(c.state) == QLatin1String("Added"));
            }
            EXPECT_EQ(findItem(card, "badgeSpinner")->isVisible(), QLatin1String(c.state) == QLatin1String("Working"));

            // The tag: accent-soft capsule in the top-right corner.
            QQuickItem* tag = findItem(card, "ownedTag");
            ASSERT_TRUE(tag);
            EXPECT_TRUE(tag->isVisible());
            EXPECT_EQ(tag->height(), 20);
            EXPECT_EQ(tag->x() + tag->width(), well->width() - 8);
            EXPECT_EQ(tag->y(), 8);
            EXPECT_TRUE(near(shot.pixelColor(tag->mapToScene(QPointF(tag->width() / 2, 3)).toPoint()), token(T::accentSoft, dark)));

            // Accessibility and the enabled state.
            EXPECT_EQ(attached(card, "Accessible.name").toString(), QStringLiteral("Mochi, Animal"));
            EXPECT_EQ(attached(card, "Accessible.description").toString(), QString::fromUtf8(c.value));
            EXPECT_EQ(card->property("accessibleValue").toString(), QString::fromUtf8(c.value));
            EXPECT_EQ(attached(card, "Accessible.selected").toBool(), QLatin1String(c.state) == QLatin1String("Added"));
            EXPECT_EQ(card->isEnabled(), c.enabled);

            // A click runs the action unless the card is working.
            QSignalSpy clicked(card, SIGNAL(clicked()));
            QTest::mouseClick(harness.window(), Qt::LeftButton, Qt::NoModifier, sceneCentre(well));
            EXPECT_EQ(clicked.count(), c.enabled ? 1 : 0);
        }
    }
}

// With counters the subtitle stops short of them and they end at the trailing edge; without, the
// subtitle has the line to itself. The counter shows the compact number or its label.
TEST(ShelfCardLook, CountersAtTheTrailingEdge)
{
    Appearance appearance(false, true);
    QmlHarness harness;
    registerIconProvider(harness.engine());
    ASSERT_TRUE(harness.loadText(R"(
        import QtQuick
        import TarvelPet
        Rectangle {
            width: 420; height: 200
            color: DS.color.background
            ShelfCard {
                objectName: "counted"; x: 10; y: 10; cardWidth: 180
                title: "A very long title that cannot fit"; subtitle: "A very long subtitle that cannot fit either"
                counts: [{ symbol: "heart", value: 1500, spoken: "1,500 likes" },
                         { symbol: "download", value: 7, spoken: "7 downloads", label: "New" }]
            }
            ShelfCard {
                objectName: "plain"; x: 220; y: 10; cardWidth: 180
                title: "Mochi"; subtitle: "A very long subtitle that cannot fit either"
            }
        }
    )")) << harness.errors().toStdString();
    harness.grab(shotPath(QStringLiteral("card-counters")));
    QQuickItem* counted = harness.item("counted");
    QQuickItem* plain = harness.item("plain");
    ASSERT_TRUE(counted && plain);

    QQuickItem* row = findItem(counted, "subtitleRow");
    QQuickItem* subtitle = findItem(counted, "subtitle");
    QQuickItem* counters = findItem(counted, "counters");
    ASSERT_TRUE(row && subtitle && counters);
    EXPECT_EQ(row->width(), 176); // 2 px in on both sides
    EXPECT_EQ(counters->x() + counters->width(), row->width());
    EXPECT_GE(counters->x() - (subtitle->x() + subtitle->width()), 20); // 8 + at least 4 + 8
    EXPECT_TRUE(subtitle->property("truncated").toBool());
    EXPECT_TRUE(findItem(counted, "title")->property("truncated").toBool());

    QList<QQuickItem*> texts;
    collect(counters, QStringLiteral("counterText"), texts);
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts[0]->property("text").toString(), QStringLiteral("1.5K"));
    EXPECT_EQ(texts[1]->property("text").toString(), QStringLiteral("New"));
    QQuickItem* heart = findItem(counters, "counter-heart");
    ASSERT_TRUE(heart);
    EXPECT_EQ(attached(heart, "Accessible.name").toString(), QStringLiteral("1,500 likes"));

    QQuickItem* plainSubtitle = findItem(plain, "subtitle");
    EXPECT_FALSE(findItem(plain, "counters")->isVisible());
    EXPECT_EQ(plainSubtitle->width(), 176);
    // The accessible name is the title and the whole subtitle, however the lines are cut.
    EXPECT_EQ(attached(plain, "Accessible.name").toString(), QStringLiteral("Mochi, A very long subtitle that cannot fit either"));
}

// Hover sets the well border to the strong border colour and back; an added card keeps its accent
// border. Reduce Motion makes the change at once.
TEST(ShelfCardLook, HoverBorder)
{
    using T = ds::ColorToken;
    Appearance appearance(false, true);
    QmlHarness harness;
    registerIconProvider(harness.engine());
    ASSERT_TRUE(harness.loadText(R"(
        import QtQuick
        import TarvelPet
        Rectangle {
            width: 300; height: 160
            color: DS.color.background
            ShelfCard { objectName: "plain"; x: 20; y: 20; title: "A" }
            ShelfCard { objectName: "added"; x: 160; y: 20; title: "B"; cardState: ShelfCard.Added }
        }
    )")) << harness.errors().toStdString();
    QQuickItem* plain = harness.item("plain");
    QQuickItem* added = harness.item("added");
    ASSERT_TRUE(plain && added);
    EXPECT_EQ(plain->width(), 96); // outside a grid
    EXPECT_EQ(findItem(plain, "well")->height(), 80);
    auto border = [](QQuickItem* card) { return card->property("wellBorderColor").value<QColor>(); };
    EXPECT_EQ(border(plain), token(T::separator, false));
    EXPECT_EQ(border(added), token(T::accentBorder, false));

    QTest::mouseMove(harness.window(), sceneCentre(plain));
    ASSERT_TRUE(QTest::qWaitFor([&] { return border(plain) == token(T::borderStrong, false); }, 60000))
        << "the hovered border stopped at " << describe(border(plain)).toStdString();
    const QImage shot = harness.grab(shotPath(QStringLiteral("card-hover")));
    // The border's left column at mid height: the strong border over the well's sprite tile,
    // whose tone is halfway down its gradient there.
    QQuickItem* well = findItem(plain, "well");
    QQuickItem* tile = findItem(plain, "wellFill");
    ASSERT_TRUE(tile);
    const QColor top = tile->property("topColor").value<QColor>();
    const QColor bottom = tile->property("bottomColor").value<QColor>();
    const QColor middle = QColor::fromRgbF((top.redF() + bottom.redF()) / 2, (top.greenF() + bottom.greenF()) / 2,
                                           (top.blueF() + bottom.blueF()) / 2);
    EXPECT_TRUE(near(shot.pixelColor(well->mapToScene(QPointF(0, 40)).toPoint()), over(token(T::borderStrong, false), middle)));
    QTest::mouseMove(harness.window(), sceneCentre(added));
    ASSERT_TRUE(QTest::qWaitFor([&] { return border(plain) == token(T::separator, false); }, 60000))
        << "the border left at " << describe(border(plain)).toStdString();
    EXPECT_EQ(border(added), token(T::accentBorder, false));
}

// Columns and cell width for a width W: n = max(1, (W + 16) / 112), c = (W − (n − 1) × 16) / n;
// cards are one cell wide and stand 16 px apart, rows 20 px apart.
TEST(CardGridLayout, ColumnsAndCellWidth)
{
    struct Case {
        int width;
        int columns;
        int cell;
    };
    const Case cases[] = {{600, 5, 107}, {200, 1, 200}, {96, 1, 96}, {208, 2, 96}, {980, 8, 108}, {50, 1, 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        QmlHarness harness;
        registerIconProvider(harness.engine());
        ASSERT_TRUE(harness.loadText(QByteArray(R"(
            import QtQuick
            import TarvelPet
            Item {
                width: 1000; height: 900
                CardGrid {
                    objectName: "grid"; width: )") + QByteArray::number(c.width) + R"(; height: 900
                    items: Array.from({ length: 12 }, (_, i) => ({ name: "Piece " + i }))
                    card: ShelfCard { required property var modelData; objectName: "card-" + index; property int index: -1; title: modelData.name }
                }
            }
        )")) << harness.errors().toStdString();
        QObject* grid = harness.find("grid");
        ASSERT_TRUE(grid);
        EXPECT_EQ(grid->property("columns").toInt(), c.columns);
        EXPECT_EQ(grid->property("cellWidth").toDouble(), c.cell);
        QQuickItem* first = findItem(harness.window()->contentItem(), "card-0");
        ASSERT_TRUE(first);
        EXPECT_EQ(first->width(), c.cell);
        EXPECT_EQ(first->property("title").toString(), QStringLiteral("Piece 0"));
        const QPointF origin = first->mapToScene(QPointF());
        if (c.columns > 1) {
            QQuickItem* second = findItem(harness.window()->contentItem(), "card-1");
            ASSERT_TRUE(second);
            EXPECT_EQ(second->mapToScene(QPointF()) - origin, QPointF(c.cell + 16, 0));
        }
        QQuickItem* below = findItem(harness.window()->contentItem(), QStringLiteral("card-%1").arg(c.columns));
        ASSERT_TRUE(below);
        EXPECT_EQ(below->property("title").toString(), QStringLiteral("Piece %1").arg(c.columns));
        EXPECT_EQ(below->mapToScene(QPointF()) - origin, QPointF(0, first->height() + 20));
    }
}

// A row limit shows the first rows × columns items; fewer items show all.
TEST(CardGridLayout, RowLimit)
{
    struct Case {
        int items;
        int rows;
        int shown;
    };
    const Case cases[] = {{20, 1, 5}, {20, 2, 10}, {3, 2, 3}, {20, 0, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.items) + " items, rows " + std::to_string(c.rows));
        QmlHarness harness;
        registerIconProvider(harness.engine());
        ASSERT_TRUE(harness.loadText(QByteArray(R"(
            import QtQuick
            import TarvelPet
            Item {
                width: 600; height: 900
                CardGrid {
                    objectName: "grid"; width: 600; height: 900
                    rows: )") + QByteArray::number(c.rows) + R"(
                    items: Array.from({ length: )" + QByteArray::number(c.items) + R"( }, (_, i) => i)
                    card: ShelfCard { required property var modelData; title: "Piece " + modelData }
                }
            }
        )")) << harness.errors().toStdString();
        EXPECT_EQ(harness.find("grid")->property("itemCount").toInt(), c.shown);
        EXPECT_EQ(allItems(harness, QStringLiteral("shelfCard")).size(), c.shown);
    }
}

// 1,000 cards in a 980 × 700 view: only the rows in view and one more are made, at the top and
// after scrolling to the end; the cards made there are the last ones.
TEST(CardGridLayout, MakesOnlyTheRowsInView)
{
    QmlHarness harness;
    registerIconProvider(harness.engine());
    ASSERT_TRUE(harness.loadText(R"(
        import QtQuick
        import TarvelPet
        CardGrid {
            objectName: "grid"; width: 980; height: 700
            items: Array.from({ length: 1000 }, (_, i) => i)
            card: ShelfCard { required property var modelData; title: "Piece " + modelData; subtitle: "Animal" }
        }
    )")) << harness.errors().toStdString();
    auto* grid = qobject_cast<QQuickItem*>(harness.find("grid"));
    ASSERT_TRUE(grid);
    ASSERT_EQ(grid->property("columns").toInt(), 8);

    // Cards made, and those of them at least partly inside the view.
    auto census = [&] {
        const QList<QQuickItem*> cards = allItems(harness, QStringLiteral("shelfCard"));
        int inView = 0;
        for (QQuickItem* card : cards) {
            const QRectF r = card->mapRectToItem(grid, QRectF(0, 0, card->width(), card->height()));
            inView += r.bottom() > 0 && r.top() < grid->height() ? 1 : 0;
        }
        return std::pair{cards, inView};
    };

    const auto [top, topInView] = census();
    ASSERT_FALSE(top.isEmpty());
    EXPECT_GE(topInView, 4 * 8); // at least four full rows fit into 700 px
    EXPECT_EQ(topInView % 8, 0);
    EXPECT_LE(top.size(), topInView + 8);

    // Part way down, between two rows.
    grid->setProperty("contentY", 20 * 150 + 77);
    QCoreApplication::processEvents();
    const auto [middle, middleInView] = census();
    EXPECT_LE(middle.size(), middleInView + 8);
    EXPECT_GE(middleInView, 4 * 8);

    QMetaObject::invokeMethod(grid, "positionViewAtEnd");
    QCoreApplication::processEvents();
    const auto [end, endInView] = census();
    EXPECT_LE(end.size(), endInView + 8);
    bool lastMade = false;
    for (QQuickItem* card : end)
        lastMade = lastMade || card->property("title").toString() == QStringLiteral("Piece 999");
    EXPECT_TRUE(lastMade);
    // 1,000 = 125 full rows: the last card ends the content.
    EXPECT_EQ(grid->property("rowCount").toInt(), 125);
}

// The header's parts shown by what is set; "See All" runs `more`.
TEST(SectionHeaderLook, PartsAndSeeAll)
{
    using T = ds::ColorToken;
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        Appearance appearance(dark, true);
        QmlHarness harness;
        registerIconProvider(harness.engine());
        ASSERT_TRUE(harness.loadText(R"(
            import QtQuick
            import TarvelPet
            Rectangle {
                width: 600; height: 100
                color: DS.color.background
                SectionHeader {
                    objectName: "full"; x: 20; y: 10; width: 560
                    title: "Starter Pieces"; symbol: "paw-print"; count: 12; detail: "Free to try"; moreShown: true
                }
                SectionHeader { objectName: "bare"; x: 20; y: 60; width: 560; title: "Materials"; symbol: "palette" }
            }
        )")) << harness.errors().toStdString();
        const QImage shot = harness.grab(shotPath(dark ? QStringLiteral("section-header-dark") : QStringLiteral("section-header-light")));
        QQuickItem* full = harness.item("full");
        QQuickItem* bare = harness.item("bare");
        ASSERT_TRUE(full && bare);
        QQuickItem* count = findItem(full, "sectionCount");
        ASSERT_TRUE(count);
        EXPECT_TRUE(count->isVisible());
        EXPECT_EQ(count->height(), 20);
        EXPECT_TRUE(near(shot.pixelColor(count->mapToScene(QPointF(4, 10)).toPoint()), token(T::surfaceSunken, dark)));
        EXPECT_TRUE(findItem(full, "sectionDetail")->isVisible());
        QQuickItem* more = findItem(full, "sectionMore");
        ASSERT_TRUE(more && more->isVisible());
        // "See All" ends at the trailing edge.
        EXPECT_EQ(more->x() + more->width(), full->width());
        QSignalSpy spy(full, SIGNAL(more()));
        QTest::mouseClick(harness.window(), Qt::LeftButton, Qt::NoModifier, sceneCentre(more));
        EXPECT_EQ(spy.count(), 1);

        EXPECT_FALSE(findItem(bare, "sectionCount")->isVisible());
        EXPECT_FALSE(findItem(bare, "sectionDetail")->isVisible());
        EXPECT_FALSE(findItem(bare, "sectionMore")->isVisible());
    }
}

// A shelf in light and dark for looking at: a header over a grid with every state, owned pieces
// and counters.
TEST(CardGallery, WritesShots)
{
    for (const bool dark : {false, true}) {
        Appearance appearance(dark, true);
        QmlHarness harness;
        registerIconProvider(harness.engine());
        ASSERT_TRUE(harness.loadText(R"(
            import QtQuick
            import TarvelPet
            Rectangle {
                width: 640; height: 420
                color: DS.color.background
                Column {
                    x: 20; y: 20; spacing: 12
                    SectionHeader {
                        width: 600; title: "Starter Pieces"; symbol: "paw-print"; count: 7; detail: "Free"; moreShown: true
                    }
                    CardGrid {
                        objectName: "grid"; width: 600; height: 340
                        items: [
                            { t: "Mochi", s: "Animal", st: ShelfCard.Add, o: false, c: [{ symbol: "heart", value: 1520, spoken: "likes" }] },
                            { t: "Biscuit", s: "Animal", st: ShelfCard.Added, o: true, c: [] },
                            { t: "Lantern", s: "Object", st: ShelfCard.Working, o: false, c: [] },
                            { t: "Rain", s: "Weather", st: ShelfCard.Download, o: false, c: [{ symbol: "download", value: 1200000, spoken: "downloads" }] },
                            { t: "Pebble", s: "Object", st: ShelfCard.None, o: true, c: [] },
                            { t: "A long name for a piece", s: "Animal · Demo", st: ShelfCard.Add, o: false, c: [{ symbol: "heart", value: 12, spoken: "likes" }] },
                            { t: "Fern", s: "Plant", st: ShelfCard.Added, o: false, c: [] }
                        ]
                        card: ShelfCard {
                            required property var modelData
                            title: modelData.t; subtitle: modelData.s; cardState: modelData.st
                            owned: modelData.o; counts: modelData.c
                            Image {
                                anchors.centerIn: parent
                                source: "image://icon/paw-print?size=40&color=%23888888"
                                sourceSize: Qt.size(40, 40)
                            }
                        }
                    }
                }
            }
        )")) << harness.errors().toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return imagesLoaded(harness.window()); }, 60000)) << "images still loading";
        const QImage shot = harness.grab(shotPath(dark ? QStringLiteral("shelf-dark") : QStringLiteral("shelf-light")));
        EXPECT_FALSE(shot.isNull());
        EXPECT_EQ(allItems(harness, QStringLiteral("shelfCard")).size(), 7);
    }
}

// The sprite tile keeps a black coat and a white one readable in both appearances, placed or
// not: at both ends of its gradient, by the WCAG contrast of the two colours, at least 3:1, what
// a person tells apart at a glance. The page's own sunken fill, which the tile replaced, fails
// the dark appearance's black coat and the light one's white coat.
TEST(SpriteTile, DarkAndLightCoatsStandOutInBothAppearances)
{
    using UiProbes::contrast;
    struct Case {
        bool dark;
        bool lit;
        QColor coat;
    };
    std::vector<Case> cases;
    for (const bool dark : {false, true})
        for (const bool lit : {false, true})
            for (const QColor& coat : {UiProbes::blackCoat(), UiProbes::whiteCoat()})
                cases.push_back({dark, lit, coat});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.dark ? "dark, " : "light, ") + (c.lit ? "placed, " : "") + describe(c.coat).toStdString());
        Appearance appearance(c.dark);
        QmlHarness harness;
        ASSERT_TRUE(harness.loadText(QStringLiteral(R"(
            import QtQuick
            import TarvelPet
            DSSpriteTile { width: 96; height: 80; lit: %1 }
        )").arg(c.lit ? "true" : "false").toUtf8())) << harness.errors().toStdString();
        for (const char* end : {"topColor", "bottomColor"}) {
            const QColor tile = harness.root()->property(end).value<QColor>();
            EXPECT_GE(contrast(c.coat, tile), 3.0) << end << " " << describe(tile).toStdString();
        }
        // What the well was before: the coat of the appearance's own tone cannot be told apart.
        if (c.dark == (c.coat == UiProbes::blackCoat())) {
            EXPECT_LT(contrast(c.coat, token(ds::ColorToken::surfaceSunken, c.dark)), 1.5);
        }
    }
}
