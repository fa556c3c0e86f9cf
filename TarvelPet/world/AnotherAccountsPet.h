#pragma once

// The refusal of every door that would change a pet of another account than the one signed in
// (replacing it with a dropped package, drawing its look again, asking the backend anything about
// it): that pet's plans, codes, teaching, sharing, rehoming and look belong to that account, and
// on this computer it is only a piece on the ledge. Whose a pet is, is the account store's one rule,
// which the Shelf is handed (Shelf::mayRemove); this is the sentence every door says.

#include <Error.h>

class AnotherAccountsPet : public TarvelKit::Error {
public:
    // "This pet belongs to another account, so it can't be changed from this one."
    QString describe() const override;
};
