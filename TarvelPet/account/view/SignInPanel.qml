import QtQuick
import TarvelPet.Account.View
import TarvelPet.Cloud
import TarvelPet.Cloud.View
import TarvelPet.Ui
// The account page while nobody is signed in: the sign-in panel with its own texts ("Sign in to
// TarvelPet", "Create Account", "Verify Email" as the user goes), padded 24 above and below, at
// the column's leading edge under the page title like every panel of the page. `accountMade`
// follows a verified code of Create Account.
Item {
    id: signIn
    objectName: "signInPanel"
    property CloudAccount account: CloudAccount

    // A code was verified for a new account: the page asks for its name next.
    signal accountMade()

    implicitHeight: auth.implicitHeight + 2 * DS.space.xl2

    AuthPanel {
        id: auth
        objectName: "accountSignIn"
        y: DS.space.xl2
        account: signIn.account
        onSucceeded: if (auth.model.mode === AuthPanelModel.CreateAccount) signIn.accountMade()
    }
}
