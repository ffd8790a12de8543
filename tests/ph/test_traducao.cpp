// The pH screens and their dialogs in Portuguese, Spanish and English: the
// host's language re-titles the open screens, screens opened in a language
// show it from the start, captions that follow the weighing's state keep it,
// and Portuguese comes back exactly.
#include "ph/U_DigitacaoPHDetalheBaixaManual.h"
#include "ph/U_DigitacaoPHDetalheBalanca.h"
#include "ph/U_DigitacaoPHDetalheEstorno.h"
#include "ph/U_DigitacaoPHHistorico.h"
#include "platform/ui/Screenshot.h"
#include "tests/io/PseudoTerminal.h"
#include "tests/ph/ph_fixture.h"
#include "tests/support/Traducao.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

using testsupport::Legenda;
using testsupport::tituloColuna;
using testsupport::verificaLegendas;
using testsupport::verificaTelaTraduzida;

// The screens with the weighing on this station, so that its commands and
// group show: the station takes the demo's scale on a pseudo-terminal.
class TraducaoTest : public EstacaoComBalancaTest {
protected:
    // The active language belongs to the whole program, not to a screen. It is put back even when
    // an assertion ended the test early, so the next test starts in Portuguese.
    void TearDown() override
    {
        ui::languageDispatcher().setActiveLanguage(ui::Portuguese);
        EstacaoComBalancaTest::TearDown();
    }

    // A missing child is recorded as a failure under its name and null is returned, so the test
    // goes on and the caller has to check the pointer.
    template <typename T>
    static T* filho(QWidget* tela, const char* nome)
    {
        T* w = tela->findChild<T*>(QLatin1String(nome));
        EXPECT_NE(w, nullptr) << nome;
        return w;
    }
    // Reads captions of widgets that are reached by object name. A group box keeps its caption as
    // a title, so it is asked first; other widgets are read through their "text" property. A
    // missing widget gives an empty text, which then fails the comparison as well.
    static QString texto(QWidget* tela, const char* nome)
    {
        auto* w = filho<QWidget>(tela, nome);
        if (!w) return {};
        if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title();
        return w->property("text").toString();
    }

    // The screen in Spanish or English as a picture ("ph_lista_es"), once its
    // layout took the new captions' sizes.
    static void foto(QWidget* tela, int idioma, const char* nome)
    {
        // Called after each language, but pictures are kept for the two translations only.
        if (idioma == ui::Portuguese) return;
        // New captions post layout requests; without this the picture could show the new texts at
        // the old sizes.
        QCoreApplication::processEvents();
        // Portuguese has already returned, so what is not Spanish is English: "ph_lista" becomes
        // "ph_lista_es" or "ph_lista_en".
        const QString sufixo = idioma == ui::Spanish ? QStringLiteral("_es") : QStringLiteral("_en");
        EXPECT_FALSE(ui::saveScreenshot(tela, QLatin1String(nome) + sufixo).isEmpty());
    }
};

