/*
 * Holds the out-of-line destructor and the moc code of the class.
 */
#include "platform/FakeDockSource.h"

FakeDockSource::~FakeDockSource() = default;

#include "moc_FakeDockSource.cpp"
