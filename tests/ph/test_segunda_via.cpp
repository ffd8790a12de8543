// Second copy of hock labels from the pH session detail: login, permission,
// destination and ticks, new-kind labels through workers, old kind written
// by the screen.
#include "framework/U_VerificaSenha.h"
#include "labels/U_GeraEtiquetaProducao.h"
#include "labels/U_MensagemEtiqueta.h"
#include "ph_fixture.h"
#include "platform/io/PrinterPort.h"
#include "tests/io/WorkingFolder.h"
#include "tests/labels/labels_fixture.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <gmock/gmock.h>
#include <netinet/tcp.h>

// A network label printer served by the screen thread: answers the status
// query with a ready status and keeps what each connection sent (the query
// left out) once the sender has closed it.
class ImpressoraTela : public QObject {
public:
    // The sockets are served from the event loop of the thread that built the object. A sender
    // gets its answer only while the test lets events run, as QTest::qWaitFor() does; a plain
    // sleep in the test would leave it waiting.
    ImpressoraTela()
    {
        // No port is named, so the system picks a free one and destino() reads it back afterwards.
        EXPECT_TRUE(m_servidor.listen(QHostAddress::LocalHost));
        connect(&m_servidor, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so the queue is emptied until
            // it gives null.
            while (QTcpSocket* c = m_servidor.nextPendingConnection()) {
                connect(c, &QTcpSocket::readyRead, this, [this, c] {
                    // The first bytes of a connection create its empty entry. Data may come in
                    // pieces, so the query is looked for at the end of all that has been gathered,
                    // not in the last piece alone.
                    QByteArray& job = m_abertas[c];
                    job += c->readAll();
                    if (!io::endsWithHostStatusQuery(job)) return;
                    // The query is the last three bytes. Without the cut it would stay in the
                    // stored job, and the check that a label ends in "^XZ\r\n" could fail.
                    job.chop(3);
                    c->write(io::hostStatusAnswer({}));
                });
                connect(c, &QTcpSocket::disconnected, this, [this, c] {
                    // Taking the entry out also removes the socket's key before the socket is
                    // deleted. A connection that sent nothing still adds an empty entry, so the
                    // size of the list is the number of closed connections.
                    conexoes << m_abertas.take(c) + c->readAll();
                    c->deleteLater();
                });
            }
        });
    }
    QString destino() const { return QStringLiteral("tcp://127.0.0.1:%1").arg(m_servidor.serverPort()); }
    // In the order in which connections closed, which need not be the order in which they were
    // opened.
    QList<QByteArray> conexoes;

private:
    // Before the server: its sockets may still report their end while it goes.
    QHash<QTcpSocket*, QByteArray> m_abertas;
    QTcpServer m_servidor;
};

// A printer address that takes no connection, as a switched-off printer on
// the network: a listener with room for one waiting connection, taken by the
// test itself, so the system drops every further request unanswered.
class ImpressoraMuda {
public:
    // Nothing here accepts the connection, so the occupant keeps its place in the queue until the
    // destructor closes it. The object must therefore outlive each print that is meant to get no
    // answer.
    ImpressoraMuda()
    {
        m_escuta = testsupport::listenOnLoopback(0, &m_porta);
        EXPECT_GE(m_escuta, 0);
        m_ocupante = ::socket(AF_INET, SOCK_STREAM, 0);
        EXPECT_TRUE(testsupport::connectToLoopback(m_ocupante, m_porta));
        // The queue is full once the listener counts the connection as waiting.
        QElapsedTimer t;
        // The client's connect may return before the listener has counted it, so the count is
        // polled every 5 ms for up to 2 s.
        t.start();
        while (esperando() < 1 && t.elapsed() < 2000) QThread::msleep(5);
        // Also fails when the wait ran out or the count could not be read (-1). With a free place
        // left, the next connection would be taken and the test would no longer show a silent
        // printer.
        EXPECT_EQ(esperando(), 1);
    }
    ~ImpressoraMuda()
    {
        ::close(m_ocupante);
        ::close(m_escuta);
    }
    QString destino() const { return QStringLiteral("tcp://127.0.0.1:%1").arg(m_porta); }

private:
    // On a listening socket Linux gives, in tcpi_unacked, the number of connections waiting to be
    // accepted. A failed call gives -1, which keeps the constructor's loop waiting and then fails
    // its check.
    int esperando() const
    {
        tcp_info info{};
        socklen_t len = sizeof info;
        return ::getsockopt(m_escuta, IPPROTO_TCP, TCP_INFO, &info, &len) == 0 ? int(info.tcpi_unacked) : -1;
    }
    int m_escuta = -1;
    int m_ocupante = -1;
    int m_porta = 0;
};

