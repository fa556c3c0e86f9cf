import QtQuick
import TarvelPet.Account.View
import TarvelPet.Cloud
import TarvelPet.Cloud.View
import TarvelPet.Ui
// The account page while nobody is signed in: the sign-in panel with its own texts ("Sign in to
// TarvelPet", "Create Account", "Verify Email" as the user goes), padded 24 above and below, at
// the column's leading edge under the page title like every panel of the page. `creating` tells
// that the code waiting is for a new account.
Item {
    id: signIn
    objectName: "signInPanel"
    property CloudAccount account: CloudAccount

    // The code sent is for a new account (Create Account): once it is verified, the page asks
    // for the account's name next.
    readonly property bool creating: auth.model.mode === AuthPanelModel.CreateAccount && auth.model.sent

    implicitHeight: auth.implicitHeight + 2 * DS.space.xl2

    AuthPanel {
        id: auth
        objectName: "accountSignIn"
        y: DS.space.xl2
        account: signIn.account
    }
}
