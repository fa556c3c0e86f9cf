#pragma once

// The small settings form of one placed piece, shown in a popup beside it: one row for each
// parameter its manifest declares (a switch, a slider, a stepper, a picker, a time or a text
// field), then the names of its clips and its package version. A local tool shows the tool lab's
// own settings panel instead.
//
// The panel keeps no values of its own: every read goes to the placed instance in the world store
// (its params, else the parameter's default), every change is written into that instance and
// saved at once, a dragged slider on every value it passes. Changes made elsewhere show at once;
// while the world is read-only, or once the instance is gone, edits are dropped. Times are stored
// as "HH:mm" in plain digits whatever the user's language. Main thread only.

#include "Interaction.h"
#include "JSONValue.h"
#include "ObjectPackage.h"
#include "WorldDocument.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTime>
#include <QUuid>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

class QQuickView;
class QQuickWindow;
class Shelf;

class ObjectPanel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The stage makes the settings panel of a placed piece.")
    // Grows on every change of the placed instances, so that QML bindings read again.
    Q_PROPERTY(int revision READ revision NOTIFY changed)
    Q_PROPERTY(bool hasSettings READ hasSettings CONSTANT)
    Q_PROPERTY(QVariantList rows READ rows CONSTANT)
    Q_PROPERTY(QString clipList READ clipList CONSTANT)
    Q_PROPERTY(QString version READ version CONSTANT)

public:
    using Param = TarvelKit::Param;
    using JSONValue = TarvelKit::JSONValue;

    // The editor a parameter gets.
    enum class Control { toggle, slider, stepper, picker, time, text };

    ObjectPanel(const QUuid& instanceID, TarvelKit::ObjectPackage templ, Shelf& shelf, QObject* parent = nullptr);

    const QUuid& instanceID() const { return m_instanceID; }
    const TarvelKit::ObjectPackage& templ() const { return m_template; }

    // The placed instance with this id (the first), or none.
    std::optional<TarvelKit::Instance> instance() const;
    // The stored value, else the parameter's default, else null.
    JSONValue value(const Param& param) const;
    // Stores the value in the placed instance and saves; nothing while the world is read-only or
    // once the instance is gone.
    void setValue(const JSONValue& value, const Param& param);

    // The clip names in plain string order, joined with ", "; "None yet" without clips.
    QString clipList() const;
    QString version() const { return m_template.manifest.version; }
    bool hasSettings() const { return !m_template.manifest.interaction.params.empty(); }

    static Control control(const Param& param);
    static QString controlName(Control control);

    // What each editor shows for the stored value (fallbacks as the editors need them).
    bool toggleValue(const Param& param) const;
    double numberValue(const Param& param) const;
    QString choiceValue(const Param& param) const; // choices and texts
    QTime timeValue(const Param& param) const;

    // Times as stored: "HH:mm" with ASCII digits, read and written the same in every language.
    static QString timeText(const QTime& time);
    static std::optional<QTime> parseTime(const QString& text);

    // The number beside a slider: zero or one fraction digit, in the current locale.
    Q_INVOKABLE QString sliderText(double value) const;
    // The number of a stepper, in the current locale.
    Q_INVOKABLE QString stepperText(double value) const;

    // For the QML rows, by parameter id.
    Q_INVOKABLE bool toggleOn(const QString& id) const;
    Q_INVOKABLE double number(const QString& id) const;
    Q_INVOKABLE QString text(const QString& id) const;
    Q_INVOKABLE int timeHour(const QString& id) const;
    Q_INVOKABLE int timeMinute(const QString& id) const;
    Q_INVOKABLE void setToggle(const QString& id, bool on);
    Q_INVOKABLE void setNumber(const QString& id, double value);
    Q_INVOKABLE void setText(const QString& id, const QString& text);
    Q_INVOKABLE void setTime(const QString& id, int hour, int minute);

    int revision() const { return m_revision; }
    QVariantList rows() const;

signals:
    void changed();

private:
    const Param* param(const QString& id) const;

    QUuid m_instanceID;
    TarvelKit::ObjectPackage m_template;
    QPointer<Shelf> m_shelf;
    int m_revision = 0;
};

// Opens the settings panel of a placed piece in a popup above `anchorOnScreen` (the piece's frame
// in screen coordinates), closing the one shown before. A local tool's panel comes from
// `openToolSettings` instead. Returns the popup, or null when the piece is not placed or its
// package is unknown (or a local tool's panel was asked for).
QQuickView* openObjectPanel(const QUuid& id, const QRect& anchorOnScreen);
// The same over a given world store.
QQuickView* openObjectPanel(const QUuid& id, const QRect& anchorOnScreen, Shelf& shelf);

// Shows a piece's popup above `anchorOnScreen` (below it when there is no room above), closing
// the piece popup shown before; it closes on Escape, on a press elsewhere in the app or when it
// loses the focus it had, and is deleted once hidden. Its root item's height is followed.
void showPiecePopup(QQuickView* view, const QRect& anchorOnScreen);
// Called with each piece popup before it is first shown: fits its window to the card it draws. Set by
// the stage; unset, the popup is shown as it is.
extern std::function<void(QQuickWindow& popup)> shapePiecePopup;

// Where a local tool's own settings panel opens: the tool's key (its id without "local/"), the
// placed instance and the anchor. Set by the tool lab; unset, a tool has no panel on the stage.
extern std::function<void(const QString& key, const QUuid& instance, const QRect& anchorOnScreen)> openToolSettings;
