/*
 * Tests TF_PesquisaGlobal5Report, which takes its input from parametrosPesquisa and returns an
 * optional list of strings from Open. A cancel gives no list, a confirm with several rows and no
 * mark gives an empty one, and otherwise the list holds the result column of the chosen rows. The
 * parameters go back to their defaults after Open, so a test fills them again before the next
 * call. Modal handlers act on the dialog while Open shows it.
 */
#include "framework/C_PesquisaGlobal5Report.h"
#include "platform/ui/Interaction.h"
#include "platform/ui/Screenshot.h"
#include "tests/framework/test_pesquisa_apoio.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Multiple selection: SEL first, the active flag last.
const QString kSelecao =
    QStringLiteral("SELECT 0 SEL, c.codigo \"Código\", c.descricao \"Descrição\", c.ativo FROM t_camara c");

class PesquisaGlobal5Report : public ::testing::Test {
protected:
    void SetUp() override { apoio::criaCamaras(modulo.banco()); }

    QStringList codigos(int coluna) { return apoio::coluna(dialogo.Query(), coluna); }
    // Marks through the model instead of the mouse. The row is a position in the current result,
    // counted from 0, not a code.
    void clicaMarca(int linha)
    {
        dialogo.modelo()->setData(dialogo.modelo()->index(linha, 0), Qt::Checked, Qt::CheckStateRole);
    }
    void multipla(const QString& sql)
    {
        dialogo.parametrosPesquisa.Sql = sql;
        dialogo.parametrosPesquisa.utilizaMultiplasSelecao = true;
    }
    static bool padroes(const TParametrosPesquisa& p)
    {
        return p.Sql.isEmpty() && p.ResultField.toInt() == 1 && p.DefaultField.toInt() == 2
            && p.DefaultOperator.toInt() == 3 && p.nomeCampoAtivo.isEmpty() && p.Style == pgWordSearch
            && !p.utilizaMultiplasSelecao;
    }

    apoio::BancoModulo modulo;
    ui::ScriptedInteraction script;
    TF_PesquisaGlobal5Report dialogo;
};

TEST_F(PesquisaGlobal5Report, MultipleSelectionReturnsMarkedRowsAndParametersGoBack)
{
    QStringList colunasGrade, colunasBusca;
    script.onModal([&](QDialog* d) {
        EXPECT_EQ(dialogo.parametrosPesquisa.nomeCampoAtivo, QStringLiteral("ATIVO")) << "found in the statement";
        EXPECT_TRUE(dialogo.CheckAtivos->isVisible() && dialogo.CheckAtivos->isChecked());
        EXPECT_TRUE(dialogo.CheckInativos->isVisible() && !dialogo.CheckInativos->isChecked());
        EXPECT_TRUE(dialogo.PanelSelecao->isVisible());
        EXPECT_EQ(codigos(1), (QStringList{"1", "2", "4", "5", "6"})) << "on show: the active rows";
        for (int i = 0; i < dialogo.modelo()->columnCount(); ++i) colunasGrade << dialogo.campoDaColuna(i);
        for (int i = 0; i < dialogo.ComboBox1->count(); ++i) colunasBusca << dialogo.ComboBox1->itemText(i);
        EXPECT_EQ(dialogo.ComboBox1->currentText(), QStringLiteral("Descrição"));
        EXPECT_EQ(dialogo.DBGrid1->horizontalHeader()->sectionResizeMode(1), QHeaderView::Stretch);
        // The active rows listed are 1, 2, 4, 5, 6, so positions 1 and 3 are codes 2 and 5.
        clicaMarca(1);
        clicaMarca(3);
        ui::saveScreenshot(d, QStringLiteral("pesquisaglobal5report_selecao"));
        dialogo.B_OKClick();
        return d->result();
    });

    multipla(kSelecao);
    // The default ResultField 1 yields Código although SEL comes first in the statement: the
    // numbering leaves SEL out in a multiple selection. codigos() does count it and so needs index
    // 1.
    EXPECT_EQ(dialogo.Open(), (QStringList{"2", "5"}));
    // PostgreSQL folds the unquoted alias SEL to lower case. The active flag serves the filter and
    // gets no grid column.
    EXPECT_EQ(colunasGrade, (QStringList{"sel", "Código", "Descrição"}));
    EXPECT_EQ(dialogo.modelo()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString().trimmed(), QString());
    EXPECT_EQ(colunasBusca, (QStringList{"Código", "Descrição"}));
    EXPECT_TRUE(padroes(dialogo.parametrosPesquisa));
    EXPECT_EQ(modulo.banco().scalar(QStringLiteral("SELECT count(*) FROM t_camara")), QStringLiteral("7"));
}

