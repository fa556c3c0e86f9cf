#pragma once

// What stands behind the account page's picture control (AvatarPicker.qml): it turns the file the
// user chose into a square JPEG, hands it to the upload hook and removes it once the upload has
// ended, and runs the removal hook; `working` and `problem` are what the control shows. The cloud
// work itself comes through AvatarEnvironment, which the account store fills; while a hook is unset its
// button stays in place, disabled. Main thread; the hooks answer on the main thread.

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

class QImage;

struct AvatarEnvironment {
    // Called when an upload or removal ends: whether it succeeded, and the account store's
    // sentence when it did not.
    using Done = std::function<void(bool succeeded, const QString& problem)>;
    // Uploads the JPEG at the path as the signed-in user's picture; calls `done` exactly once,
    // after which the file is removed.
    std::function<void(const QString& path, Done done)> upload;
    // Removes the signed-in user's picture; calls `done` exactly once.
    std::function<void(Done done)> remove;
};

class AvatarPickerModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // True while an upload or removal runs.
    Q_PROPERTY(bool working READ working NOTIFY workingChanged)
    // The sentence shown under the buttons; empty when there is none.
    Q_PROPERTY(QString problem READ problem NOTIFY problemChanged)
    Q_PROPERTY(bool canUpload READ canUpload NOTIFY environmentChanged)
    Q_PROPERTY(bool canRemove READ canRemove NOTIFY environmentChanged)

public:
    static constexpr int side = 512;
    static constexpr int jpegQuality = 85;

    explicit AvatarPickerModel(QObject* parent = nullptr);
    AvatarPickerModel(AvatarEnvironment hooks, QObject* parent = nullptr);

    void setEnvironment(AvatarEnvironment hooks);

    bool working() const { return m_working; }
    QString problem() const { return m_problem; }
    bool canUpload() const { return bool(m_hooks.upload); }
    bool canRemove() const { return bool(m_hooks.remove); }

    // The middle square of the picture scaled to side × side, over white (a JPEG has no alpha).
    static QImage squared(const QImage& picture);
    // The file's picture the way it is meant to be seen (a photo's orientation tag applied), no
    // larger than the square needs; a null image when it cannot be read.
    static QImage upright(const QString& file);
    // The chosen file, upright, as that square: a JPEG written 0600 to the private folder as
    // "tarvel-avatar-<UUID>.jpg"; none when the file is not a picture or cannot be written.
    static std::optional<QString> squareJPEG(const QString& file);

    /// Called by QML with the file the dialog returned. The file is read on a worker (`working`
    /// meanwhile); the upload starts once its square is written, or the problem is said.
    Q_INVOKABLE void choose(const QUrl& file);
    /// Called by QML.
    Q_INVOKABLE void remove();

signals:
    void workingChanged();
    void problemChanged();
    void environmentChanged();

private:
    // Uploads the square written by choose(), or says that the file could not be read.
    void upload(const std::optional<QString>& path);
    void setWorking(bool working);
    void setProblem(const QString& problem);

    AvatarEnvironment m_hooks;
    bool m_working = false;
    QString m_problem;
};
