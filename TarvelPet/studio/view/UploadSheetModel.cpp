#include "UploadSheetModel.h"

#include "studio/Studio.h"
#include "studio/PictureRefusal.h"
#include "studio/StudioRouter.h"
#include "base/CloudAccountSupport.h"
#include "base/ErrorText.h"
#include "ui/PieceKindTexts.h"

#include <QFileInfo>
#include <QTimer>
#include <QJSEngine>
#include <QPointer>
#include <QtQml/qqml.h>

#include <algorithm>

namespace {

const std::vector<TarvelKit::PieceKind>& uploadKinds()
{
    static const std::vector<TarvelKit::PieceKind> kinds{TarvelKit::PieceKind::ornament, TarvelKit::PieceKind::animal,
                                                         TarvelKit::PieceKind::plant, TarvelKit::PieceKind::abstract};
    return kinds;
}

} // namespace

UploadSheetModel::UploadSheetModel(QObject* parent)
    : QObject(parent)
{
}

UploadSheetModel::~UploadSheetModel()
{
    m_reading.request_stop();
}

void UploadSheetModel::setName(const QString& name)
{
    if (name == m_name)
        return;
    m_name = name;
    emit nameChanged();
    emit canPutChanged();
}

QString UploadSheetModel::kind() const
{
    return m_kind.rawValue();
}

void UploadSheetModel::setKind(const QString& kind)
{
    const auto chosen = TarvelKit::PieceKind::fromRawValue(kind);
    if (!chosen || *chosen == m_kind || std::ranges::find(uploadKinds(), *chosen) == uploadKinds().end())
        return;
    m_kind = *chosen;
    emit kindChanged();
}

void UploadSheetModel::setBreathes(bool breathes)
{
    if (breathes == m_breathes)
        return;
    m_breathes = breathes;
    emit breathesChanged();
}

bool UploadSheetModel::canPut() const
{
    return m_piece && !m_putting && !trimmedName(m_name).isEmpty();
}

QStringList UploadSheetModel::kinds() const
{
    QStringList raw;
    for (const TarvelKit::PieceKind kind : uploadKinds())
        raw.push_back(kind.rawValue());
    return raw;
}

QString UploadSheetModel::kindTitle(const QString& kind) const
{
    const auto found = TarvelKit::PieceKind::fromRawValue(kind);
    return found ? pieceKindTitle(*found) : kind;
}

QString UploadSheetModel::trimmedName(const QString& name)
{
    qsizetype first = 0;
    qsizetype last = name.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (first < last && blank(name[first]))
        ++first;
    while (last > first && blank(name[last - 1]))
        --last;
    return name.mid(first, last - first);
}

QString UploadSheetModel::unreadableSentence()
{
    return pictureRefusalSentence(PictureRefusal::unreadable);
}

void UploadSheetModel::tell(const QJSValue& say, const QString& text)
{
    QJSEngine* engine = qjsEngine(this);
    if (say.isCallable() && engine)
        QJSValue(say).call({engine->toScriptValue(Note{text, true})});
}

void UploadSheetModel::open(const QUrl& url, const QJSValue& say)
{
    const QString path = url.toLocalFile();
    setName(QFileInfo(path).completeBaseName());
    // Read from the next turn on: a reading that ends at once (a worker quicker than this thread)
    // would otherwise close the sheet before whoever opened it has it in hand.
    QTimer::singleShot(0, this, [this, path, say] { startDetached(load(path, say)); });
}

QCoro::Task<> UploadSheetModel::load(QString path, QJSValue say)
{
    const QPointer<UploadSheetModel> self(this);
    // The task is held in a variable: GCC 12 destroys some temporaries of a co_await expression
    // twice. Closing the sheet stops the reading; a result that still comes is dropped below.
    QCoro::Task<Stickers::Loaded> reading = Stickers::load(path, m_reading.get_token());
    Stickers::Loaded loaded = co_await std::move(reading);
    std::optional<Stickers::Piece> piece = std::move(loaded.piece);
    // Closed meanwhile: nothing is left to show it on.
    if (!self)
        co_return;
    m_piece = std::move(piece);
    setBreathes(!m_piece || !m_piece->strip);
    emit loadedChanged();
    emit canPutChanged();
    if (!m_piece) {
        // Why it gave nothing, as the reading told from what the decoder said the file is; the
        // sentences about what the maker made of it name the file the person chose.
        const PictureRefusal refusal = loaded.refusal.value_or(PictureRefusal::unreadable);
        tell(say, pictureRefusalSentence(refusal, QFileInfo(path).fileName()));
        emit closeRequested();
        co_return;
    }
    // A piece that moves through less of its animation than there is, or stands still for want of
    // its frames, says so before it is put anywhere.
    const QString shortened = Stickers::shortenedSentence(*m_piece);
    if (!shortened.isEmpty())
        tell(say, shortened);
}

void UploadSheetModel::put(const QJSValue& say)
{
    if (!canPut())
        return;
    m_putting = true;
    emit canPutChanged();
    startDetached(putting(say));
}

QCoro::Task<> UploadSheetModel::putting(QJSValue say)
{
    const QPointer<UploadSheetModel> self(this);
    const StudioPageEnvironment& environment = StudioPageEnvironment::app();
    Studio& studio = environment.studioOrShared();
    std::optional<TarvelKit::ObjectID> id;
    try {
        QCoro::Task<TarvelKit::ObjectID> making =
            Stickers::makePackage(*m_piece, trimmedName(m_name), m_kind, m_breathes, environment.shelfOrShared(),
                                  environment.installSticker);
        id = co_await std::move(making);
    } catch (const std::exception& error) {
        if (self) {
            m_putting = false;
            emit canPutChanged();
            tell(say, errorSentence(error));
        }
        co_return;
    }
    // The piece is on the ledge whether the sheet waited for it or not; its workbench opens.
    if (self)
        emit closeRequested();
    studio.setRoute(StudioRoute::workbench(*id));
}

#include "moc_UploadSheetModel.cpp"
