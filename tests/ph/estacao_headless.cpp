/*
 * Replays on the module's connection what an operator does at the station. The constructor loads
 * the session's halves, the company's limits and the terminal's settings; from then on labels, pH
 * packets, scale frames, tares and keys are passed to the cycle, which decides, and what it lets
 * through is written by the shared writer or by statements here. The cycle holds the located half
 * and the armed weight between calls, so the order matters: weighing open, label, frames, then F5.
 * Refusals are collected as texts instead of being thrown.
 */
#include "tests/ph/estacao_headless.h"

#include "module/U_VORTA.h"
#include "ph/U_DigitacaoPHDetalheBaixaManual.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"

#include <QLocale>
#include <stdexcept>

namespace {

QString peso3(double kg)
{
    QLocale l(QLocale::Portuguese, QLocale::Brazil);
    // 1234.5 gives "1234,500"; with group separators it would be "1.234,500", a different text in
    // the tare box.
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    return l.toString(kg, 'f', 3);
}

// Runs `corpo` in one transaction; a failure rolls back and is worded for the operator.
template <class F>
bool transacao(F corpo, QString& erro)
{
    db::Connection& c = db::dataBase();
    try {
        // A transaction the caller already has open is joined, and it is committed here together
        // with the body's work. The state is asked again before the commit because the body may
        // have ended the transaction itself.
        if (!c.inTransaction()) c.startTransaction();
        corpo();
        if (c.inTransaction()) c.commit();
        return true;
    } catch (const std::exception& e) {
        erro = MensagemErroOperador(QString::fromUtf8(e.what()));
        // A rollback that fails as well is dropped: `erro` already holds the first failure, which
        // is the one the operator has to read.
        try {
            if (c.inTransaction()) c.rollback();
        } catch (const std::exception&) {
        }
        return false;
    }
}

} // namespace

EstacaoHeadless::EstacaoHeadless(const QString& sessao, const QString& estacao) : m_sessao(sessao), m_estacao(estacao)
{
    db::Query itens(&db::dataBase());
    // The order by carcass and band is kept in m_itens and decides later in which order a
    // write-off goes through its halves.
    itens.setSql({QStringLiteral("select i.id_hist_abertura_camara_item, i.id_registro_abate, i.banda"),
                  QStringLiteral("  from vorta_pec.historico_abertura_camara_item i"),
                  QStringLiteral(" where i.id_historico_abertura_camara = :sessao"),
                  QStringLiteral(" order by i.id_registro_abate, i.banda")});
    itens.setParam(QStringLiteral("sessao"), sessao);
    itens.open();
    for (itens.first(); !itens.eof(); itens.next())
        m_itens.push_back({itens.fieldByName(QStringLiteral("id_hist_abertura_camara_item")).value(),
                           qlonglong(itens.fieldByName(QStringLiteral("id_registro_abate")).asFloat()),
                           int(itens.fieldByName(QStringLiteral("banda")).asInteger())});
    if (m_itens.empty()) throw std::runtime_error("headless station: the session has no halves");

    // The parameters come by a left join, so a company without a row there still gives its code.
    // Null limits leave the defaults in place: the pH window set in the class and the cycle's own
    // smallest weight.
    db::Query empresa(&db::dataBase());
    empresa.setSql({QStringLiteral("select l.codigo_empresa, p.tara_pesagem_carcaca, p.ph_minimo_leitura, p.ph_maximo_leitura,"),
                    QStringLiteral("       p.peso_minimo_pesagem"),
                    QStringLiteral("  from vorta_pec.historico_abertura_camara h"),
                    QStringLiteral("  join vorta_pcp.linha_producao l on l.id_linha_producao = h.id_linha_producao"),
                    QStringLiteral("  left join vorta_pec.parametros p on p.codigo_empresa = l.codigo_empresa"),
                    QStringLiteral(" where h.id_historico_abertura_camara = :sessao")});
    empresa.setParam(QStringLiteral("sessao"), sessao);
    empresa.open();
    m_taraPadrao = empresa.fieldByName(QStringLiteral("tara_pesagem_carcaca")).asFloat();
    if (!empresa.fieldByName(QStringLiteral("peso_minimo_pesagem")).isNull())
        m_ciclo.setPesoMinimo(empresa.fieldByName(QStringLiteral("peso_minimo_pesagem")).asFloat());
    if (!empresa.fieldByName(QStringLiteral("ph_minimo_leitura")).isNull())
        m_phMinimo = empresa.fieldByName(QStringLiteral("ph_minimo_leitura")).asFloat();
    if (!empresa.fieldByName(QStringLiteral("ph_maximo_leitura")).isNull())
        m_phMaximo = empresa.fieldByName(QStringLiteral("ph_maximo_leitura")).asFloat();

    m_terminal = CarregaParametrizacaoPeriferico(empresa.fieldByName(QStringLiteral("codigo_empresa")).asInteger(), estacao, 0);
    const TParametrizacaoPeriferico& p = m_terminal;
    m_balanca.setPosicaoCaracterEstabilizacao(std::int16_t(p.PosicoesInicioEstab));
    m_balanca.setCaracterPesoEstavel(p.CaracterEstab);
    m_balanca.setPosicaoInicioPeso(std::int16_t(p.PosicoesInicioPeso));
    m_balanca.setTamanhoPeso(std::int16_t(p.TamanhoString));
    m_balanca.setCasasDecimaisPeso(std::int16_t(p.NumeroDecimais));
    m_balanca.setUtilizaEstabilizacaoBalanca(std::int16_t(p.UtilizaEstabilizacaoBalanca));
    m_balanca.setQuantidadeVerificacoesPeso(std::int16_t(p.QuantidadeVerificacaoPeso));
    m_ciclo.setLeitorSerial(p.TerminalSemPortaSerial == 0 && p.TipoLeitor == QLatin1String("S"));
    // The default tare enters the cycle as text, the same way as a typed one, so that both go
    // through one path.
    tara(peso3(m_taraPadrao));
}

