#pragma once
// A call's credit and cabin charge as extension control prepared it before the call's LIGTMP
// transaction: written inside that transaction (both rows or neither), then told after the commit
// (an extension that reached its limit is named for the block, the cabin's message goes out).
#include <functional>

namespace kolvane {

class Transacao;

struct Cobranca {
    bool devida = false;                   // something to charge
    std::function<bool(Transacao&)> grava; // false: a write failed (the transaction is lost)
    std::function<void()> apos;

    bool escreve(Transacao& t) const { return !grava || grava(t); }
    void avisa() const {
        if (apos)
            apos();
    }
};

} // namespace kolvane
