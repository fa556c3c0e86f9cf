#pragma once

// The app's composition: how every store and service is made, said once, in floor order.
//
// composeStores() installs a maker for each store (base/Composed.h); a store is made the first
// time something asks for it, with what its maker gives it. The app calls it before anything
// else; a test program that uses the app's stores calls it too (tests/support/ComposeStores.cpp).
// Each floor's makers are in their own file; a floor's makers use only stores of lower floors
// and fill the hooks through which a store reaches higher ones.
void composeStores();

// platform/, base/, ui/, world/, life/
void composeFoundation();
// cloud/, generation/, backup/
void composeEngines();
// toollab/, stage/, pets/, papers/, studio/
void composeMaking();
// social/, market/, account/, settings/, ledgepage/, services/
void composeCommunity();