// Answers the two dialogs that a second copy opens, login and printer choice, from the fields at
// the end of the class. A test sets the fields and ticks rows with marca() before it calls
// btnSegundaViaClick(); the handlers read the fields when the dialog opens, so they may change
// between two clicks.
class SegundaVia : public PhScreenTest {
protected:
    void SetUp() override
    {
        // A fatal failure in the base only leaves the base's own method. The wrapper stops here
        // too, before handlers are set on a fixture that is not complete.
        ASSERT_NO_FATAL_FAILURE(PhScreenTest::SetUp());
        scripted.onModal("TF_VerificaSenha", [this](QDialog* d) {
            auto* s = static_cast<TF_VerificaSenha*>(d);
            s->Usuario->setText(usuarioLogin);
            s->Senha->setText(password);
            s->SpeedButton2Click();
            return d->result();
        });
        scripted.onModal("TF_MensagemEtiqueta", [this](QDialog* d) {
            auto* m = static_cast<TF_MensagemEtiqueta*>(d);
            // A name in impressoraDaLista wins over destino, so a test that sets both prints on
            // the named printer.
            if (!impressoraDaLista.isEmpty()) {
                // A network printer of the station, chosen by its name.
                const int i = m->ComboBox1->findText(impressoraDaLista);
                // findText() gives -1 for a name that is not listed, which fails here as well. The
                // station's own printers are expected after the first eight entries, at index 8 or
                // later.
                EXPECT_GE(i, 8) << impressoraDaLista.toStdString();
                m->ComboBox1->setCurrentIndex(i);
            } else {
                // A free destination, an address or a file path, is not in the list, so it is
                // added at the end and selected by its position there.
                m->ComboBox1->addItem(destino);
                m->ComboBox1->setCurrentIndex(m->ComboBox1->count() - 1);
            }
            // Has to run before the click, which confirms the dialog. With no function set, the
            // dialog keeps the ticks it opened with.
            if (ajustaMarcas) ajustaMarcas(*m);
            m->SpeedButton1->click();
            return d->result();
        });
    }
    // Gives the row to the fixture's default login user, in company 1. It inserts and does not
    // update, so a test calls it once.
    void permite(int valor)
    {
        tdb.exec(QStringLiteral("insert into vorta_rh.funcionario (id_entidade, codigo_empresa, username, permite_impressao_2_via)"
                                " values (101, 1, '%1', %2)").arg(role).arg(valor));
    }
    // Ticks the first rows of the item grid, as the "..." column does.
    QStringList marca(TF_DigitacaoPHDetalhe& d, int quantas)
    {
        db::Dataset& item = *d.Q_Historico_Abertura_Camara_Item;
        // Raised before the first edit and lowered after the last post, so the whole loop runs as
        // one selection.
        d.v_selecionando_registros = true;
        QStringList crachas;
        // Stops at the last row, so fewer tags than asked may come back. Callers check the size,
        // or take value(0), which is an empty text when there is none.
        for (int r = 0; r < quantas && r < item.recordCount(); ++r) {
            item.moveTo(r);
            item.edit();
            item.fieldByName("SELECIONADO").setValue(1);
            item.post();
            crachas << item.fieldByName("CRACHA").asString();
        }
        d.v_selecionando_registros = false;
        // Leaves the cursor on the first row, so that the command under test does not start from
        // the last ticked one.
        item.first();
        return crachas;
    }
    QStringList mensagens() const
    {
        // In the order shown since the last scripted.clear(). Login, printer choice and warnings
        // are also recorded but are left out here, so tests can compare the whole list.
        QStringList out;
        for (const auto& r : scripted.records())
            if (r.dialogClass == QLatin1String("TF_MensagemPadrao")) out << r.text;
        return out;
    }
    int carcacasDoCracha(const QString& cracha, const QString& condicao = {}) const
    {
        // Counts the carcasses that share the first four characters of the tag and its slaughter
        // date: tags 00451 and 00452 of one day count together. condicao is appended as SQL text
        // and has to begin with " and".
        return scalar("select count(*) from vorta_pec.registro_abate r where substr(cracha, 1, 4) = substr('" + cracha
                      + "', 1, 4) and codigo_empresa = 1 and data_abate = (select data_abate from vorta_pec.registro_abate where cracha = '"
                      + cracha + "' limit 1)" + condicao).toInt();
    }

