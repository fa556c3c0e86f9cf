// The settings panel of a placed piece: what each parameter's editor shows, that every change is
// stored in the placed instance and saved, that times are stored the same in every language, and
// that the form is drawn in the design colours of the light and the dark appearance.
#include "StageWorld.h"
#include "life/ObjectPanel.h"
#include "ui/DS.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QQmlEngine>
#include <QLocale>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace StageTest;
using Control = ObjectPanel::Control;

namespace {

const QString lampID = QStringLiteral("test/lamp");
const QString vaseID = QStringLiteral("test/vase");

LocalizedText text(const char* english) { return LocalizedText{{QStringLiteral("en"), QString::fromUtf8(english)}}; }

Param param(const char* id, const char* kind, std::optional<JSONValue> fallback = {}, std::optional<double> min = {},
            std::optional<double> max = {}, std::optional<std::vector<QString>> options = {})
{
    return Param(QString::fromLatin1(id), ParamKind(QString::fromLatin1(kind)), text(id), std::move(fallback), min, max,
                 std::move(options));
}

const std::vector<QString> colours{QStringLiteral("red"), QStringLiteral("green"), QStringLiteral("blue")};

// The lamp's parameters, one for each editor and fallback worth telling apart.
std::vector<Param> lampParams()
{
    return {
        param("on", "toggle", JSONValue(true)),
        param("dim", "toggle"),
        param("level", "number", JSONValue(4.0), 0, 10),
        param("bare", "number", {}, 0, 10),
        param("fixed", "number", JSONValue(2.0), 5, 5),
        param("count", "number"),
        param("span", "duration", {}, 0, 60),
        param("colour", "choice", {}, {}, {}, colours),
        param("empty", "choice"),
        param("alarm", "time"),
        param("note", "text"),
        param("mood", "feeling"),
    };
}

struct PanelTest : ::testing::Test {
    World world;
    std::vector<Instance> placed;

    void SetUp() override
    {
        ObjectManifest lamp = manifest(lampID, "Lamp", {});
        lamp.version = QStringLiteral("2.3.1");
        lamp.interaction.params = lampParams();
        for (const char* name : {"wave", "sit", "blink"})
            lamp.look.clips[QString::fromLatin1(name)] = clip(Clip::Span::once(QStringLiteral("stand")));
        lamp.look.clips.erase(QStringLiteral("idle"));
        world.add(lamp);
        ObjectManifest vase = manifest(vaseID, "Vase", {});
        vase.look.clips.clear();
        world.add(vase);
        world.add(manifest(QStringLiteral("local/clock"), "Clock", {QStringLiteral("local-tool")}));
        placed = world.open({{lampID, 0.3}, {vaseID, 0.6}, {QStringLiteral("local/clock"), 0.8}});
    }

    static ObjectManifest manifest(const QString& id, const char* name, std::vector<QString> tags)
    {
        return StageTest::manifest(id, QString::fromLatin1(name), std::move(tags));
    }

    const Param& lampParam(const char* id)
    {
        static const std::vector<Param> params = lampParams();
        return *std::find_if(params.begin(), params.end(), [&](const Param& p) { return p.id == QLatin1String(id); });
    }

    // Stores raw values in the lamp's params, as another panel or an older version would have.
    void store(std::map<QString, JSONValue> params)
    {
        std::vector<Instance> next = world.shelf->instances();
        next[0].params = std::move(params);
        world.shelf->setInstances(next);
        ASSERT_TRUE(world.shelf->save());
    }

