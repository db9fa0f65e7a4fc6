#pragma once
// The collector's name for Qt (runtime files, the desktop's grouping). It sets no display name:
// the window system would append one to every window title, and each title is whole as it is.
namespace kolvane {
void IdentificaAplicacao();
}