TEST_F(PesquisaGlobal5Report, ActiveFilterAndRowColours)
{
    QStringList apenasInativos, semSituacao;
    QString condicaoInativos;
    QVariant corInativa, corAtiva, corCorrente;
    script.onModal([&](QDialog* d) {
        // The dialog starts with only CheckAtivos on, and the clicks build on each other: both on
        // lists all seven rows, only CheckInativos leaves 3 and 7, and neither brings a message
        // and keeps those two rows. Changing the order of the clicks changes what each check sees.
        dialogo.CheckInativos->click();   // both: no filter
        EXPECT_EQ(codigos(1), (QStringList{"1", "2", "3", "4", "5", "6", "7"}));
        db::DatasetModel* m = dialogo.modelo();
        // With all rows listed, position 2 is the inactive code 3, position 1 the active code 2,
        // and position 0 the current row, whose white replaces the black of an active row.
        corInativa = m->data(m->index(2, 2), Qt::ForegroundRole);
        corAtiva = m->data(m->index(1, 2), Qt::ForegroundRole);
        corCorrente = m->data(m->index(0, 2), Qt::ForegroundRole);
        ui::saveScreenshot(d, QStringLiteral("pesquisaglobal5report_situacoes"));

        dialogo.CheckAtivos->click();     // only the inactive ones
        apenasInativos = codigos(1);
        // One other line stands between the WHERE marker and the active condition, which gives the
        // offset of 2.
        condicaoInativos = dialogo.Query().sql().value(dialogo.Query().sql().indexOf(QString::fromLatin1(kClausulaWhere)) + 2);
        dialogo.CheckInativos->click();   // neither: refused
        semSituacao = codigos(1);
        QTest::keyClick(dialogo.Word_Search, Qt::Key_Escape);
        return d->result();
    });

    multipla(kSelecao);
    EXPECT_FALSE(dialogo.Open().has_value()) << "Esc: no list";
    EXPECT_EQ(corInativa.value<QColor>(), QColor(Qt::red));
    EXPECT_EQ(corAtiva.value<QColor>(), QColor(Qt::black));
    EXPECT_EQ(corCorrente.value<QColor>(), QColor(Qt::white)) << "the current row: white on dark blue";
    EXPECT_EQ(apenasInativos, (QStringList{"3", "7"}));
    EXPECT_EQ(condicaoInativos, QStringLiteral(" AND ATIVO = 0 "));
    EXPECT_EQ(semSituacao, (QStringList{"3", "7"})) << "the search did not run";
    ASSERT_EQ(script.records().size(), 2);
    EXPECT_EQ(script.records()[1].kind, ui::MessageKind::Information);
    EXPECT_EQ(script.records()[1].text, QStringLiteral("Informe uma das situações, \"Ativo\" ou \"Inativo\" !"));
}

