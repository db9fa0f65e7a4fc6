#pragma once
// What other subsystems call of extension control and the service post.
#include "collector/extensions/controle_ramais.h"
#include "collector/extensions/modulos_ramais.h"
#include "collector/extensions/posto_servico.h"