// Despite its name this also takes warnings and the success text of a reversal; it is the one
// place that adds to the messages.
void EstacaoHeadless::recusa(const QString& mensagem)
{
    m_mensagens << mensagem.trimmed();
}

// The detail's label rules: weighing open, 16 positions, origin and band, a 13-digit key of a half
// of the session not yet weighed.
bool EstacaoHeadless::identifica(const QString& codigo)
{
    // The refusals below all leave through here, so the cycle is told of the refused label before
    // the message is kept. An empty message refuses in silence, as for key 0 at the end.
    auto falha = [&](const QString& mensagem) {
        m_ciclo.etiquetaRecusada();
        if (!mensagem.isEmpty()) recusa(mensagem);
        return false;
    };
    if (!m_ciclo.pesagemEstaAberta()) return falha(QStringLiteral("É Necessário Abrir a Pesagem! "));
    EtiquetaCarcaca e;
    try {
        e = LeEtiquetaCarcaca(codigo);
    } catch (const std::exception& erro) {
        return falha(QString::fromUtf8(erro.what()));
    }
    if (!e.recusa.isEmpty()) return falha(e.recusa);
    const qlonglong registro = e.registroAbate;
    const int banda = e.banda;
    // The carcass's tare is set before the half is looked up, so a label refused further down has
    // already changed the tare.
    tara(peso3(m_gravacao.taraCarcaca(registro, m_taraPadrao)));
    for (const Item& i : m_itens) {
        if (i.registro != registro || i.banda != banda) continue;
        // The server is asked rather than the list read at the start, because another station may
        // have weighed the half since.
        if (m_gravacao.pesadaNoServidor(i.id)) return falha(QStringLiteral("Carcaça já Pesada!"));
        m_ciclo.etiquetaAceita({i.id, i.registro, i.banda});
        return true;
    }
    return falha(registro != 0 ? QStringLiteral("Registro Abate não localizado para Câmara e Data Abate selecionado!!!") : QString());
}

void EstacaoHeadless::etiqueta(const QString& codigo)
{
    identifica(codigo.trimmed());
}

