/*
 * Builds a ConfigWeb from the [Web] section, starting from the struct's own defaults. The address,
 * port, user and session length replace a default only when they pass a check here, while the
 * remaining texts are taken over as read. Relative file and folder names are resolved through
 * caminho.
 */
#include "web/configuracao_web.h"

#include "platform/ini.h"
#include "platform/pasta_programa.h"

#include <QDir>
#include <QRegularExpression>

namespace kolvane::web {

ConfigWeb LeConfigWeb(const ArquivoIni& ini, QStringList* avisos) {
    ConfigWeb c;
    const QString s = QStringLiteral("Web");
    const QString endereco = ini.leTexto(s, QStringLiteral("Endereco")).trimmed();
    if (!endereco.isEmpty()) {
        const QHostAddress a(endereco);
        if (a.isNull())
            *avisos << QStringLiteral("[Web] Endereco inválido: %1; usando 127.0.0.1").arg(endereco);
        else
            c.endereco = a;
    }
    // Read as a plain int so that the range check comes before the narrowing: 70000 would
    // otherwise wrap to 4464 in a quint16.
    const int porta = ini.leInteiro(s, QStringLiteral("Porta"), c.porta);
    if (porta < 1 || porta > 65535)
        *avisos << QStringLiteral("[Web] Porta inválida: %1; usando %2").arg(porta).arg(c.porta);
    else
        c.porta = quint16(porta);
    c.clientesPermitidos = ini.leTexto(s, QStringLiteral("ClientesPermitidos"), c.clientesPermitidos);
    // An empty value stays empty instead of becoming a path, because tls() tells from emptiness
    // whether HTTPS is wanted.
    const auto arquivo = [&](const char* chave) {
        const QString v = ini.leTexto(s, QLatin1String(chave)).trimmed();
        return v.isEmpty() ? v : QDir::isAbsolutePath(v) ? v : caminho(v);
    };
    c.certificado = arquivo("Certificado");
    c.chave = arquivo("Chave");
    if (c.certificado.isEmpty() != c.chave.isEmpty())
        *avisos << QStringLiteral("[Web] Certificado e Chave vão juntos; sem os dois o console fica em HTTP");
    const QString usuario = ini.leTexto(s, QStringLiteral("Usuario")).trimmed();
    if (!usuario.isEmpty())
        c.usuario = usuario;
    c.senha = ini.leTexto(s, QStringLiteral("Senha")).trimmed();
    const int minutos = ini.leInteiro(s, QStringLiteral("SessaoMinutos"), c.sessaoMinutos);
    if (minutos >= 1 && minutos <= 24 * 60)
        c.sessaoMinutos = minutos;
    static const QRegularExpression separador(QStringLiteral("[,;]+"));
    for (const QString& pasta :
         ini.leTexto(s, QStringLiteral("Sitios")).split(separador, Qt::SkipEmptyParts)) {
        const QString p = pasta.trimmed();
        // cleanPath also drops a trailing slash; the console takes the site's name from the last
        // path part, which would be empty for "/srv/filial/".
        if (!p.isEmpty())
            c.sitios << (QDir::isAbsolutePath(p) ? QDir::cleanPath(p) : QDir::cleanPath(caminho(p)));
    }
    return c;
}

} // namespace kolvane::web