// The list is opened once and stays open while the language changes, so captions, rows and cursor
// are checked on the same screen object.
TEST_F(TraducaoTest, SessionListFollowsTheLanguageAndKeepsItsRows)
{
    abreLista(1, QDate::currentDate().addDays(-1));
    TF_DigitacaoPH* l = lista.get();
    // With no rows, the checks on row count and position below would prove nothing.
    ASSERT_FALSE(l->MainTable->isEmpty());
    l->resize(1100, 600);
    // Moves the cursor away from the first row. A language change that reloaded the table would
    // put it back there, and recNo() would show it.
    l->MainTable->last();
    const int linhas = l->MainTable->recordCount(), atual = l->MainTable->recNo();
    // Positions of the columns in the grid, so a change in the column order has to be followed
    // here.
    const int colunaCamara = 0, colunaFechamento = 1, colunaImprimir = 5;

    // Each entry has a name for failure messages, a function that reads the caption and the
    // expected text in Portuguese, Spanish and English. The caption is read through a function
    // because it must be fetched again after each change of language. The last argument is run
    // with the language as its parameter.
    verificaLegendas(
        {{"window title", [&] { return l->windowTitle(); }, "Digitação de PH", "Registro de pH", "pH Entry"},
         {"B_Altera", [&] { return l->B_Altera->text(); }, "&Preencher Planilha", "&Llenar Planilla", "&Fill Sheet"},
         {"B_Print", [&] { return l->B_Print->text(); }, "&Imprimir Planilha Preenchida", "&Imprimir Planilla Llena",
          "&Print Filled Sheet"},
         {"B_Sair", [&] { return l->B_Sair->text(); }, "&Sair", "&Salir", "E&xit"},
         {"Label1", [&] { return texto(l, "Label1"); }, "Linha Produção", "Línea de Producción", "Production Line"},
         {"Label2", [&] { return texto(l, "Label2"); }, "Data do Abate", "Fecha de Faena", "Slaughter Date"},
         {"b_DesmarcarTodos", [&] { return l->b_DesmarcarTodos->text(); }, "Nenhum", "Ninguna", "None"},
         {"b_SelecionarTodos hint", [&] { return l->b_SelecionarTodos->toolTip(); }, "Selecionar Todos",
          "Seleccionar Todas", "Select All"},
         {"chamber column", [&] { return tituloColuna(l->cxGrid1, colunaCamara); }, "Câmara", "Cámara", "Chamber"},
         {"closing column", [&] { return tituloColuna(l->cxGrid1, colunaFechamento); }, "Fechamento\nData/Hora",
          "Cierre\nFecha/Hora", "Closing\nDate/Time"},
         {"print column", [&] { return tituloColuna(l->cxGrid1, colunaImprimir); }, "Imprimir", "Imprimir", "Print"}},
        [&](int idioma) {
            // Titles change, rows stay where they were.
            EXPECT_EQ(l->MainTable->recordCount(), linhas);
            // The cursor is on the last row here, so a return to the first row is seen when there
            // is more than one.
            EXPECT_EQ(l->MainTable->recNo(), atual);
            EXPECT_EQ(l->cxGrid1->model()->rowCount(), linhas);
            foto(l, idioma, "ph_lista");
        });
    // The table above names chosen captions; this goes over the screen as a whole. The empty list
    // means that no caption is excused for being the same in Portuguese and Spanish.
    verificaTelaTraduzida(l, {});
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(TraducaoTest, ScreensOpenedInALanguageShowItFromTheStart)
{
    testsupport::VoltaParaPortugues volta;
    // Set before the list is built, so the screen takes its first captions in English instead of
    // having them changed later.
    ui::languageDispatcher().setActiveLanguage(ui::English);
    abreLista(1);
    EXPECT_EQ(lista->windowTitle(), "pH Entry");
    EXPECT_EQ(tituloColuna(lista->cxGrid1, 0), "Chamber");
    EXPECT_EQ(lista->b_InverterSelecao->text(), "Invert");
    // Without the weighing the reading box shows its caption.
    tdb.exec("update vorta.config_vorta set gerar_estoque_abate = 'N'");
    // The list is still open in English at this point, while the detail is built in Spanish.
    ui::languageDispatcher().setActiveLanguage(ui::Spanish);
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        EXPECT_EQ(d.windowTitle(), "Detalles del Registro de pH");
        EXPECT_EQ(d.btnAbrirPesagem->text(), "F1-&Abrir Pesaje");
        EXPECT_EQ(d.Label28->text(), "Código de Barras");
        EXPECT_EQ(d.lblMensagem->text(), "Mensaje de Lectura");
        // The column is found by its field name, which does not change with the language; only the
        // title does.
        EXPECT_EQ(tituloColuna(d.cxGrid1DBTableView1, d.gridColumn("LOTE_SEQ_BANDA")), "Lote/Secuencia/Banda");
        EXPECT_EQ(tituloColuna(d.grdAnomalias, 1), "Motivo Desclasificación");
        EXPECT_EQ(d.lblPesoLiquido->text(), "Neto");

        // The detail never showed Portuguese before, so these texts cannot be leftovers of its
        // opening.
        ui::languageDispatcher().setActiveLanguage(ui::Portuguese);
        EXPECT_EQ(d.windowTitle(), QString::fromUtf8("Detalhes da Digitação de PH"));
        EXPECT_EQ(d.lblMensagem->text(), "Mensagem de Leitura");
        EXPECT_EQ(d.btnAbrirPesagem->text(), "F1-&Abrir Pesagem");
        // A reading message is the operator's, not a caption: it stays as shown.
        d.lblMensagem->setText(QString::fromUtf8("Aguardando Leitura da Carcaça..."));
        ui::languageDispatcher().setActiveLanguage(ui::English);
        // The text no longer equals the caption, so the change to English must leave it alone. Had
        // it been treated as a caption, the operator would lose the current reading message.
        EXPECT_EQ(d.lblMensagem->text(), QString::fromUtf8("Aguardando Leitura da Carcaça..."));
    });
    // The list took the change to English that was made while the detail stood in front of it.
    EXPECT_EQ(lista->windowTitle(), "pH Entry");
    ui::languageDispatcher().setActiveLanguage(ui::Portuguese);
    // Accents and line must be those of the Portuguese screen exactly; the list itself was opened
    // in English.
    EXPECT_EQ(lista->windowTitle(), QString::fromUtf8("Digitação de PH"));
    EXPECT_EQ(tituloColuna(lista->cxGrid1, 0), QString::fromUtf8("Câmara"));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// Takes yesterday's list, which has a session to open, and compares the captions of commands,