    std::map<QString, JSONValue> savedParams() { return world.saved()[0].params; }
};

struct DefaultLocale {
    QLocale previous;
    explicit DefaultLocale(const QLocale& locale) { QLocale::setDefault(locale); }
    ~DefaultLocale() { QLocale::setDefault(previous); }
};

TEST_F(PanelTest, EachParameterGetsItsEditorAndReadsItsFallbacks)
{
    store({{QStringLiteral("dim"), JSONValue(QStringLiteral("true"))},
           {QStringLiteral("colour"), JSONValue(3.0)},
           {QStringLiteral("count"), JSONValue(QStringLiteral("seven"))},
           {QStringLiteral("alarm"), JSONValue(QStringLiteral("19:30"))},
           {QStringLiteral("note"), JSONValue(QStringLiteral("hello"))}});
    ObjectPanel panel(placed[0].id(), world.package(placed[0]), *world.shelf);

    struct Case {
        const char* id;
        Control control;
        QVariant shown;
    } cases[] = {
        {"on", Control::toggle, true},                 // the default
        {"dim", Control::toggle, false},               // the text "true" is not on
        {"level", Control::slider, 4.0},               // the default
        {"bare", Control::slider, 0.0},                // no value, no default: min
        {"fixed", Control::stepper, 2.0},              // min = max: a stepper
        {"count", Control::stepper, 0.0},              // a text where a number belongs: 0 without min
        {"span", Control::slider, 0.0},
        {"colour", Control::picker, "red"},            // a number where a choice belongs: the first option
        {"empty", Control::picker, ""},                // no options at all
        {"alarm", Control::time, QTime(19, 30)},
        {"note", Control::text, "hello"},
        {"mood", Control::text, ""},                   // an unknown kind gets a text field
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const Param& p = lampParam(c.id);
        EXPECT_EQ(ObjectPanel::control(p), c.control);
        switch (c.control) {
        case Control::toggle: EXPECT_EQ(panel.toggleValue(p), c.shown.toBool()); break;
        case Control::slider:
        case Control::stepper: EXPECT_EQ(panel.numberValue(p), c.shown.toDouble()); break;
        case Control::time: EXPECT_EQ(panel.timeValue(p), c.shown.toTime()); break;
        default: EXPECT_EQ(panel.choiceValue(p), c.shown.toString());
        }
    }
    // A time that is missing, not a text or not a time shows 08:00.
    for (const JSONValue& stored : {JSONValue(), JSONValue(7.0), JSONValue(QStringLiteral("7 o'clock"))}) {
        store({{QStringLiteral("alarm"), stored}});
        EXPECT_EQ(panel.timeValue(lampParam("alarm")), QTime(8, 0));
    }
}

TEST_F(PanelTest, ClipsAreListedByNameAndTheVersionShown)
{
    EXPECT_EQ(ObjectPanel(placed[0].id(), world.package(placed[0]), *world.shelf).clipList(),
              QStringLiteral("blink, sit, wave"));
    EXPECT_EQ(ObjectPanel(placed[1].id(), world.package(placed[1]), *world.shelf).clipList(),
              QStringLiteral("None yet"));
    EXPECT_EQ(ObjectPanel(placed[0].id(), world.package(placed[0]), *world.shelf).version(), QStringLiteral("2.3.1"));
}

TEST_F(PanelTest, EveryChangeIsStoredInThePlacedInstanceAndSaved)
{
    ObjectPanel panel(placed[0].id(), world.package(placed[0]), *world.shelf);
    QSignalSpy changed(&panel, &ObjectPanel::changed);
    panel.setToggle(QStringLiteral("dim"), true);
    panel.setNumber(QStringLiteral("level"), 7.25); // a slider writes the value unrounded
    panel.setNumber(QStringLiteral("fixed"), 9);     // a stepper may leave min … max
    panel.setText(QStringLiteral("colour"), QStringLiteral("blue"));
    const auto params = savedParams();
    EXPECT_EQ(params.at(QStringLiteral("dim")), JSONValue(true));
    EXPECT_EQ(params.at(QStringLiteral("level")), JSONValue(7.25));
    EXPECT_EQ(params.at(QStringLiteral("fixed")), JSONValue(9.0));
    EXPECT_EQ(params.at(QStringLiteral("colour")), JSONValue(QStringLiteral("blue")));
    EXPECT_EQ(world.placed(placed[0].id())->params, params);
    EXPECT_EQ(changed.count(), 4);
    // The other pieces are untouched.
    EXPECT_TRUE(world.saved()[1].params.empty());

    // A piece taken away shows the defaults and drops edits.
    world.shelf->remove(placed[0].id());
    EXPECT_TRUE(panel.toggleValue(lampParam("on")));
    EXPECT_EQ(panel.numberValue(lampParam("level")), 4.0);
    panel.setNumber(QStringLiteral("level"), 1);
    EXPECT_EQ(world.saved().size(), 2u);
}

TEST_F(PanelTest, AReadOnlyWorldDropsEdits)
{
    const auto list = world.openBroken({{lampID, 0.3}});
    ObjectPanel panel(list[0].id(), world.package(list[0]), *world.shelf);
    panel.setToggle(QStringLiteral("dim"), true);
    EXPECT_FALSE(panel.toggleValue(lampParam("dim")));
    EXPECT_TRUE(world.shelf->instances()[0].params.empty());
}

// Times are written and read as "HH:mm" with plain digits, whatever the user's language: a time
// written in the user's own digits could not be read back by the piece's actions.
TEST_F(PanelTest, TimesRoundTripInEveryLanguage)
{
    for (const char* name : {"de_DE", "ar_EG", "fa_IR", "hi_IN", "en_US"}) {
        SCOPED_TRACE(name);
        DefaultLocale locale{QLocale(QString::fromLatin1(name))};
        ObjectPanel panel(placed[0].id(), world.package(placed[0]), *world.shelf);
        panel.setTime(QStringLiteral("alarm"), 7, 5);
        EXPECT_EQ(savedParams().at(QStringLiteral("alarm")), JSONValue(QStringLiteral("07:05")));
        EXPECT_EQ(panel.timeHour(QStringLiteral("alarm")), 7);
        EXPECT_EQ(panel.timeMinute(QStringLiteral("alarm")), 5);
        store({{QStringLiteral("alarm"), JSONValue(QStringLiteral("23:59"))}});
        EXPECT_EQ(panel.timeValue(lampParam("alarm")), QTime(23, 59));
    }
    EXPECT_EQ(ObjectPanel::timeText(QTime(0, 0)), QStringLiteral("00:00"));
    EXPECT_FALSE(ObjectPanel::parseTime(QStringLiteral("24:00")));
}

TEST_F(PanelTest, NumbersBesideTheSliderFollowTheLocale)
{
    ObjectPanel panel(placed[0].id(), world.package(placed[0]), *world.shelf);
    {
        DefaultLocale locale{QLocale(QStringLiteral("de_DE"))};
        EXPECT_EQ(panel.sliderText(2.5), QStringLiteral("2,5"));
        EXPECT_EQ(panel.sliderText(3.04), QStringLiteral("3"));
        EXPECT_EQ(panel.sliderText(1234.56), QStringLiteral("1.234,6"));
        EXPECT_EQ(panel.stepperText(-3), QStringLiteral("-3"));
    }
    EXPECT_EQ(panel.sliderText(9.96), QStringLiteral("10"));
}

// MARK: - The popup

QQuickItem* findItem(QQuickItem* item, const QString& name)
{
    if (item->objectName() == name)
        return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = findItem(child, name))
            return found;
    return nullptr;
}

