#pragma once

namespace TarvelKit {

// The schema number of the package format.
inline constexpr int schema = 2;

} // namespace TarvelKit