    // The station's network printers, by name.
    void impressorasDaEstacao(const QList<QPair<QString, QString>>& impressoras)
    {
        QDir().mkpath(QFileInfo(io::stationPortIni()).path());
        QFile ini(io::stationPortIni());
        // Truncating makes each call replace the whole list, which lets a test write it again for
        // every case. A failure leaves only this method, not the test.
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write("[ImpressorasRede]\n");
        for (const auto& [nome, endereco] : impressoras) ini.write((nome + "=" + endereco + "\n").toUtf8());
    }

    // The station folder (PORT.INI) is the test's own.
    testsupport::WorkingFolder estacaoPastas;
    // The same name permite() writes, so login and permission refer to one user unless a test
    // changes it.
    QString usuarioLogin = role;
    QString destino;
    QString impressoraDaLista;
    std::function<void(TF_MensagemEtiqueta&)> ajustaMarcas;
};

// With both bands and all three pieces a carcass gives 6 labels; without band B and the
// forequarter it gives 1 x 2 = 2. Two tags with 3 and 2 carcasses would give (3 + 2) x 2 = 10.
TEST_F(SegundaVia, TickedHalvesGetTheirLabelsWithTheChosenPiecesAndHalves)
{
    permite(1);
    ImpressoraRede impressora;
    destino = impressora.destino();
    ajustaMarcas = [](TF_MensagemEtiqueta& m) {
        m.chkBandaB->setChecked(false);
        m.chkDianteiro->setChecked(false);
    };
    QStringList crachas;
    abreLista(1);
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        crachas = marca(d, 2);
        d.btnSegundaViaClick();
        // The click only hands the labels to workers. They must finish before the printer's
        // connections are counted.
        EXPECT_TRUE(aguardaEtiquetas());
        EXPECT_EQ(d.porta, destino);
    });
    ASSERT_EQ(crachas.size(), 2);
    EXPECT_EQ(mensagens(), QStringList{"Etiqueta Gerada com Sucesso!"});
    const QList<QByteArray> etiquetas = impressora.conexoes();
    // One worker per ticked row: every carcass of the tag, band A, hindquarter and point only.
    ASSERT_EQ(etiquetas.size(), (carcacasDoCracha(crachas[0]) + carcacasDoCracha(crachas[1])) * 2);
    int traseiro = 0, ponta = 0;
    for (const QByteArray& e : etiquetas) {
        const QString t = QString::fromUtf8(e);
        EXPECT_TRUE(t.contains("^FDMEIA CARCACA A - ")) << t.toStdString();
        EXPECT_FALSE(t.contains("DIANTEIRO"));
        traseiro += t.contains("A - TRASEIRO^FS");
        ponta += t.contains("A - PONTA DE AGULHA^FS");
        // Only four characters are compared, the same part of the tag by which carcacasDoCracha()
        // groups.
        EXPECT_TRUE(t.contains("^FDCracha: " + crachas[0].left(4)) || t.contains("^FDCracha: " + crachas[1].left(4)));
    }
    // Each carcass has one label of either piece, so with 5 carcasses both counts are 5.
    EXPECT_EQ(traseiro, ponta);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('|').toStdString();
}

// Layout 2 is written during the click, so there are no workers to wait for and the file can be
// read at once.
TEST_F(SegundaVia, OldKindIsWrittenByTheScreenOncePerCopy)
{
    permite(1);
    tdb.exec("update vorta_pec.parametros set layout_etiqueta_classificacao = 2, quantidade_etiquetas = 2");
    QTemporaryDir pasta;
    destino = pasta.filePath("garrao.prn");
    QString cracha;
    abreLista(1);
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        cracha = marca(d, 1).value(0);
        d.btnSegundaViaClick();
        EXPECT_TRUE(d.TempSQL.isEmpty());
    });
    EXPECT_EQ(mensagens(), QStringList{"Etiqueta Gerada com Sucesso!"});
    QFile f(destino);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The last line also ends in a break, which would otherwise add an empty entry and upset the
    // count.
    const QStringList linhas = QString::fromLatin1(f.readAll()).split("\r\n", Qt::SkipEmptyParts);
    // Two copies of two records for every band and piece of the tag's carcasses.
    const int rows = carcacasDoCracha(cracha) * 6;
    // One carcass gives 2 bands x 3 pieces = 6 rows, and 2 copies x 6 rows x 2 records = 24 lines.
    ASSERT_EQ(linhas.size(), 2 * rows * 2);
    EXPECT_TRUE(QRegularExpression("^CARC  R\\d{15} +\\d+,\\d +\\d\\d/\\d\\d/\\d{4}$").match(linhas[0]).hasMatch()) << linhas[0].toStdString();
    EXPECT_TRUE(linhas[1].startsWith("CLASSE:")) << linhas[1].toStdString();
    // The copies are two full runs over the rows, not each label twice in a row: the first half of
    // the file equals the second.
    EXPECT_EQ(linhas.mid(0, rows * 2), linhas.mid(rows * 2));
    EXPECT_EQ(scalar("select data_utilizacao is not null from vorta_ven.layout_exp where id_layout_exp = 2"), "t");
}

