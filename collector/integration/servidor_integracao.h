#pragma once
// ServerSocketInt: the TCP server of the integration protocol. It listens on [Bilhetador] Porta
// for the front desk and accepts only the addresses and networks of [Bilhetador]
// ClientesPermitidos; every reply goes out through EnviaTextoIntegracao by client key.
#include <QDateTime>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

#include <utility>

class QTcpServer;
class QTimer;
class QTcpSocket;

namespace kolvane {

class Integrador;

// The entries of ClientesPermitidos (separated by ',', ';' or blanks): an address, or a
// network as address/prefix. Entries that are neither are returned in `invalidas`.
QList<std::pair<QHostAddress, int>> LeClientesPermitidos(const QString& lista,
                                                         QStringList* invalidas = nullptr);
bool ClientePermitido(const QList<std::pair<QHostAddress, int>>& redes, const QHostAddress& endereco);

// Bytes waiting to go to one client beyond which nothing more is sent to it.
constexpr qint64 MaxPendenteCliente = 1 << 20;

class ServidorIntegracao : public QObject {
    Q_OBJECT
public:
    explicit ServidorIntegracao(Integrador& c);
    ~ServidorIntegracao() override;

    bool abre(quint16 porta, const QString& permitidos);
    void fecha();
    bool escutando() const;
    quint16 porta() const;
    int conexoes() const { return int(clientes_.size()); }
    // Sends to every connection of `chave`; true when one matched.
    bool envia(const QString& chave, const QByteArray& dados, bool registra = true);
    qint64 pendente(const QString& chave) const; // bytes written and not yet taken by the system

    // Refusals counted since an address was last logged go to the log once their minute is
    // over (all of them with `todas`).
    void relataRecusas(bool todas);

private:
    void aceita();
    void recebe(QTcpSocket* s);
    void desconectou(QTcpSocket* s);

    Integrador& c_;
    QTcpServer* servidor_;
    QList<std::pair<QHostAddress, int>> permitidos_;
    QList<QTcpSocket*> clientes_;
    // A refused address is logged once a minute, with the count of the refusals in between.
    struct Recusas {
        QDateTime desde;
        int mais = 0;
    };
    QHash<QString, Recusas> recusas_;
    QTimer* relogioRecusas_;
};

// Opens ServerSocketInt on [Bilhetador] Porta; a failure is logged and the collector goes on.
void AbreServidorIntegracao(Integrador& c);
void FechaServidorIntegracao(Integrador& c);
bool TemConexaoIntegracao(const Integrador& c);
// The port it listens on (0 when closed).
quint16 PortaServidorIntegracao(const Integrador& c);
// Sends `texto` unchanged to the connections of `chave`, logging each send.
// Without `registra` the send is not logged: the caller logs a summary instead.
bool EnviaTextoIntegracao(Integrador& c, const QString& chave, const QString& texto, bool registra = true);

} // namespace kolvane
