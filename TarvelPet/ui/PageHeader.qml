// The title row at the top of a page: the title in the page-title font on one line, cut with an
// ellipsis when it does not fit, and at the right end the page's own controls (buttons, a
// segmented control, a search field), which the caller places as children. Between the two lies
// a gap of at least three small spaces. Padding 24 left, right and on top, 12 at the bottom. The
// caller gives the width (usually the page's); the height follows the taller of title and
// controls. A page with many controls sets `stacks`: when the whole title does not fit beside
// them, the controls go to a line of their own below the title (12 below it, still at the right
// end) and the title keeps the full row. Controls stand 8 apart.
import QtQuick
import TarvelPet.Ui
Item {
    id: header

    property string title
    // The caller's controls, shown at the right end, vertically centred on the title.
    default property alias trailing: trailingSlot.data
    // The controls may go below the title when the title does not fit beside them.
    property bool stacks: false
    // They are below it now.
    readonly property bool stacked: header.stacks
        && titleText.implicitWidth > header.width - 2 * DS.space.xl2 - header.gap - trailingSlot.width

    // The narrowest gap between title and controls: spacing, a spacer of its own minimum, spacing.
    readonly property real gap: 3 * DS.space.md

    implicitWidth: 2 * DS.space.xl2 + titleText.implicitWidth + gap + trailingSlot.width
    implicitHeight: header.stacked
        ? DS.space.xl2 + titleText.implicitHeight + DS.space.md + trailingSlot.height + DS.space.md
        : DS.space.xl2 + Math.max(titleText.implicitHeight, trailingSlot.height) + DS.space.md

    Text {
        id: titleText
        textFormat: Text.PlainText
        objectName: "pageTitle"
        x: DS.space.xl2
        y: header.stacked ? DS.space.xl2 : trailingSlot.y + (trailingSlot.height - height) / 2
        width: header.stacked
            ? Math.max(0, Math.min(implicitWidth, header.width - 2 * DS.space.xl2))
            : Math.max(0, Math.min(implicitWidth, header.width - 2 * DS.space.xl2 - header.gap - trailingSlot.width))
        text: header.title
        font: DS.font.title
        color: DS.color.text
        maximumLineCount: 1
        wrapMode: Text.NoWrap
        elide: Text.ElideRight
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    Row {
        id: trailingSlot
        objectName: "pageTrailing"
        // The controls keep a small gap between them, so that neighbouring pills never touch.
        spacing: DS.space.sm
        x: header.width - DS.space.xl2 - width
        y: header.stacked ? DS.space.xl2 + titleText.implicitHeight + DS.space.md
                          : DS.space.xl2 + (Math.max(titleText.implicitHeight, height) - height) / 2
    }
}
