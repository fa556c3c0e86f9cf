// The rule that every picture from outside is decoded through Raster, in the decoder process
// (pictures/PictureDecoder.cpp, run by tarvelpet-decoder): the app's
// sources are read for any other way to decode one, and the reader is proven against a table of
// the ways around it.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "SourceScan.h"

namespace {

// The source without its comments; strings and line breaks kept.
QString codeWithoutComments(const QString& source)
{
    return SourceScan::split(source).whole;
}

QStringList matchesIn(const QString& file, const QString& code, const QRegularExpression& pattern)
{
    QStringList out;
    for (auto it = pattern.globalMatch(code); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const int line = 1 + int(code.left(m.capturedStart()).count(u'\n'));
        out << QStringLiteral("%1:%2: %3").arg(file).arg(line).arg(m.captured().simplified());
    }
    return out;
}

// Where C++ source decodes a picture: a QImageReader made in any way (its static questions about
// formats and limits decode nothing), an image handler or plug-in, QImage or QPixmap made from
// bytes or loaded from them, a QImage, QPixmap or QIcon made from a file name (a resource of the
// app's own, ":/…", excepted), `load(…)` on a picture, and the decoding libraries themselves.
QStringList cppDecodesIn(const QString& file, const QString& source)
{
    static const QRegularExpression decode(QStringLiteral(
        R"((\bQImageReader\s+\w+\s*[({;])|(\bnew\s+QImageReader\b)|(make_(unique|shared)\s*<\s*QImageReader\s*>)|)"
        R"((\bQImageReader\s*[({])|(\bQImageIO(Handler|Plugin)\b)|(\b(QImage|QPixmap)\s*::\s*fromData\s*\()|)"
        R"((\.\s*loadFromData\s*\()|)"
        R"((\b(QImage|QPixmap|QIcon)\s*(\w+\s*)?[({]\s*(QStringLiteral\s*\(\s*"(?!:/)|QLatin1String\s*\(\s*"(?!:/)|u?"(?!:/)|)"
        R"([\w.>*-]*(path|Path|file|File|name|Name|url|Url|source|Source)\w*(\(\))?\s*[,)}]))|)"
        R"((\b\w*(image|Image|picture|Picture|pixmap|Pixmap|photo|Photo|icon|Icon)\w*\s*(\.|->)\s*load\s*\()|)"
        R"((\bcv::(imread|imdecode)\b)|(\bpng_create_read_struct\b)|(\bheif_context_read_from_\w+)|)"
        R"((\bjpeg_read_header\b)|(\bWebPDecode\w*)|(\bDGifOpen\w*))"));
    return matchesIn(file, codeWithoutComments(source), decode);
}

// Where QML shows a picture file: an image item whose source is anything but the app's own
// providers and resources ("image://icon/…", "image://picture/…" — which decodes through Raster —
// "qrc:…", ":/…") or nothing, and a "file:" address written out anywhere.
QStringList qmlDecodesIn(const QString& file, const QString& source)
{
    static const QRegularExpression item(QStringLiteral(R"(\b(AnimatedImage|BorderImage|Image)\s*\{)"));
    static const QRegularExpression binding(QStringLiteral(R"(\bsource\s*:\s*([^\n;]+))"));
    static const QRegularExpression allowed(QStringLiteral(R"(^(""|"image://(icon|picture)/|"qrc:|":/))"));
    static const QRegularExpression otherwise(QStringLiteral(R"(\s:\s)"));
    static const QRegularExpression fileAddress(QStringLiteral(R"("file:)"));
    const QString code = codeWithoutComments(source);
    QStringList out = matchesIn(file, code, fileAddress);
    for (auto it = item.globalMatch(code); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // The item's own bindings: up to its closing brace, nested items left out.
        QString own;
        int depth = 1;
        for (qsizetype i = m.capturedEnd(); i < code.size() && depth > 0; ++i) {
            const QChar c = code[i];
            depth += c == u'{' ? 1 : c == u'}' ? -1 : 0;
            own += depth == 1 ? c : QChar(c == u'\n' ? u'\n' : u' ');
        }
        const QRegularExpressionMatch bound = binding.match(own);
        if (!bound.hasMatch())
            continue;
        const QString value = bound.captured(1).trimmed();
        if (allowed.match(value).hasMatch())
            continue;
        // A conditional shows one of its branches: each must be allowed.
        const QStringList branches = value.contains(u'?') ? value.section(u'?', 1).split(otherwise) : QStringList{value};
        for (const QString& branch : branches) {
            if (!allowed.match(branch.trimmed()).hasMatch()) {
                const int line = 1 + int(code.left(m.capturedStart()).count(u'\n'));
                out << QStringLiteral("%1:%2: source: %3").arg(file).arg(line).arg(value);
                break;
            }
        }
    }
    return out;
}

} // namespace

// The reader finds each way to decode a picture and passes over what only names one.
TEST(PictureRule, TheRuleFindsEveryWayToDecodeAPicture)
{
    const std::pair<const char*, int> cpp[] = {
        {"QImageReader reader(path);", 1},
        {"QImageReader reader(&buffer);", 1},
        {"QImageReader reader;", 1},
        {"auto reader = std::make_unique<QImageReader>(file);", 1},
        {"auto* reader = new QImageReader(device);", 1},
        {"const QImage picture = QImageReader(path).read();", 1},
        {"QImage picture = QImage::fromData(bytes);", 1},
        {"QPixmap icon = QPixmap::fromData(bytes, \"PNG\");", 1},
        {"image.loadFromData(bytes);", 1},
        {"QImage picture(path);", 1},
        {"const QImage still(stillPath, \"PNG\");", 1},
        {"return QImage(m_file);", 1},
        {"QPixmap shown(QStringLiteral(\"/tmp/cat.png\"));", 1},
        {"QIcon icon{iconFile};", 1},
        {"picture.load(path);", 1},
        {"m_image->load(file, \"JPG\");", 1},
        {"cv::Mat m = cv::imread(name);", 1},
        {"png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, 0, 0, 0);", 1},
        {"heif_context_read_from_file(context, path, nullptr);", 1},
        {"class SvgHandler : public QImageIOHandler {", 1},
        {"QImageReader::imageFormat(path) == \"png\"", 0},
        {"QImageReader::setAllocationLimit(64);", 0},
        {"bool isWithinLimits(QImageReader& reader);", 0},
        {"class QImageReader;", 0},
        {"#include <QImageReader>", 0},
        {"static const QImage photo(QStringLiteral(\":/tarvel/Resources/Studio/StudioPetPhoto.png\"));", 0},
        {"QImage out(width, height, QImage::Format_ARGB32);", 0},
        {"QImage copy(size, QImage::Format_RGBA8888);", 0},
        {"QImage picture = Raster::read(path);", 0},
        {"m_store.load();", 0},
        {"run->frames->load()", 0},
        {"// QImageReader reader(path); an old way", 0},
        {"/* QImage::fromData(bytes) */", 0},
    };
    for (const auto& [code, count] : cpp)
        EXPECT_EQ(cppDecodesIn(QStringLiteral("case"), QString::fromLatin1(code)).size(), count) << code;

    const std::pair<const char*, int> qml[] = {
        {R"(Image { source: "file://" + page.path })", 2},
        {R"(Image { source: store.photo })", 1},
        {R"(AnimatedImage { source: sticker.url })", 1},
        {R"(BorderImage { anchors.fill: parent; source: frame })", 1},
        {R"(Image { source: ok ? "image://picture/" + encodeURIComponent(p) : other })", 1},
        {R"(Image { source: ok ? "image://picture/" + encodeURIComponent(p) : "" })", 0},
        {R"(Image { source: "image://icon/paw-print?size=16" })", 0},
        {R"(Image { source: "qrc:/qt/qml/TarvelPet/room.png" })", 0},
        {R"(Image { width: 10; Text { text: "source: file" } })", 0},
        {R"(Loader { source: page.storyUrl })", 0},
        {R"(// Image { source: store.photo })", 0},
    };
    for (const auto& [code, count] : qml)
        EXPECT_EQ(qmlDecodesIn(QStringLiteral("case"), QString::fromLatin1(code)).size(), count) << code;
}

// Every picture from outside is decoded by Raster: the app's sources hold no other decoder, but for
// Raster itself and decoders of the app's own pictures, each with its reason.
TEST(PictureRule, EveryOutsidePictureIsDecodedByRaster)
{
    const QString root = QStringLiteral(TARVEL_TEST_DATA "/../../TarvelPet");
    const std::map<QString, const char*> allowed = {
        {QStringLiteral("pictures/PictureDecoder.cpp"), "the one decoding of outside pictures, in the decoder process"},
        {QStringLiteral("mediamodule/MediaModule.cpp"), "libheif behind Raster, which measures the picture first"},
        {QStringLiteral("settings/AboutIconItem.cpp"), "the app's own icon, from its resources"},
        {QStringLiteral("ui/DSMenuItem.qml"), "the icon a menu item of the app names (image://icon/…)"},
        {QStringLiteral("studio/view/PhotoSlot.qml"), "the slot's example picture, one of the app's resources"},
    };
    QStringList found;
    int files = 0;
    QDirIterator it(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h"), QStringLiteral("*.qml")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(root).relativeFilePath(path);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << relative.toStdString();
        ++files;
        if (allowed.count(relative))
            continue;
        const QString source = QString::fromUtf8(file.readAll());
        found << (relative.endsWith(QLatin1String(".qml")) ? qmlDecodesIn(relative, source) : cppDecodesIn(relative, source));
    }
    EXPECT_GT(files, 300);
    EXPECT_TRUE(found.isEmpty()) << found.join(u'\n').toStdString();
}