TEST_F(SegundaVia, RefusalsAndMissingSettingsHaveTheirMessages)
{
    abreLista(1);
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        marca(d, 1);
        d.btnSegundaViaClick();   // no employee row: no permission
    });
    EXPECT_EQ(mensagens(), QStringList{"Usuário sem permissão para emitir segunda via de etiqueta! Verifique as permissões no cadastro de funcionário!"});

    // Drops the recorded messages but not the dialog handlers, which the next clicks still need.
    scripted.clear();
    permite(1);
    // Changed before the detail is opened again.
    tdb.exec("update vorta_pec.parametros set layout_etiqueta_classificacao = null");
    QTemporaryDir pasta;
    destino = pasta.filePath("nada.prn");
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        d.btnSegundaViaClick();   // nothing ticked
        marca(d, 1);
        // A closed query holds no rows, so the next click cannot work from parameters read
        // earlier.
        d.Q_ParametroGado->close();
        d.btnSegundaViaClick();   // layout not set
    });
    QStringList avisos;
    // Warnings are picked by their kind because mensagens() does not include them.
    for (const auto& r : scripted.records())
        if (r.kind == ui::MessageKind::Warning) avisos << r.text;
    EXPECT_EQ(avisos, QStringList{"É necessário informar o layout e quantidade de etiquetas a ser impressa no programa \"Parâmetros Compra de Gado\" !"});
    // Three messages from two clicks: the first click gives the selection message alone, the
    // second gives the error and then the selection message again, although a row was ticked.
    EXPECT_EQ(mensagens(), (QStringList{"É Necessário Selecionar uma etiqueta para a Impressão da Segunda Via!",
                                        "Erro na Impressão da Etiqueta!",
                                        "É Necessário Selecionar uma etiqueta para a Impressão da Segunda Via!"}));
    EXPECT_FALSE(QFile::exists(destino));
}

TEST_F(SegundaVia, NetworkPrinterOfTheStationGetsTheCarcassLabels)
{
    permite(1);
    ImpressoraTela impressora;
    // Written before the screen opens, so that the name is there when the printer dialog builds
    // its list.
    impressorasDaEstacao({{"Expedição", impressora.destino()}});
    impressoraDaLista = "Expedição";
    QString cracha;
    abreLista(1);
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        cracha = marca(d, 1).value(0);
        d.btnSegundaViaClick();
        // The operator picks a name, but the screen keeps the address that stands for it in
        // PORT.INI.
        EXPECT_EQ(d.porta, impressora.destino());
        EXPECT_TRUE(aguardaEtiquetas());
    });
    ASSERT_FALSE(cracha.isEmpty());
    // Every band and piece of the tag's carcasses, one label per connection.
    const int esperadas = carcacasDoCracha(cracha) * 6;
    // The workers may be done before this thread has seen their connections close, and only a
    // closed connection is in the list.
    EXPECT_TRUE(QTest::qWaitFor([&] { return impressora.conexoes.size() >= esperadas; }, 5000));
    ASSERT_EQ(impressora.conexoes.size(), esperadas);
    for (const QByteArray& e : impressora.conexoes) {
        const QString t = QString::fromUtf8(e);
        // Beginning and end are both checked, so a label split over two connections or two labels
        // in one would not pass as a count alone might.
        EXPECT_TRUE(t.startsWith("^XA") && t.endsWith("^XZ\r\n")) << t.toStdString();
        EXPECT_TRUE(t.contains("^FDCracha: " + cracha.left(4))) << t.toStdString();
        EXPECT_TRUE(t.contains("^FDMEIA CARCACA ")) << t.toStdString();
    }
    EXPECT_EQ(mensagens(), QStringList{"Etiqueta Gerada com Sucesso!"});
    EXPECT_TRUE(errors.isEmpty()) << errors.join('|').toStdString();
}

