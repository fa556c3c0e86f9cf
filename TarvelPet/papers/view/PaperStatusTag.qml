// A paper's status as a StatusTag: "In review" (clock, quiet), "Verified" (circle-check, good) or
// "Sent back" (undo-2, warn). A sent-back paper's reason is not part of the tag.
import QtQuick
import TarvelPet.Papers
import TarvelPet.Papers.View
import TarvelPet.Ui
StatusTag {
    id: statusTag
    objectName: "paperStatusTag"

    required property submissionStatus status

    text: statusTag.status.title
    symbol: statusTag.status.isVerified ? "circle-check" : statusTag.status.isReturned ? "undo-2" : "clock"
    tone: statusTag.status.isVerified ? StatusTag.Good : statusTag.status.isReturned ? StatusTag.Warn : StatusTag.Quiet
}