void EstacaoHeadless::leituraPh(const QString& texto)
{
    const QString pacote = texto.trimmed();
    // The checks go from the packet to the half to the window, so a packet that does not read is
    // reported as such even when no half is located.
    const std::optional<double> valor = LeMedicaoPH(m_terminal, pacote);
    if (!valor) return recusa(QStringLiteral("Leitura de PH inválida: ") + pacote);
    const QVariant alvo = m_ciclo.meiaLeitura().item;
    if (alvo.isNull()) return recusa(QStringLiteral("Leia a etiqueta da carcaça antes da leitura de pH."));
    const QString foraDaFaixa = RecusaFaixaPH(*valor, m_phMinimo, m_phMaximo);
    if (!foraDaFaixa.isEmpty()) return recusa(foraDaFaixa);
    // The origin is announced on its own before the update; the statement below carries just the
    // value and the key.
    InformaOrigemPH(QLatin1Char('M'));
    db::Query q(&db::dataBase());
    q.setSql({QStringLiteral("update vorta_pec.historico_abertura_camara_item set valor_ph = :valor_ph"),
                            QStringLiteral(" where id_hist_abertura_camara_item = :item")});
    q.setParam(QStringLiteral("valor_ph"), *valor);
    q.setParam(QStringLiteral("item"), alvo);
    QString erro;
    if (!transacao([&] { q.execSql(); }, erro)) recusa(erro);
}

void EstacaoHeadless::quadroBalanca(const QString& quadro)
{
    // With the weighing closed the frame is dropped before it is parsed, so m_balanca keeps the
    // reading it had.
    if (!m_ciclo.pesagemEstaAberta()) return;
    m_balanca.processarString(quadro);
    m_ciclo.quadroBalanca(m_balanca.Peso(), m_balanca.PesoEstavel());
}

void EstacaoHeadless::tara(const QString& texto)
{
    m_textoTara = texto;
    m_ciclo.taraAlterada(texto);
}

void EstacaoHeadless::F1()
{
    if (m_ciclo.pesagemEstaAberta()) m_ciclo.pesagemFechada();
    else m_ciclo.pesagemAberta();
}

void EstacaoHeadless::F5()
{
    const TCicloEstacao::Confirmacao c = m_ciclo.confirma();
    // Without a weighing there may be no text either: then F5 has no visible effect.
    if (!c.pesagem) {
        if (!c.recusa.isEmpty()) recusa(c.recusa);
        return;
    }
    const TCicloEstacao::Pesagem& p = *c.pesagem;
    QString erro;
    const bool gravou = transacao([&] { m_gravacao.gravaPesagem(p, {}, m_estacao); }, erro);
    // Told in both outcomes: a weighing the server refused ends the label's wait too and does not
    // stay armed for another F5.
    m_ciclo.confirmado();
    if (!gravou) recusa(QStringLiteral("Erro ao Executar a pesagem : ") + erro);
}

void EstacaoHeadless::estorno(qlonglong registro, int banda)
{
    m_ciclo.dialogoAberto();
    // The destructor reports the dialog's end to the cycle on the way out of each path, the early
    // return in the catch included.
    struct Fim {
        TCicloEstacao& c;
        ~Fim() { c.estornado(); }
    } fim{m_ciclo};
    try {
        m_gravacao.estornaPesagem(registro, banda);
    } catch (const std::exception& e) {
        return recusa(MensagemErroOperador(QString::fromUtf8(e.what())));
    }
    recusa(QStringLiteral("Estorno de Etiqueta realizado com sucesso!"));
}

