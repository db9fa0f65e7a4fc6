#pragma once
// What Qt and the font configuration expect of the session, set before the application object
// exists: a server or a service account often has no display, no runtime folder and no home.

#include <QString>

namespace kolvane {

// With no display selects the offscreen platform (unless QT_QPA_PLATFORM is set) and returns
// true. A missing or unusable XDG_RUNTIME_DIR becomes a private folder of this user; without a
// writable home, XDG_CACHE_HOME points to one as well, so the font configuration can keep its
// cache. TZ, when unset, names the system's zone file once. Variables that are already usable are
// left as they are.
bool PreparaAmbienteQt();

// XDG_RUNTIME_DIR when it is this user's private folder (a real folder, ours, mode 0700), else
// empty: files no other user may plant go there.
QString PastaExecucaoPrivada();

} // namespace kolvane
