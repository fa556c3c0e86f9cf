// The Verification Desk as the main window shows it (page "review"): the desk over the shared
// sample papers, its administrator check following the signed-in account's "me" record.
import QtQuick
import TarvelPet.Cloud
import TarvelPet.Papers.View
ReviewDesk {
    objectName: "reviewDeskPage"
    desk: ReviewDeskModel { me: CloudAccount.me }
}