void EstacaoHeadless::baixa(const QVariantList& marcadas, double quebra, const std::function<void()>& aberto)
{
    m_ciclo.dialogoAberto();
    struct Fim {
        TCicloEstacao& c;
        ~Fim() { c.baixado(); }
    } fim{m_ciclo};
    // The marks as the rows read them when marked: a half weighed on the scale stops the write-off there.
    QVariantList itens;
    // Runs parallel to `itens`: entry k tells whether half k held a scale weight before `aberto`
    // ran. A weighing made during `aberto` is not in it and is left to the server to refuse.
    std::vector<bool> pesadaNaBalanca;
    for (const Item& i : m_itens) {
        if (!marcadas.contains(i.id)) continue;
        itens << i.id;
        db::Query q(&db::dataBase());
        q.setSql({QStringLiteral("select coalesce(peso_liquido, 0) peso_liquido, tipo_pesagem from vorta_pec.historico_abertura_camara_item"),
                  QStringLiteral(" where id_hist_abertura_camara_item = :item")});
        q.setParam(QStringLiteral("item"), i.id);
        q.open();
        pesadaNaBalanca.push_back(q.fieldByName(QStringLiteral("peso_liquido")).asFloat() > 0
                                  && q.fieldByName(QStringLiteral("tipo_pesagem")).asString() == QLatin1String("B"));
    }
    if (aberto) aberto();
    // The tare is looked at after `aberto` and once for the whole write-off: when it does not
    // read, no half is written.
    if (!m_ciclo.tara()) return recusa(m_ciclo.recusaTara());
    const double tara = *m_ciclo.tara();
    for (qsizetype k = 0; k < itens.size(); ++k) {
        const QVariant& id = itens[k];
        // The loop ends here, but the halves before this one stay written, as each has a
        // transaction of its own. With three halves of which the second came from the scale, the
        // first is stored and the third is not tried. A refusal by the server, in contrast, is
        // reported and the loop goes on.
        if (pesadaNaBalanca[size_t(k)]) return recusa(QStringLiteral("Operação não permitida! Existem registros já baixados selecionados!"));
        QString erro;
        const bool ok = transacao([&] {
            db::Query abate(&db::dataBase());
            abate.setSql({QStringLiteral("select i.id_registro_abate, i.banda,"),
                          QStringLiteral("       case i.banda when 1 then c.peso1 else c.peso2 end peso_abate"),
                          QStringLiteral("  from vorta_pec.historico_abertura_camara_item i"),
                          QStringLiteral("  join vorta_pec.registro_abate r on r.id_registro_abate = i.id_registro_abate"),
                          QStringLiteral("  left join vorta_pec.carcaca_pesagem c on c.id_carcaca_pesagem = r.id_carcaca_pesagem"),
                          QStringLiteral(" where i.id_hist_abertura_camara_item = :item")});
            abate.setParam(QStringLiteral("item"), id);
            abate.open();
            m_gravacao.gravaBaixa({id, qlonglong(abate.fieldByName(QStringLiteral("id_registro_abate")).asFloat()),
                                   int(abate.fieldByName(QStringLiteral("banda")).asInteger()),
                                   abate.fieldByName(QStringLiteral("peso_abate")).asFloat()},
                                  quebra, tara, QStringLiteral("Baixa da rodada"), {}, m_estacao);
        }, erro);
        if (!ok) recusa(QStringLiteral("Erro: ") + erro);
    }
}

void EstacaoHeadless::dispositivo(TCicloEstacao::Dispositivo d, bool ligado)
{
    if (ligado) {
        m_ciclo.dispositivoVoltou(d);
        return;
    }
    const QString aviso = m_ciclo.dispositivoPerdido(d);
    if (!aviso.isEmpty()) recusa(aviso);
}

const EstacaoHeadless::Item* EstacaoHeadless::item(const QVariant& id) const
{
    // Compared as text because the caller may hold the key as a string while the row holds it in
    // the database's type.
    for (const Item& i : m_itens)
        if (i.id.toString() == id.toString()) return &i;
    return nullptr;
}

QString EstacaoHeadless::bandaAnomalia(int banda)
{
    db::Query q(&db::dataBase());
    q.setSql({QStringLiteral("select coalesce(p.utiliza_desclassificacao_banda, 0) por_banda"),
              QStringLiteral("  from vorta_pec.historico_abertura_camara h"),
              QStringLiteral("  join vorta_pcp.linha_producao l on l.id_linha_producao = h.id_linha_producao"),
              QStringLiteral("  left join vorta_pec.parametros p on p.codigo_empresa = l.codigo_empresa"),
              QStringLiteral(" where h.id_historico_abertura_camara = :sessao")});
    q.setParam(QStringLiteral("sessao"), m_sessao);
    q.open();
    // A missing row and a null setting both count as anomalies kept per carcass. The setting is
    // read again at each call.
    if (q.isEmpty() || q.fieldByName(QStringLiteral("por_banda")).asInteger() == 0) return QStringLiteral("AB");
    return banda == 1 ? QStringLiteral("A") : QStringLiteral("B");
}

