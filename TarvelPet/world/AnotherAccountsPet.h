#pragma once

// The refusal of every door that would change a pet of another account than the one signed in
// (replacing it with a dropped package, drawing its look again, asking the backend anything about
// it): that pet's plans, codes, teaching, sharing, rehoming and look belong to that account, and
// on this computer it is only a piece on the ledge. Whose a pet is, is the account store's one rule,
// which the Shelf is handed (Shelf::mayRemove); this is the sentence every door says. A piece that
// is not a pet (a sticker another person made here) is refused alike, with its own sentence.

#include <Error.h>
#include <ObjectManifest.h>

class AnotherAccountsPet : public TarvelKit::Error {
public:
    AnotherAccountsPet() = default;
    // The refusal for the piece of `manifest`: a pet's, or another piece's.
    static AnotherAccountsPet about(const TarvelKit::ObjectManifest& manifest);

    // "This pet belongs to another account, so it can't be changed from this one."; for a piece
    // that is not a pet "Someone else on this computer made this, so it can't be changed from this
    // account."
    QString describe() const override;
    bool isPiece() const { return m_piece; }

private:
    bool m_piece = false;
};