QQuickItem* child(QQuickView* view, const QString& name) { return findItem(view->rootObject(), name); }

void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

TEST_F(PanelTest, ThePopupShowsOneRowPerParameterAndWritesThroughTheStore)
{
    QQuickView* view = openObjectPanel(placed[0].id(), QRect(200, 700, 80, 80), *world.shelf);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->errors().isEmpty()) << view->errors().first().toString().toStdString();
    QQuickItem* root = view->rootObject();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->width(), 300);
    EXPECT_TRUE(view->flags() & Qt::Popup);

    EXPECT_TRUE(child(view, QStringLiteral("settingsHeader"))->isVisible());
    for (const char* row : {"control.on", "control.level", "value.fixed", "control.colour", "hour.alarm",
                            "control.note", "control.mood"})
        EXPECT_NE(child(view, QString::fromLatin1(row)), nullptr) << row;
    EXPECT_EQ(child(view, QStringLiteral("clipList"))->property("text").toString(), QStringLiteral("blink, sit, wave"));
    EXPECT_EQ(child(view, QStringLiteral("version"))->property("text").toString(), QStringLiteral("2.3.1"));

    // A click on the switch stores the bool; a change made elsewhere shows at once.
    QQuickItem* dim = child(view, QStringLiteral("control.dim"));
    ASSERT_NE(dim, nullptr);
    EXPECT_FALSE(dim->property("checked").toBool());
    QTest::mouseClick(view, Qt::LeftButton, {}, dim->mapToScene(QPointF(dim->width() / 2, dim->height() / 2)).toPoint());
    settle();
    EXPECT_EQ(savedParams().at(QStringLiteral("dim")), JSONValue(true));
    store({{QStringLiteral("dim"), JSONValue(false)}, {QStringLiteral("fixed"), JSONValue(12.0)}});
    settle();
    EXPECT_FALSE(dim->property("checked").toBool());
    EXPECT_EQ(child(view, QStringLiteral("value.fixed"))->property("text").toString(), QStringLiteral("fixed: 12"));

    // The stepper steps by one from the stored value.
    QQuickItem* up = child(view, QStringLiteral("up.fixed"));
    QTest::mouseClick(view, Qt::LeftButton, {}, up->mapToScene(QPointF(up->width() / 2, up->height() / 2)).toPoint());
    settle();
    EXPECT_EQ(savedParams().at(QStringLiteral("fixed")), JSONValue(13.0));
    view->close();
}

