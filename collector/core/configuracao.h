#pragma once
// The process state loaded from TARVEL.INI by CarregaConfiguracao. Every run overwrites every
// field; other subsystems read these fields and never read the keys again themselves unless
// their own rules say so (e.g. "Carrega" is read per ticket).
#include <array>
#include <cstdint>
#include <QDate>
#include <QDateTime>
#include <QString>

namespace kolvane {

struct OpcoesBilhetagemT {
    bool Originada = false;
    bool Recebida = false;
    bool NaoAtendida = false;
    bool Identificacao = false;
    bool BloqueioBufferCheio = false;
};

struct Configuracao {
    // Parametros Gerais
    bool ELocal = false;
    int DirWinSecao = 0;
    QString DirWinPath;
    // Localidade
    QString Operadora; // two characters
    QString CodigoCidade = QStringLiteral("16721");
    QString DDD = QStringLiteral("048");
    QString Area = QStringLiteral("482");
    int DigitosLocais = 8;
    bool Capital = false;
    // Comunicacao
    int MaxBilComparacao = 0;
    QString Serial = QStringLiteral("COM2"); // as configured (at most 4 characters or a device path)
    QString DispositivoSerial;               // device path the port name maps to
    bool BilDCDTemE = true;
    QString Modelo = QStringLiteral("Dunel I");
    bool ModoSimulacao = false;
    bool LogCalculo = false;
    bool LogCalculoGeral = false;
    std::array<int, 3> SZUNI{'0', '0', '0'}; // character codes of the general password digits
    bool ViaZUNI = false;                    // key "ZUNI"
    bool LogRx = false;
    bool IntervaloJalde3 = false;
    bool Sincroniza = false;
    int PortaBilhetador = 57600; // [Bilhetador] Porta
    QString ClientesPermitidos =
        QStringLiteral("127.0.0.0/8, ::1"); // addresses or networks the integration server accepts
    QString IP = QStringLiteral("127.0.0.1");
    // [Bilhetador] LimiteSpool: lines INTEGRA/INTEGRA.TMP keeps while nobody subscribes; the oldest
    // go beyond it. 50 000 lines hold weeks of a hotel's calls in about 10 MB.
    int LimiteSpool = 50000;
    int PortaServidor = 2001;
    QString Porta = QStringLiteral("2000");
    QDate DataOpCel = QDate(2003, 11, 6);
    bool Minimizar = false;
    bool Integracao = false;
    bool Hotel = true;
    bool IntegracaoCP = false;
    bool IRAnterior = false;
    bool BilController = true;
    QString ArquivoIntegracao = QStringLiteral("LIGACOES.TXT");
    QString PastaIntegracao;
    bool FalhaControle = false;
    bool Monitora = false;
    bool MonitoraSincronismo = false;
    bool EMonitor = false;
    int MaximoLigacoesTemp = 0;
    bool CarregaLigacoesTemp = true;
    bool AlertaOriginada = true;
    int HorasAtrasoBilhete = 0; // whole hours
    QDateTime BilheteRecente;   // null when it did not parse
    QString AcessoDireto;
    QString Intervalo = QStringLiteral("05 seg");
    int IntervaloColeta = 100; // ticks of the general timer
    // PSI, Funcoes, Recursos
    bool PSIAtivacao = false;
    bool PDecimal = false;
    bool CalculaRec = false;
    bool CalculaRecCobrar = false;
    bool Agenda = true;
    bool Identificacao = true;
    bool ControleRamais = false;
    bool PostoServico = false;
    // Sigilo
    QString TDDD, TDDI, TCelular, TLocal, TServicos, TDemais, TRecebe;
    bool SigiloRelatorios = false;
    bool SigiloPaineis = false;
    QString IPServidor; // own address written back at each load
    // KOLVANE
    bool SemOperador = false; // SemOperador=1 or --unattended: prompts answer themselves
    QString SenhaFabricaZUNI = QStringLiteral("000"); // three digits behind the SZUNI0n defaults
    int DuracaoDTR = 110;
    int AtrasoDTR = 0;
    int TATRBytes = 30;
    // Bilhetagem
    OpcoesBilhetagemT OpcoesBilhetagem;
    // ZUNI.INI
    int LimiteRefresh = 10;

    // Resolved from the model table
    int ModeloPABX = 0;
    bool ProtocoloNovo = false;
    bool ColetaAtiva = true;
    int LimiteCodigosConta = 100;
    QString InterfaceZUNI = QStringLiteral("ZUNI A");

    // Passwords in force (decoded); "$AAOHILGP$" means not protected, empty means clock-built.
    QString SenhaLigacoes, SenhaConfiguracao, SenhaEncerramento;
    bool FilialExiste = false; // DADOS/Filial.dat exists
};

} // namespace kolvane
