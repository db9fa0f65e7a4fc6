#pragma once
namespace kolvane {
class Coletor;
// The configuration dialog, run under PedidoConfigurar; later work.
void ConfiguraPrograma(Coletor& c);
} // namespace kolvane