QString EstacaoHeadless::recusaMeiaQueSaiu(const QVariant& id)
{
    db::Query q(&db::dataBase());
    q.setSql({QStringLiteral("select le.expedido, le.cancelado"),
              QStringLiteral("  from vorta_pcp.lote_entrada le"),
              QStringLiteral("  join vorta_pcp.quarteio q on le.id_lote_entrada = q.id_lote_entrada"),
              QStringLiteral("  join vorta_pec.historico_abertura_camara_item i on i.id_registro_abate = q.id_registro_abate and q.banda = i.banda"),
              QStringLiteral(" where i.id_hist_abertura_camara_item = :item")});
    q.setParam(QStringLiteral("item"), id);
    q.open();
    return RecusaMeiaQueSaiu(q);
}

void EstacaoHeadless::anomalia(const QVariant& id, const QString& motivo, bool pontoPh)
{
    const Item* meia = item(id);
    if (!meia) throw std::runtime_error("headless station: not a half of the session");
    const QString banda = bandaAnomalia(meia->banda);
    db::Query existe(&db::dataBase());
    existe.setSql({QStringLiteral("select 1 from vorta_pec.historico_anomalia"),
                   QStringLiteral(" where manual = 1 and id_registro_abate = :registro and banda = :banda and motivo_desclassificacao = :motivo")});
    existe.setParam(QStringLiteral("registro"), meia->registro);
    existe.setParam(QStringLiteral("banda"), banda);
    existe.setParam(QStringLiteral("motivo"), motivo);
    existe.open();
    // A motive already recorded by hand for this band text ends the call in silence, whatever its
    // control point, and before the lot is looked at.
    if (!existe.isEmpty()) return;
    const QString saiu = recusaMeiaQueSaiu(id);
    if (!saiu.isEmpty()) return recusa(saiu);
    QString erro;
    const bool ok = transacao([&] {
        db::Query q(&db::dataBase());
        q.setSql({QStringLiteral("insert into vorta_pec.historico_anomalia"),
                  QStringLiteral("  (id_historico_anomalia, id_registro_abate, motivo_desclassificacao, resultado_classificacao,"),
                  QStringLiteral("   ponto_controle, banda, manual)"),
                  QStringLiteral("values (nextval('vorta_pec.sq_historico_anomalia'), :registro, :motivo, 'NE', :ponto, :banda, 1)")});
        q.setParam(QStringLiteral("ponto"), pontoPh ? QStringLiteral("PH") : QStringLiteral("CAM"));
        q.setParam(QStringLiteral("registro"), meia->registro);
        q.setParam(QStringLiteral("motivo"), motivo);
        q.setParam(QStringLiteral("banda"), banda);
        q.execSql();
    }, erro);
    if (!ok) recusa(QStringLiteral("Erro ") + erro);
}

void EstacaoHeadless::excluiAnomalia(const QVariant& id, const QString& motivo)
{
    const Item* meia = item(id);
    if (!meia) throw std::runtime_error("headless station: not a half of the session");
    const QString banda = bandaAnomalia(meia->banda);
    db::Query lista(&db::dataBase());
    // With "AB" the condition compares the column with itself, so a row of either band text
    // matches; the lowest key is taken, and one call removes one anomaly.
    lista.setSql({QStringLiteral("select id_historico_anomalia, banda from vorta_pec.historico_anomalia"),
                  QStringLiteral(" where manual = 1 and id_registro_abate = :registro and motivo_desclassificacao = :motivo"),
                  QStringLiteral("   and banda = case when cast(:banda as varchar) = 'AB' then banda else cast(:banda as varchar) end"),
                  QStringLiteral(" order by id_historico_anomalia")});
    lista.setParam(QStringLiteral("registro"), meia->registro);
    lista.setParam(QStringLiteral("motivo"), motivo);
    lista.setParam(QStringLiteral("banda"), banda);
    lista.open();
    if (lista.isEmpty()) return;
    const QVariant anomalia = lista.fieldByName(QStringLiteral("id_historico_anomalia")).value();
    // The band text is taken from the row found, since with "AB" it may differ from the one
    // computed above.
    const QString bandaTexto = lista.fieldByName(QStringLiteral("banda")).asString();
    QString erro;
    const bool ok = transacao([&] { m_gravacao.excluiAnomalia(anomalia, meia->registro, bandaTexto); }, erro);
    if (!ok) recusa(QStringLiteral("Erro: ") + erro);
}
