#pragma once
// The status file DADOS/ESTADO.TXT: what the collector is doing, for `kolvane-admin status` and
// monitoring. The collector replaces it whole (a temporary file renamed over it) every minute and
// at every change of link state, so a reader sees the old file or the new one, never a mix. The
// last line "Fim=1" tells a complete file from one cut short by a full disk or a copy.
#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>

namespace kolvane {

struct EstadoColetor {
    qint64 pid = 0;
    QDateTime gravado;          // when the collector wrote the file
    int intervaloSegundos = 60; // how often it writes it
    bool enlaceAtivo = false;
    QString modelo; // the configured model text
    int modeloPABX = 0;
    QString porta;           // serial port or "ZUNI"
    QDateTime ultimoBilhete; // date and time of the last call of the day, null when none
    QString ultimoRamal;
    QString ultimoDestino;
    qint64 ligacoesHoje = 0;
    double valorHoje = 0.0;
    qint64 linhasRecuperacao = 0; // lines of this month's recovery log
    qint64 pendentesLigTmp = 0;   // day's rows waiting for DBDados (DADOS/LIGTMP-PEND.DAT)
    qint64 filaIntegracao = 0;    // lines waiting for integration clients
    QString retendoBilhetes;      // why the exchange's tickets are held back; empty: they are not
    QString ultimoAlerta;
    QDateTime ultimoAlertaEm;
    // Replies and stored ticket lines a text command of the notification socket has still to
    // send; 0 when none runs (and in files of earlier versions).
    qint64 comandosTexto = 0;
    // What keeps the collector from doing its whole work though it runs (a database that refuses
    // calls, the tariff data not loaded, a server that cannot listen): name -> cause. Written as
    // "Falha<name>=<cause>" lines; any such line a later version adds is read as one more.
    QMap<QString, QString> falhas;
};

QString ArquivoEstado(); // under the program folder

QByteArray SerializaEstado(const EstadoColetor& e);
// False, with the reason, for a file that is not whole or has a field that does not read.
bool LeEstado(const QByteArray& texto, EstadoColetor* e, QString* erro);
// Replaces the file atomically, readable by the folder's group (monitoring); false with the
// reason, and the previous file is left whole.
bool GravaEstado(const QString& arquivo, const EstadoColetor& e, QString* erro);

// The last link alert of the process, recorded by AlertaComunicacao for the status file.
void RegistraUltimoAlerta(const QString& texto, const QDateTime& momento);
void UltimoAlerta(QString* texto, QDateTime* momento);

} // namespace kolvane
