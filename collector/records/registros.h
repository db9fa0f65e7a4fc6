#pragma once
// State of the call-records pipeline that lives for the whole run.
#include "collector/records/call_record.h"
#include "collector/records/fila_linhas.h"

namespace kolvane {

struct Registros {
    CallRecord Registro;
    FilaLinhas Linhas;
};

} // namespace kolvane