TEST_F(PesquisaGlobal5Report, ResultRules)
{
    struct Caso {
        const char* nome;
        QString sql;
        std::function<void()> acao;   // nullptr: the dialog must not show
        std::optional<QStringList> esperado;
    };
    // In the double click case the rows are 1, 2, 4 and so on: position 0 is marked first, the
    // double click on position 2 adds code 4, and both come back. The cancel case shows that marks
    // already made are dropped.
    const QVector<Caso> casos{
        {"a search leaving one row confirms it, unmarked", kSelecao,
         [&] { dialogo.Word_Search->setText(QStringLiteral("o'brien")); QTest::keyClick(dialogo.Word_Search, Qt::Key_Return); },
         QStringList{"4"}},
        {"one row on show confirms without showing", kSelecao + QStringLiteral(" WHERE c.codigo = 1"), nullptr,
         QStringList{"1"}},
        {"several rows, none marked: an empty list", kSelecao, [&] { dialogo.B_OKClick(); }, QStringList{}},
        {"a double click marks its row and confirms", kSelecao,
         [&] {
             clicaMarca(0);
             dialogo.DBGrid1->setCurrentIndex(dialogo.modelo()->index(2, 1));
             dialogo.DBGrid1DblClick();
         },
         QStringList{"1", "4"}},
        {"cancel: no list", kSelecao, [&] { clicaMarca(0); dialogo.B_CancelaClick(); }, std::nullopt},
    };
    // One handler for every show of the dialog.
    std::function<void()> acao;
    bool mostrou = false;
    // Both locals are captured by reference, so each pass changes what this one handler does. When
    // the dialog confirms without showing, mostrou must stay false.
    script.onModal(QStringLiteral("TF_PesquisaGlobal5Report"), [&](QDialog* d) {
        mostrou = true;
        if (acao) acao();
        return d->result();
    });
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        acao = caso.acao;
        mostrou = false;
        multipla(caso.sql);
        EXPECT_EQ(dialogo.Open(), caso.esperado);
        EXPECT_EQ(mostrou, caso.acao != nullptr);
        EXPECT_TRUE(padroes(dialogo.parametrosPesquisa));
    }
}

TEST_F(PesquisaGlobal5Report, SingleSelectionReturnsTheCurrentRowAndShowsAtMostNineColumns)
{
    script.onModal([&](QDialog* d) {
        EXPECT_FALSE(dialogo.PanelSelecao->isVisible());
        EXPECT_FALSE(dialogo.CheckAtivos->isVisible());
        EXPECT_EQ(dialogo.modelo()->columnCount(), 4);
        EXPECT_EQ(dialogo.DBGrid1->horizontalHeader()->sectionResizeMode(0), QHeaderView::ResizeToContents);
        // The ORDER BY in the statement makes position 3 code 4, and ResultField 2 returns its
        // description instead of the code.
        dialogo.DBGrid1->setCurrentIndex(dialogo.modelo()->index(3, 0));
        ui::saveScreenshot(d, QStringLiteral("pesquisaglobal5report_simples"));
        QTest::keyClick(dialogo.DBGrid1, Qt::Key_Return);
        return d->result();
    });
    dialogo.parametrosPesquisa.Sql = QStringLiteral(
        "SELECT c.codigo \"Código\", c.descricao \"Descrição\", c.codigo * 2 \"Dobro\", c.codigo * 3 \"Triplo\" "
        "FROM t_camara c ORDER BY c.codigo");
    dialogo.parametrosPesquisa.ResultField = 2;
    EXPECT_EQ(dialogo.Open(), (QStringList{"O'BRIEN 50% OFF"}));

    int colunas = 0;
    script.onModal([&](QDialog* d) {
        colunas = dialogo.modelo()->columnCount();
        return d->result();
    });
    QStringList onze;
    // Both %1 marks take the same number, giving 1 c1 up to 11 c11, two columns more than the
    // model is to show.
    for (int i = 1; i <= 11; ++i) onze << QStringLiteral("%1 c%1").arg(i);
    dialogo.parametrosPesquisa.Sql = QStringLiteral("SELECT %1 FROM t_camara").arg(onze.join(", "));
    dialogo.parametrosPesquisa.DefaultField = 1;
    dialogo.Open();
    EXPECT_EQ(colunas, 9);
}

} // namespace