TEST_F(SegundaVia, NetworkPrinterThatTakesNothingIsReportedAndTheScreenGoesOn)
{
    permite(1);
    quint16 fechada = 0;
    {
        QTcpServer s;
        ASSERT_TRUE(s.listen(QHostAddress::LocalHost));
        // The listener goes at the end of the block, leaving a port where nobody listens:
        // connecting there is refused at once, unlike the silent printer below.
        fechada = s.serverPort();
    }
    ImpressoraMuda muda;
    const struct { const char* nome; QString endereco; bool silencio; QString motivo; } casos[] = {
        {"connection refused", QStringLiteral("tcp://127.0.0.1:%1").arg(fechada), false, "conexão recusada pela impressora"},
        {"no answer", muda.destino(), true, "a impressora não respondeu em 5 s"},
    };
    for (const auto& c : casos) {
        // New in each case, so its list starts empty and what it holds at the end came from this
        // case.
        ImpressoraTela boa;
        impressorasDaEstacao({{"Morta", c.endereco}, {"Boa", boa.destino()}});
        scripted.clear();
        abreLista(1);
        comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
            marca(d, 1);
            impressoraDaLista = "Morta";
            QElapsedTimer t;
            t.start();
            d.btnSegundaViaClick();
            // The label is handed over: the command does not wait for the printer.
            EXPECT_LT(t.elapsed(), 2000) << c.nome;
            bool atendeuComTrabalhoParado = false;
            QTimer::singleShot(300, [&] { atendeuComTrabalhoParado = TGeraEtiquetaTesteira::trabalhosEmAndamento() > 0; });
            EXPECT_TRUE(aguardaEtiquetas()) << c.nome;
            if (c.silencio) {
                // The timer fired while the job was still pending, which shows that the screen's
                // thread goes on serving events while a worker waits for the printer.
                EXPECT_TRUE(atendeuComTrabalhoParado) << c.nome;
                // The time runs from before the click; half a second is allowed below the full
                // limit.
                EXPECT_GE(t.elapsed(), io::kPrinterPortTimeoutMs - 500) << c.nome;
            }
            // The success message comes from handing the label over and the problem from the
            // worker, so either may be shown first.
            EXPECT_THAT(mensagens(), ::testing::UnorderedElementsAre(
                                         "Etiqueta Gerada com Sucesso!",
                                         "Problemas ao abrir a porta " + c.endereco + " da impressora !\r" + c.motivo))
                << c.nome;

            // The same screen prints again, on a printer that answers.
            scripted.clear();
            impressoraDaLista = "Boa";
            // The row is still ticked after the first print, so no new marca() is needed.
            d.btnSegundaViaClick();
            EXPECT_TRUE(aguardaEtiquetas()) << c.nome;
            EXPECT_EQ(mensagens(), QStringList{"Etiqueta Gerada com Sucesso!"}) << c.nome;
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return !boa.conexoes.isEmpty(); }, 5000)) << c.nome;
        EXPECT_TRUE(errors.isEmpty()) << c.nome << ": " << errors.join('|').toStdString();
    }
}

TEST_F(SegundaVia, QueuedReprintKeepsTheTicksItWasGiven)
{
    permite(1);
    ImpressoraRede impressora;
    destino = impressora.destino();
    QString cracha;
    abreLista(1);
    // The printer is busy with another job: both reprints wait for it.
    TravaEtiquetas().lock();
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        cracha = marca(d, 1).value(0);
        // Replaced between the two clicks while neither job can print. If the jobs read shared
        // ticks when they start, both would print what the second click chose.
        ajustaMarcas = [](TF_MensagemEtiqueta& m) { m.chkBandaB->setChecked(false); };
        d.btnSegundaViaClick();
        ajustaMarcas = [](TF_MensagemEtiqueta& m) {
            m.chkBandaA->setChecked(false);
            m.chkDianteiro->setChecked(false);
        };
        d.btnSegundaViaClick();
        // Has to come before the wait, as both jobs need the lock to go on.
        TravaEtiquetas().unlock();
        EXPECT_TRUE(aguardaEtiquetas());
    });
    ASSERT_FALSE(cracha.isEmpty());
    const int carcacas = carcacasDoCracha(cracha);
    const QList<QByteArray> etiquetas = impressora.conexoes();
    // The first job gives 1 band x 3 pieces and the second 1 x 2, so 4 carcasses make 12 + 8 = 20
    // labels.
    ASSERT_EQ(etiquetas.size(), carcacas * 3 + carcacas * 2);
    int bandaA = 0, bandaB = 0, dianteiroB = 0;
    for (const QByteArray& e : etiquetas) {
        const QString t = QString::fromUtf8(e);
        bandaA += t.contains("^FDMEIA CARCACA A - ");
        bandaB += t.contains("^FDMEIA CARCACA B - ");
        dianteiroB += t.contains("B - DIANTEIRO");
    }
    // The first reprint: band A, every piece; the second: band B without the forequarter.
    EXPECT_EQ(bandaA, carcacas * 3);
    // Had the second choice replaced the first, band A would count 0 and band B 4 per carcass.
    EXPECT_EQ(bandaB, carcacas * 2);
    EXPECT_EQ(dianteiroB, 0);
    EXPECT_EQ(mensagens(), (QStringList{"Etiqueta Gerada com Sucesso!", "Etiqueta Gerada com Sucesso!"}));
}

