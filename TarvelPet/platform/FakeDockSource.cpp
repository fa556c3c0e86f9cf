#include "platform/FakeDockSource.h"

FakeDockSource::~FakeDockSource() = default;