// hints, groups and columns in the three languages on one open detail.
TEST_F(TraducaoTest, DetailFollowsTheLanguage)
{
    abreLista(1, QDate::currentDate().addDays(-1));
    ASSERT_FALSE(lista->MainTable->isEmpty());
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        d.resize(1380, 800);
        // The weighing's commands and group have to show, or their captions would be checked on
        // widgets the operator cannot see.
        ASSERT_TRUE(d.commandVisible(d.btnAbrirPesagem));
        // isVisibleTo() asks whether the group would show together with the detail, so the answer
        // does not depend on the detail's own window being on the display.
        ASSERT_TRUE(d.grbPesagem->isVisibleTo(&d));
        db::Query& itens = *d.Q_Historico_Abertura_Camara_Item;
        // Goes to the second row, so that a cursor sent back to the first by a language change is
        // noticed.
        itens.next();
        const int linha = itens.recNo();
        // The ampersand is part of the compared text, since it marks the shortcut letter and that
        // letter changes with the words: "F1-&Abrir Pesagem" has A and "F1-&Open Weighing" has O.
        // The key name in front stays the same, as the function keys do not depend on the
        // language.
        verificaLegendas(
            {{"window title", [&] { return d.windowTitle(); }, "Detalhes da Digitação de PH", "Detalles del Registro de pH",
              "pH Entry Details"},
             {"F1 command", [&] { return d.btnAbrirPesagem->text(); }, "F1-&Abrir Pesagem", "F1-&Abrir Pesaje",
              "F1-&Open Weighing"},
             {"F3 command", [&] { return d.btnSegundaVia->text(); }, "F3-2a &Via Etq. Garrão", "F3-&Reimpr. Etq. Garrón",
              "F3-Hock Label Re&print"},
             {"F4 command", [&] { return d.btnBaixarCarcaca->text(); }, "F4-Baixar &Carcaça", "F4-&Baja de Canal",
              "F4-&Write Off Carcass"},
             {"F9 command", [&] { return d.btnHistorico->text(); }, "F9-Histórico", "F9-Historial", "F9-History"},
             {"F2 hint", [&] { return d.btnEstorno->toolTip(); }, "Estorna última Pesagem", "Anula el último pesaje",
              "Reverses the last weighing"},
             {"F3 hint", [&] { return d.btnSegundaVia->toolTip(); }, "Imprime Segunda Via Etiqueta Garrão",
              "Reimprime la etiqueta de garrón", "Reprints the hock label"},
             {"B_Grava", [&] { return d.B_Grava->text(); }, "&Grava", "&Graba", "&Save"},
             {"header label", [&] { return texto(&d, "lblInspetor"); }, "Inspetor de Qualidade", "Inspector de Calidad",
              "Quality Inspector"},
             {"maturation", [&] { return d.chkMaturacao->text(); }, "Maturação", "Maduración", "Maturation"},
             {"now button", [&] { return texto(&d, "cxDBDateEditInicioColetaAgora"); }, "Agora", "Ahora", "Now"},
             {"weighing group", [&] { return d.grbPesagem->title(); }, "Pesagem", "Pesaje", "Weighing"},
             {"automatic weighing", [&] { return d.chkPesagemAuto->text(); }, "Pesagem Automática", "Pesaje Automático",
              "Automatic Weighing"},
             {"confirm", [&] { return d.btnConfirma->text(); }, "<F5> - &Confirma", "<F5> - &Confirmar", "<F5> - Con&firm"},
             {"gross", [&] { return d.lblPesoBruto->text(); }, "Peso Bruto", "Peso Bruto", "Gross"},
             {"barcode", [&] { return d.Label28->text(); }, "Código Barras", "Código de Barras", "Barcode"},
             {"lot column", [&] { return tituloColuna(d.cxGrid1DBTableView1, d.gridColumn("LOTE_SEQ_BANDA")); },
              "Lote/Sequência/Banda", "Lote/Secuencia/Banda", "Lot/Sequence/Half"},
             {"chilled weight column", [&] { return tituloColuna(d.cxGrid1DBTableView1, d.gridColumn("PESO_LIQUIDO")); },
              "Peso Resfriado", "Peso Enfriado", "Chilled Weight"},
             {"downgrade group", [&] { return d.grbDesclassificacao->title(); }, "Desclassificação", "Desclasificación",
              "Downgrade"},
             {"chamber point", [&] { return d.RBCamara->text(); }, "Câmara", "Cámara", "Chamber"},
             {"anomaly column", [&] { return tituloColuna(d.grdAnomalias, 1); }, "Motivo Desclassificação",
              "Motivo Desclasificación", "Downgrade Reason"},
             {"add anomaly", [&] { return d.btnAdicionaAnomalia->text(); }, "Incluir Anomalia", "Agregar Anomalía",
              "Add Anomaly"}},
            [&](int idioma) {
                // Checked in each language, so a lost position is reported for the change that
                // caused it.
                EXPECT_EQ(itens.recNo(), linha);
                foto(&d, idioma, "ph_detalhe");
            });
        // Spanish shares these captions with Portuguese.
        verificaTelaTraduzida(&d, {"Tara <F8>:", "O.P.", "Peso Bruto", "Tara"});
    });
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// The captions depend on two things, whether the weighing is open and which language is active.
// The table below changes one or both at each row, to show that neither change undoes the other.
TEST_F(TraducaoTest, WeighingCaptionsKeepTheirStateAcrossLanguages)
{
    abreLista(1);
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        testsupport::VoltaParaPortugues volta;
        ui::languageDispatcher().setActiveLanguage(ui::Spanish);
        // F1 opens and closes the weighing; here it sets its captions while Spanish is already
        // active.
        QTest::keyClick(&d, Qt::Key_F1);   // opened in Spanish
        ASSERT_TRUE(d.pesagemAberta());
        EXPECT_EQ(d.btnAbrirPesagem->text(), "F1-C&errar Pesaje");
        EXPECT_EQ(d.lblPesoLiquido->text(), "Neto");

        // Each state in each language: F1's caption, the panel captions and the "off" sign.
        const struct {
            // The state wanted for the row, reached with F1 only when it differs from the present
            // one.
            bool aberta;
            int idioma;
            const char* comando;
            // Empty for a closed weighing, since the panel then shows no gross caption; a language
            // change must not bring it back.
            const char* bruto;
            // The reverse of the gross caption: empty while the weighing is open and filled while
            // it is closed.
            const char* desativada;
        } casos[] = {
            {true, ui::English, "F1-&Close Weighing", "Gross", ""},
            {true, ui::Portuguese, "F1-E&ncerrar Pesagem", "Peso Bruto", ""},
            {false, ui::Portuguese, "F1-&Abrir Pesagem", "", "Pesagem Desativada"},
            {false, ui::Spanish, "F1-&Abrir Pesaje", "", "Pesaje Desactivado"},
            {false, ui::English, "F1-&Open Weighing", "", "Weighing Off"},
            {true, ui::English, "F1-&Close Weighing", "Gross", ""},
            {true, ui::Spanish, "F1-C&errar Pesaje", "Peso Bruto", ""},
        };
        for (const auto& c : casos) {
            // F1 is pressed before the language changes, so the new state is first captioned in
            // the previous row's language and then translated. Rows with the same state as the one
            // before change the language alone: from the third to the fourth the weighing stays
            // closed and only Portuguese becomes Spanish.
            if (d.pesagemAberta() != c.aberta) QTest::keyClick(&d, Qt::Key_F1);
            ui::languageDispatcher().setActiveLanguage(c.idioma);
            // Names the failing row by language and state, as several rows share the same expected
            // texts.
            const std::string caso = std::string(testsupport::nomeIdioma(c.idioma)) + (c.aberta ? ", open" : ", closed");
            // The state itself is compared first, so a language change that opened or closed the
            // weighing is not mistaken for a wrong caption.
            EXPECT_EQ(d.pesagemAberta(), c.aberta) << caso;
            EXPECT_EQ(d.btnAbrirPesagem->text(), QString::fromUtf8(c.comando)) << caso;
            EXPECT_EQ(d.lblPesoBruto->text(), QString::fromUtf8(c.bruto)) << caso;
            EXPECT_EQ(d.lblPesagemDesativada->text(), QString::fromUtf8(c.desativada)) << caso;
            // The item grid is locked while the weighing is open and free when it is closed,
            // whatever the language.
            EXPECT_EQ(d.cxGrid1DBTableView1->isEnabled(), !c.aberta) << caso;
        }
        // F6 asks for the open weighing by its state, not by F1's caption.
        int escolhas = 0;
        // Counts the openings and rejects the dialog, so the scale settings stay as they are.
        scripted.onModal("TF_DigitacaoPHDetalheBalanca", [&](QDialog*) {
            ++escolhas;
            return int(QDialog::Rejected);
        });
        // The last row left the weighing open in Spanish, with F1 reading "F1-C&errar Pesaje". A
        // comparison with the Portuguese "F1-E&ncerrar Pesagem" would miss that and the scale
        // dialog would not open.
        QTest::keyClick(&d, Qt::Key_F6);
        EXPECT_EQ(escolhas, 1);
    });
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// Both dialogs are checked from inside their modal handlers, the only time they are open. The
// handler runs the language round and then rejects, which hands control back to the detail.
TEST_F(TraducaoTest, HistoryAndScaleChoiceFollowTheLanguage)
{
    abreLista(1, QDate::currentDate().addDays(-1));
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        // Read before the dialog opens, from the current row. The history's title carries this
        // value after the translated words, so it has to be the same in all three languages.
        const QString meia = d.Q_Historico_Abertura_Camara_Item->fieldByName("LOTE_SEQ_BANDA").asString();
        // A handler whose dialog never opens checks nothing. The flag, tested after the command,
        // turns that into a failure.
        bool mostrou = false;
        scripted.onModal("TF_DigitacaoPHHistorico", [&](QDialog* dlg) {
            auto* h = static_cast<TF_DigitacaoPHHistorico*>(dlg);
            mostrou = true;
            // The languages change while the dialog is open, so it is an open window that follows
            // them and not one built anew.
            verificaLegendas(
                {{"window title", [&] { return h->windowTitle(); }, QString::fromUtf8("Histórico da Meia Carcaça ") + meia,
                  "Historial de la Media Canal " + meia, "Half Carcass History " + meia},
                 {"change column", [&] { return tituloColuna(h->grdHistorico, 1); }, "Alteração", "Cambio", "Change"},
                 {"station column", [&] { return tituloColuna(h->grdHistorico, 6); }, "Estação", "Estación", "Station"},
                 {"B_Sair", [&] { return h->B_Sair->text(); }, "&Sair", "&Salir", "E&xit"}});
            verificaTelaTraduzida(h, {});
            return int(QDialog::Rejected);
        });
        QTest::keyClick(&d, Qt::Key_F9);
        EXPECT_TRUE(mostrou);

        // Set back, or the history's opening would count for the scale dialog too.
        mostrou = false;
        // The scale choice is offered for an open weighing only, so it is opened first.
        d.btnAbrirPesagemClick();
        // Inside a lambda this leaves just the lambda; the check on errors at the end of the test
        // still runs.
        ASSERT_TRUE(d.pesagemAberta());
        scripted.onModal("TF_DigitacaoPHDetalheBalanca", [&](QDialog* dlg) {
            auto* b = static_cast<TF_DigitacaoPHDetalheBalanca*>(dlg);
            mostrou = true;
            verificaLegendas(
                {{"window title", [&] { return b->windowTitle(); }, "Configuração Balança", "Configuración de Balanza",
                  "Scale Setup"},
                 {"scale group", [&] { return b->grbBalanca->title(); }, "Balança", "Balanza", "Scale"}});
            verificaTelaTraduzida(b, {});
            return int(QDialog::Rejected);
        });
        d.btnBalancaClick();
        EXPECT_TRUE(mostrou);
    });
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// The reversal is opened by its key, while the write-off is built by the test and run directly.
// Both are rejected, so no weighing is reversed and no carcass is written off.
TEST_F(TraducaoTest, ReversalAndWriteOffFollowTheLanguage)
{
    abreLista(1);
    comDetalhe([&](TF_DigitacaoPHDetalhe& d) {
        bool mostrou = false;
        // Set before F2 is pressed, since the key opens the dialog at once and the handler has to
        // be there to answer it.
        scripted.onModal("TF_DigitacaoPHDetalheEstorno", [&](QDialog* dlg) {
            auto* e = static_cast<TF_DigitacaoPHDetalheEstorno*>(dlg);
            mostrou = true;
            verificaLegendas(
                {{"window title", [&] { return e->windowTitle(); }, "Estorno Pesagem", "Anulación de Pesaje",
                  "Weighing Reversal"},
                 {"OK", [&] { return e->SpeedButton2->text(); }, "<F5> &OK", "<F5> &OK", "<F5> &OK"},
                 {"cancel", [&] { return e->SpeedButton1->text(); }, "<F4> &Cancel", "<F4> &Cancelar", "<F4> &Cancel"},
                 {"last weighing", [&] { return e->rdbUltimaPesagem->text(); }, "<F2> Última Pesagem", "<F2> Último Pesaje",
                  "<F2> Last Weighing"},
                 {"reader", [&] { return e->rdbEntradaLeitor->text(); }, "Leitor", "Lector", "Reader"},
                 {"details group", [&] { return e->grbDetalhes->title(); }, "Detalhes da Etiqueta", "Detalles de la Etiqueta",
                  "Label Details"},
                 {"net weight caption", [&] { return texto(e, "lblPesoLiquidoTitulo"); }, "Peso Líquido", "Peso Neto",
                  "Net Weight"}});
            // The label's values are data, beside their captions.
            verificaTelaTraduzida(e, {"<F3> Etiqueta", "Peso Bruto", "Tara", "Lote"}, {"<F5> &OK", "Manual"},
                                  {"lblProduto", "lblDataProducao", "lblQuantidade", "lblSerie", "lblPesoBruto", "lblTara",
                                   "lblPesoLiquido", "lblLote", "lblUsuario"});
            // Rejecting leaves the dialog without confirming the reversal.
            return int(QDialog::Rejected);
        });
        QTest::keyClick(&d, Qt::Key_F2);
        EXPECT_TRUE(mostrou);

        mostrou = false;
        // Built here with the detail as its parent. The handler below uses this object directly
        // instead of casting its argument, so it has to live until runModal() returns.
        TF_DigitacaoPHDetalheBaixaManual baixa(&d);
        // The dialog is known by its class name, so the handler answers it although the test, not
        // a command of the detail, starts it.
        scripted.onModal("TF_DigitacaoPHDetalheBaixaManual", [&](QDialog*) {
            mostrou = true;
            verificaLegendas(
                {{"window title", [&] { return baixa.windowTitle(); }, "Baixa de Carcaça Manual", "Baja Manual de Canal",
                  "Manual Carcass Write-off"},
                 {"shrink", [&] { return baixa.lblFxCamara->text(); }, "% Quebra", "% Merma", "% Shrink"},
                 {"justification", [&] { return baixa.Label1->text(); }, "Justificativa", "Justificación", "Justification"},
                 // The base's "&Sair" stays replaced in every language.
                 {"cancel", [&] { return baixa.B_Sair->text(); }, "&Cancelar", "&Cancelar", "&Cancel"},
                 {"confirm hint", [&] { return baixa.btnConfirmar->toolTip(); }, "Confirmar", "Confirmar", "Confirm"}});
            // "&Cancelar" is shared by Portuguese and Spanish but is "&Cancel" in English, so it
            // goes in the first list. "&Ok" goes in the second, like "<F5> &OK" of the reversal,
            // which reads the same in all three languages.
            verificaTelaTraduzida(&baixa, {"&Cancelar"}, {"&Ok"});
            return int(QDialog::Rejected);
        });
        // Returns once the handler has answered, so the flag can be tested on the next line.
        ui::interaction().runModal(&baixa);
        EXPECT_TRUE(mostrou);
    });
    // Texts may all be right while a language change or a dialog raised an error on the way; the
    // collected errors are shown one per line.
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

} // namespace
