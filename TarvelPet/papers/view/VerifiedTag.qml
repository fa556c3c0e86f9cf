// Whether a pet is verified, as a StatusTag: "Verified" with the shield in the good tone, or
// "Not verified" with no icon in the quiet tone.
import QtQuick
import TarvelPet.Papers.View
import TarvelPet.Ui
StatusTag {
    id: verifiedTag
    objectName: "verifiedTag"

    required property bool verified

    text: verifiedTag.verified ? qsTr("Verified") : qsTr("Not verified")
    symbol: verifiedTag.verified ? "shield-check" : ""
    tone: verifiedTag.verified ? StatusTag.Good : StatusTag.Quiet
}