TEST_F(PanelTest, ThePopupsTimeIsStoredInPlainDigitsInArabic)
{
    DefaultLocale locale{QLocale(QStringLiteral("ar_EG"))};
    QQuickView* view = openObjectPanel(placed[0].id(), QRect(200, 700, 80, 80), *world.shelf);
    ASSERT_NE(view, nullptr);
    QQuickItem* hour = child(view, QStringLiteral("hour.alarm"));
    ASSERT_NE(hour, nullptr);
    EXPECT_EQ(hour->property("value").toInt(), 8);
    view->requestActivate();
    hour->forceActiveFocus();
    QTest::keyClick(view, Qt::Key_Up);
    settle();
    EXPECT_EQ(savedParams().at(QStringLiteral("alarm")), JSONValue(QStringLiteral("09:00")));
    view->close();
}

// The largest difference of one channel between two colours.
int channelDistance(QColor a, QColor b)
{
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

// The pixel of the item's frame that differs most from `ground`: for a text, a pixel of its glyphs.
QColor inkOf(const QImage& image, QQuickItem* item, const QColor& ground)
{
    const QRect frame = item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toAlignedRect() & image.rect();
    QColor ink = ground;
    for (int y = frame.top(); y <= frame.bottom(); ++y)
        for (int x = frame.left(); x <= frame.right(); ++x)
            if (const QColor c = image.pixelColor(x, y); channelDistance(c, ground) > channelDistance(ink, ground))
                ink = c;
    return ink;
}

struct Appearance {
    bool windows = DS::shared().dark();
    bool ledge = DS::ledge().dark();
    ~Appearance()
    {
        DS::shared().setDark(windows);
        DS::ledge().setDark(ledge);
    }
};

// Shown from the ledge, the panel takes the ledge's appearance (the desktop's), whatever the
// windows show.
TEST_F(PanelTest, ThePanelIsDrawnInTheDesignColoursOfBothAppearances)
{
    Appearance restore;
    DS::ledge().setDark(false);
    DS::shared().setDark(true);
    QQuickView* view = openObjectPanel(placed[0].id(), QRect(200, 700, 80, 80), *world.shelf);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->errors().isEmpty()) << view->errors().first().toString().toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
    QQuickItem* label = child(view, QStringLiteral("versionLabel"));
    QQuickItem* card = child(view, QStringLiteral("infoCard"));
    ASSERT_NE(label, nullptr);
    ASSERT_NE(card, nullptr);

    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        DS::ledge().setDark(dark);
        DS::shared().setDark(!dark);
        settle();
        const QImage shot = view->grabWindow();
        ASSERT_FALSE(shot.isNull());
        const QString file = QDir(QCoreApplication::applicationDirPath())
                                 .filePath(dark ? QStringLiteral("object-panel-dark.png") : QStringLiteral("object-panel-light.png"));
        EXPECT_TRUE(shot.save(file)) << file.toStdString();

        // The form's own ground, inside its outline, below the last card.
        const QColor background = ds::toColor(ds::resolve(ds::ColorToken::background, dark));
        const QPoint ground(shot.width() / 2, shot.height() - int(ds::space::xs));
        EXPECT_EQ(shot.pixelColor(ground).rgb(), background.rgb());
        // The cards stand on the surface colour, their labels in the text colour.
        const QColor surface = ds::toColor(ds::resolve(ds::ColorToken::surface, dark));
        const QPointF inCard = card->mapToScene(QPointF(card->width() - ds::space::xs, ds::space::xs));
        EXPECT_EQ(shot.pixelColor(inCard.toPoint()).rgb(), surface.rgb());
        const QColor text = ds::toColor(ds::resolve(ds::ColorToken::text, dark));
        EXPECT_LE(channelDistance(inkOf(shot, label, surface), text), 12) << inkOf(shot, label, surface).name().toStdString();
    }
    view->close();
}

