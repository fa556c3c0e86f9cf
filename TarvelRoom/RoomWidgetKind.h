#pragma once

// The desktop widget's kind, which the app and the widget program share through TarvelRoom: the
// widget owns this name on the session bus and serves `Reload` at this object path and
// interface; the app calls it to have the widget painted afresh. Plain C++.

namespace room {

inline constexpr char widgetKind[] = "com.mivato.tarvel.room";
inline constexpr char widgetObjectPath[] = "/com/mivato/tarvel/room";
inline constexpr char widgetInterface[] = "com.mivato.tarvel.room";
inline constexpr char widgetReload[] = "Reload";

} // namespace room
