#pragma once

// The person scope (base/PersonScope) follows who the client holds signed in: it closes the moment
// the client lets go of a person's session (a sign-out, a refused session, another account), before
// any store or page hears of it, so that no flow of theirs takes another step. The account's state
// changes cover the session read back at start, which the client takes in without a change.

class CloudAccount;
class CloudClient;
class QObject;

// Follows until `context` goes.
void followPerson(CloudClient& client, CloudAccount& account, QObject* context);