TEST_F(SegundaVia, OldKindFieldWithoutItsColumnIsNamedAndNothingIsWritten)
{
    permite(1);
    tdb.exec("update vorta_pec.parametros set layout_etiqueta_classificacao = 2");
    // The added field reads a column the layout's query does not return. Its name and its column
    // differ, so the warning shows that it gives both.
    tdb.exec("insert into vorta_ven.layout_exp_campo (id_layout_exp_registro, ordem, tipo, tamanho, conteudo, nome)"
             " values (1, 5, 'V', 8, 'lote_inexistente', 'LOTE')");
    QTemporaryDir pasta;
    destino = pasta.filePath("garrao.prn");
    abreLista(1);
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        marca(d, 1);
        d.btnSegundaViaClick();
        // The temporary query text is empty after a failure too, as it is after a successful
        // print.
        EXPECT_TRUE(d.TempSQL.isEmpty());
    });
    QStringList avisos;
    for (const auto& r : scripted.records())
        if (r.kind == ui::MessageKind::Warning) avisos << r.text;
    EXPECT_EQ(avisos, QStringList{"O campo LOTE do Layout de Etiqueta lê a coluna lote_inexistente, que o comando SQL não retorna. "
                                  "Por favor verifique."});
    EXPECT_EQ(mensagens(), (QStringList{"Erro na Impressão da Etiqueta!",
                                        "É Necessário Selecionar uma etiqueta para a Impressão da Segunda Via!"}));
    EXPECT_FALSE(QFile::exists(destino));
}

TEST_F(SegundaVia, OldKindValueCannotStartALineOfItsOwn)
{
    permite(1);
    tdb.exec("update vorta_pec.parametros set layout_etiqueta_classificacao = 2, quantidade_etiquetas = 1");
    // A value with a line break, as text typed elsewhere in the plant system may carry.
    tdb.exec("update vorta_ven.layout_exp set sql = replace(sql, 'r.resultado_classificacao AS classificacao',"
             " 'r.resultado_classificacao || chr(13) || chr(10) || ''LINHA FORJADA'' AS classificacao') where id_layout_exp = 2");
    // Wide enough for the whole value: 2 letters, the 2 break characters and 13 characters of text
    // make 17. A narrower field could cut the added text off and hide what is tested.
    tdb.exec("update vorta_ven.layout_exp_campo set tamanho = 40 where id_layout_exp_registro = 2 and conteudo = 'classificacao'");
    QTemporaryDir pasta;
    destino = pasta.filePath("garrao.prn");
    QString cracha;
    abreLista(1);
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        cracha = marca(d, 1).value(0);
        d.btnSegundaViaClick();
    });
    EXPECT_EQ(mensagens(), QStringList{"Etiqueta Gerada com Sucesso!"});
    QFile f(destino);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList linhas = QString::fromLatin1(f.readAll()).split("\r\n", Qt::SkipEmptyParts);
    // Two records per row, and the break became blanks inside the classification's line.
    ASSERT_EQ(linhas.size(), carcacasDoCracha(cracha) * 6 * 2);
    // Odd indexes are the second record of each row. The two blanks in the pattern stand for the
    // carriage return and the line feed, one each.
    for (int i = 1; i < linhas.size(); i += 2)
        EXPECT_TRUE(QRegularExpression("^CLASSE: (EX|NR|NE)  LINHA FORJADA$").match(linhas[i]).hasMatch()) << linhas[i].toStdString();
}
