#pragma once
namespace kolvane {
class Coletor;
// Start-up check of the day's table: repair, recreate on a new day, sequence number.
void VerificaLigTmp(Coletor& c);
}