TEST_F(PanelTest, APieceWithoutParametersShowsNoSettingsAndATool)
{
    QQuickView* view = openObjectPanel(placed[1].id(), QRect(400, 400, 80, 80), *world.shelf);
    ASSERT_NE(view, nullptr);
    // Above the piece and centred on it.
    EXPECT_LT(view->geometry().bottom(), 400);
    EXPECT_NEAR(view->x() + view->width() / 2.0, 440, 1);
    EXPECT_FALSE(child(view, QStringLiteral("settingsHeader"))->isVisible());
    EXPECT_EQ(child(view, QStringLiteral("clipList"))->property("text").toString(), QStringLiteral("None yet"));

    // Opening another closes the first.
    QPointer<QQuickView> first(view);
    ASSERT_NE(openObjectPanel(placed[0].id(), QRect(200, 700, 80, 80), *world.shelf), nullptr);
    settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());

    // A local tool's panel is the tool lab's, opened with the tool's key.
    std::vector<QString> keys;
    openToolSettings = [&keys](const QString& key, const QUuid&, const QRect&) { keys.push_back(key); };
    EXPECT_EQ(openObjectPanel(placed[2].id(), QRect(600, 700, 80, 80), *world.shelf), nullptr);
    openToolSettings = nullptr;
    EXPECT_EQ(keys, std::vector<QString>{QStringLiteral("clock")});
    EXPECT_EQ(openObjectPanel(QUuid::createUuid(), QRect(), *world.shelf), nullptr);
}

// The tag alone makes no tool: a piece from elsewhere tagged as one, whose id would name the lab's
// tool "clock" once its first six characters are dropped, gets its own panel and opens no tool's.
TEST_F(PanelTest, ATaggedPieceFromElsewhereOpensItsOwnPanel)
{
    world.add(manifest(QStringLiteral("acme/xclock"), "Not a clock", {QStringLiteral("local-tool")}));
    const auto impostor = world.open({{lampID, 0.3}, {QStringLiteral("acme/xclock"), 0.5}});
    std::vector<QString> keys;
    openToolSettings = [&keys](const QString& key, const QUuid&, const QRect&) { keys.push_back(key); };
    QQuickView* view = openObjectPanel(impostor[1].id(), QRect(400, 400, 80, 80), *world.shelf);
    openToolSettings = nullptr;
    EXPECT_EQ(keys, std::vector<QString>{});
    ASSERT_NE(view, nullptr);
    EXPECT_NE(child(view, QStringLiteral("clipList")), nullptr);
    // Its engine is one of the app's, whose network refuses every address.
    EXPECT_NE(view->engine()->networkAccessManagerFactory(), nullptr);
    view->close();
}

} // namespace
