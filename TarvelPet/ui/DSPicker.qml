// A picker over a list of texts, drawn like a secondary button: the chosen text, then a chevron,
// on the surface with a hairline border; its height follows the ControlSize of its container. A
// click opens the options in a list right under it, the chosen one checked; choosing one fires
// `activated(index)`. A `currentIndex` of -1 shows an empty label. Disabled, the whole picker is
// drawn at the disabled opacity.
pragma ComponentBehavior: Bound
import QtQuick
import TarvelPet.Ui
import QtQuick.Templates as T
T.ComboBox {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(ControlSize.buttonHeight, implicitContentHeight + topPadding + bottomPadding)
    leftPadding: DS.space.md
    rightPadding: DS.space.sm + DS.size.iconXS + DS.space.sm
    topPadding: 0
    bottomPadding: 0
    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    font: DS.font.body
    opacity: enabled ? 1 : DS.opacity.disabled
    // Named by what it shows unless the caller names it; a screen reader's Press opens the
    // options, as a click does.
    Accessible.name: control.displayText
    Accessible.onPressAction: if (control.enabled) control.popup.open()

    delegate: T.ItemDelegate {
        id: option
        required property int index
        required property var modelData
        objectName: "option." + index
        width: ListView.view ? ListView.view.width : implicitWidth
        implicitWidth: implicitContentWidth + leftPadding + rightPadding
        implicitHeight: ControlSize.buttonHeight
        leftPadding: DS.space.sm + DS.size.iconXS + DS.space.xs
        rightPadding: DS.space.md
        hoverEnabled: true
        highlighted: control.highlightedIndex === index
        text: typeof modelData === "string" ? modelData : String(modelData)
        contentItem: Text {
            textFormat: Text.PlainText
            text: option.text
            font: DS.font.body
            color: DS.color.text
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            radius: DS.radius.sm
            color: option.down ? DS.color.pressed : option.highlighted || option.hovered ? DS.color.hover : "transparent"
            Image {
                objectName: "checkmark"
                visible: control.currentIndex === option.index
                x: DS.space.sm
                anchors.verticalCenter: parent.verticalCenter
                sourceSize.width: DS.size.iconXS
                sourceSize.height: DS.size.iconXS
                source: visible ? "image://icon/check?size=" + DS.size.iconXS + "&color="
                                  + encodeURIComponent(DS.color.accent.toString()) : ""
            }
        }
    }

    indicator: Image {
        objectName: "chevron"
        x: control.width - width - DS.space.sm
        y: (control.height - height) / 2
        sourceSize.width: DS.size.iconXS
        sourceSize.height: DS.size.iconXS
        source: "image://icon/chevron-down?size=" + DS.size.iconXS + "&color="
                + encodeURIComponent(DS.color.textSecondary.toString())
    }

    contentItem: Text {
        textFormat: Text.PlainText
        objectName: "label"
        text: control.displayText
        font: control.font
        color: DS.color.text
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
    }

    background: Rectangle {
        objectName: "fill"
        implicitWidth: DS.size.columnWidth / 2
        implicitHeight: ControlSize.buttonHeight
        radius: DS.radius.md
        color: control.down ? DS.color.surfaceSunken : DS.color.surface
        border.width: DS.size.hairline
        border.color: control.hovered || control.down ? DS.color.borderStrong : DS.color.border

        Rectangle {
            objectName: "focusRing"
            anchors.fill: parent
            anchors.margins: -DS.space.xxs
            radius: DS.radius.md + DS.space.xxs
            color: "transparent"
            border.width: DS.space.xxs
            border.color: DS.color.focus
            visible: control.visualFocus
        }
    }

    // Screen readers hear the options as a list box in a pop-up, both named as the picker is.
    popup: T.Popup {
        objectName: "options"
        // Through the picker, not an id: an id would make every picker build its options at once.
        PopupName { popup: control.popup; name: control.Accessible.name }
        y: control.height + DS.space.xs
        width: Math.max(control.width, implicitContentWidth + leftPadding + rightPadding)
        implicitHeight: Math.min(contentItem.implicitHeight + topPadding + bottomPadding, 8 * ControlSize.buttonHeight)
        padding: DS.space.xs

        contentItem: ListView {
            clip: true
            Accessible.role: Accessible.List
            Accessible.name: control.Accessible.name
            implicitHeight: contentHeight
            implicitWidth: contentItem.childrenRect.width
            model: control.delegateModel
            currentIndex: control.highlightedIndex
            boundsBehavior: Flickable.StopAtBounds
        }

        background: Rectangle {
            radius: DS.radius.lg
            color: DS.color.surfaceRaised
            border.width: DS.size.hairline
            border.color: DS.color.border
        }
    }
}
