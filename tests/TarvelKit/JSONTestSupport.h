#pragma once

// Small helpers for tests of JSON records.

#include "JSONCoding.h"

#include <string>

namespace TarvelKit::testing {

// Trees compare as their compact text, which also prints readably when they differ.
inline std::string text(const JSONValue& value)
{
    return value.serialized().toStdString();
}

inline JSONValue tree(const char* json)
{
    return JSONValue::parse(QByteArray(json));
}

template <class T>
T decoded(const char* json)
{
    return fromJSON<T>(tree(json));
}

} // namespace TarvelKit::testing
