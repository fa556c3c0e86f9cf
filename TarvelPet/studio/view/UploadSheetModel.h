#pragma once

// The upload sheet's state and actions: the chosen file is read off the main thread (a result that
// comes after the sheet closed changes nothing; closing it stops the reading between frames), the name starts as the file's name without
// its last extension, the kind as an ornament and breathing on for a still picture and off for an
// animation or a video; "Put it on the Tarvel" builds, installs and places the piece and opens its
// workbench. The sheet says what went wrong through the `say` it is given, and an animation read
// only in part or not at all (Stickers::shortenedSentence). Main thread.

#include "studio/Stickers.h"
#include "base/Note.h"

#include <QImage>
#include <QJSValue>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>
#include <stop_token>

class UploadSheetModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    // The kind's raw value: "ornament", "animal", "plant" or "abstract".
    Q_PROPERTY(QString kind READ kind WRITE setKind NOTIFY kindChanged)
    Q_PROPERTY(bool breathes READ breathes WRITE setBreathes NOTIFY breathesChanged)
    // The file has been read into a piece.
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
    Q_PROPERTY(QImage preview READ preview NOTIFY loadedChanged)
    // "Put it on the Tarvel" may be pressed: a piece and a name that is more than spaces and tabs.
    Q_PROPERTY(bool canPut READ canPut NOTIFY canPutChanged)
    // The kinds offered, in order, and their titles.
    Q_PROPERTY(QStringList kinds READ kinds CONSTANT)

public:
    explicit UploadSheetModel(QObject* parent = nullptr);
    ~UploadSheetModel() override;

    const QString& name() const { return m_name; }
    void setName(const QString& name);
    QString kind() const;
    void setKind(const QString& kind);
    bool breathes() const { return m_breathes; }
    void setBreathes(bool breathes);
    bool loaded() const { return m_piece.has_value(); }
    QImage preview() const { return m_piece ? m_piece->still : QImage(); }
    bool canPut() const;
    QStringList kinds() const;
    Q_INVOKABLE QString kindTitle(const QString& kind) const;

    // Reads the file; when it gives no piece, says so and asks to be closed (`closeRequested`).
    Q_INVOKABLE void open(const QUrl& url, const QJSValue& say);
    // Builds the piece and checks it on a worker, then installs and places it; on success asks to
    // be closed and opens its workbench, else says why and stays as it was. canPut is false
    // meanwhile.
    Q_INVOKABLE void put(const QJSValue& say);

    // A name typed with spaces and tabs at its ends, without them (line breaks stay).
    static QString trimmedName(const QString& name);
    static QString unreadableSentence();

    // Stopped when the sheet goes (the reading of a long video ends between two frames).
    std::stop_token readingStop() const { return m_reading.get_token(); }

signals:
    void nameChanged();
    void kindChanged();
    void breathesChanged();
    void loadedChanged();
    void canPutChanged();
    // The sheet should close.
    void closeRequested();

private:
    QCoro::Task<> load(QString path, QJSValue say);
    QCoro::Task<> putting(QJSValue say);
    void tell(const QJSValue& say, const QString& text);

    QString m_name;
    TarvelKit::PieceKind m_kind = TarvelKit::PieceKind::ornament;
    bool m_breathes = true;
    std::optional<Stickers::Piece> m_piece;
    bool m_putting = false; // the piece is on its way in: put once
    std::stop_source m_reading;
};
