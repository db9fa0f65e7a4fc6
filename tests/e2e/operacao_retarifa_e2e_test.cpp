// Re-rating stored calls on SQLite with the real kolvane-admin.
#include "e2e/e2e_apoio.h"
#include "e2e/operacao_retarifa_apoio.h"

#include "platform/banco_dados.h"
#include "platform/pasta_programa.h"

using namespace kolvane;
using namespace kolvane::e2e;

namespace {

class Retarifa : public ColetaE2E {};

TEST_F(Retarifa, dryRunThenApplyThenASecondRunThatChangesNothing) {
    definePastaPrograma(pasta.path());
    BancoDados db;
    QString erro;
    // cenarioRetarifa changes calls in Bilhetes and plans in Dados through db, while kolvane-admin
    // gets the same folder by --home, so both bases must be connected before it is called.
    for (Base b : {Base::Dados, Base::Bilhetes})
        ASSERT_TRUE(db.conecta(b, ConfigBanco{}, &erro)) << erro.toStdString();
    teste::cenarioRetarifa(pasta.path(), db);
}

} // namespace
