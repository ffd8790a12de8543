/*
 * Plays the user of the TF_PesquisaMultiplaSelecao dialog and checks what Open hands back. Each
 * test queues a callback and calls Open with a statement on the chambers; the callback marks rows,
 * searches or runs the mark commands before the dialog closes. Open then gives the result column
 * of the marked rows as a list, an empty list when OK finds none marked, or no list after a
 * cancel. The marks are an extra column in front of the statement's own, which shifts the others
 * by one in the query and the model.
 */
#include "framework/C_PesquisaMultiplaSelecao.h"
#include "platform/ui/Interaction.h"
#include "platform/ui/Screenshot.h"
#include "tests/framework/test_pesquisa_apoio.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Leaves five rows, since chambers 3 and 7 are inactive. The quoted aliases are also the names the
// dialog offers for searching.
const QString kMotivos =
    QStringLiteral("SELECT c.codigo \"Código\", c.descricao \"Descrição\" FROM t_camara c WHERE c.ativo = 1");

class MultiplaSelecao : public ::testing::Test {
protected:
    void SetUp() override { apoio::criaCamaras(modulo.banco()); }

    QStringList marcas() { return apoio::coluna(dialogo.QueryConsulta(), 0); }
    QStringList codigos() { return apoio::coluna(dialogo.QueryConsulta(), 1); }
    // A click on the check box of a row.
    void clicaMarca(int linha)
    {
        // Writes the opposite check state through the model, so a second call on the same row
        // unmarks it.
        db::DatasetModel* m = dialogo.modelo();
        const QModelIndex i = m->index(linha, 0);
        const bool marcada = m->data(i, Qt::CheckStateRole).toInt() == Qt::Checked;
        m->setData(i, marcada ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    }
    void pesquisa(const QString& texto)
    {
        dialogo.Word_Search->setText(texto);
        QTest::keyClick(dialogo.Word_Search, Qt::Key_F3);
    }

    // Declared before the dialog, so the Data_Base alias exists when the dialog is built and
    // outlasts it, members being destroyed in reverse order.
    apoio::BancoModulo modulo;
    ui::ScriptedInteraction script;
    TF_PesquisaMultiplaSelecao dialogo;
};

TEST_F(MultiplaSelecao, ConfirmedMarksComeBackInRowOrder)
{
    QStringList colunas;
    script.onModal([&](QDialog* d) {
        for (int i = 0; i < dialogo.modelo()->columnCount(); ++i) colunas << dialogo.campoDaColuna(i);
        EXPECT_EQ(dialogo.ComboBox1->count(), 2) << "the mark column is not searchable";
        EXPECT_EQ(dialogo.ComboBox1->currentText(), QStringLiteral("Descrição"));
        EXPECT_EQ(dialogo.ComboBox2->currentText(), QStringLiteral("Contendo"));
        EXPECT_EQ(d->focusWidget(), dialogo.Word_Search);
        EXPECT_EQ(marcas(), (QStringList{"0", "0", "0", "0", "0"})) << "every row starts unmarked";
        // Marked bottom up, yet the list below has row 0 (code 6) before row 3 (code 2).
        clicaMarca(3);
        clicaMarca(0);
        ui::saveScreenshot(d, QStringLiteral("multiplaselecao_marcas"));
        QTest::keyClick(dialogo.DBGrid1, Qt::Key_Return);
        return d->result();
    });

    // The first number picks the result column, counted from 1 without the mark column: 2 gives
    // the descriptions, while the other tests pass 1 and get codes.
    const auto valores = dialogo.Open(kMotivos, 2, 2, 3, QStringLiteral("Descrição"));
    ASSERT_TRUE(valores.has_value());
    // Ordered by description (C collation): 6, 5, 1, 2, 4.
    EXPECT_EQ(*valores, (QStringList{"ANTEXCAMARA", "Camara fria 02"}));
    EXPECT_EQ(colunas.value(0), QStringLiteral("sel"));
    EXPECT_EQ(colunas.mid(1), (QStringList{"Código", "Descrição"}));
    EXPECT_EQ(dialogo.DBGrid1->columnWidth(0), 41);
    EXPECT_EQ(dialogo.modelo()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString().trimmed(), QString());
    EXPECT_EQ(modulo.banco().scalar(QStringLiteral("SELECT count(*) FROM t_camara")), QStringLiteral("7"))
        << "marks are never written";
}

TEST_F(MultiplaSelecao, ResultRules)
{
    struct Caso {
        const char* nome;
        std::function<void()> acao;
        std::optional<QStringList> esperado;
    };
    // The first case searches twice: obrien lacks the quote and matches nothing, so the dialog
    // stays open; o'brien leaves only chamber 4, which closes it without a mark. In the last case
    // it takes a Return to confirm the empty result.
    const QVector<Caso> casos{
        {"one row left by a search comes back at once, unmarked",
         [&] { pesquisa(QStringLiteral("obrien")); pesquisa(QStringLiteral("o'brien")); },
         QStringList{"4"}},
        {"several rows, none marked: an empty list",
         [&] { dialogo.B_OKClick(); }, QStringList{}},
        {"cancel: no list",
         [&] { clicaMarca(1); QTest::keyClick(dialogo.Word_Search, Qt::Key_Escape); }, std::nullopt},
        {"no rows, confirmed: an empty list",
         [&] { pesquisa(QStringLiteral("inexistente")); QTest::keyClick(dialogo.ComboBox1, Qt::Key_Return); },
         QStringList{}},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        script.onModal([&](QDialog* d) {
            caso.acao();
            return d->result();
        });
        // The comparison is between optionals, so a cancel and an empty list do not pass for each
        // other.
        EXPECT_EQ(dialogo.Open(kMotivos, 1, 2, 3), caso.esperado);
    }
}

TEST_F(MultiplaSelecao, MarkCommandsWalkEveryRowAndKeepTheCurrentOne)
{
    script.onModal([&](QDialog* d) {
        dialogo.DBGrid1->setCurrentIndex(dialogo.modelo()->index(2, 1));
        EXPECT_EQ(dialogo.QueryConsulta().recNo(), 2);

        // The commands visit all the rows, so the current record could end up elsewhere; the
        // query's record and the grid's index are checked separately.
        dialogo.b_SelecionarTodosClick();
        EXPECT_EQ(marcas(), (QStringList{"1", "1", "1", "1", "1"}));
        EXPECT_EQ(dialogo.QueryConsulta().recNo(), 2);
        EXPECT_EQ(dialogo.DBGrid1->currentIndex().row(), 2);

        dialogo.b_DesmarcarTodosClick();
        EXPECT_EQ(marcas(), (QStringList{"0", "0", "0", "0", "0"}));

        clicaMarca(0);
        clicaMarca(4);   // a click on a check box makes its row the current one
        const int corrente = dialogo.QueryConsulta().recNo();
        EXPECT_EQ(corrente, 4);
        dialogo.b_InverterSelecaoClick();
        EXPECT_EQ(marcas(), (QStringList{"0", "1", "1", "1", "0"}));
        dialogo.b_InverterSelecaoClick();
        EXPECT_EQ(marcas(), (QStringList{"1", "0", "0", "0", "1"})) << "twice leaves the marks as they were";
        EXPECT_EQ(dialogo.QueryConsulta().recNo(), corrente);

        // A double click has no effect of its own.
        dialogo.DBGrid1DblClick();
        EXPECT_TRUE(d->isVisible());

        // A new search reads the rows again: the marks are gone.
        pesquisa(QStringLiteral("camara"));
        // Chamber 7 also has CAMARA in its text but is inactive: the search narrows the caller's
        // condition and does not replace it.
        EXPECT_EQ(codigos(), (QStringList{"1", "2", "5", "6"}));
        EXPECT_EQ(marcas(), (QStringList{"0", "0", "0", "0"}));
        dialogo.b_SelecionarTodosClick();
        dialogo.B_OKClick();
        return d->result();
    });
    EXPECT_EQ(dialogo.Open(kMotivos, 1, 2, 3), (QStringList{"1", "2", "5", "6"}));

    // On an empty result the commands do nothing.
    script.onModal([&](QDialog* d) {
        pesquisa(QStringLiteral("inexistente"));
        dialogo.b_SelecionarTodosClick();
        dialogo.b_InverterSelecaoClick();
        EXPECT_TRUE(dialogo.QueryConsulta().isEmpty());
        dialogo.B_OKClick();
        return d->result();
    });
    EXPECT_EQ(dialogo.Open(kMotivos, 1, 2, 3), QStringList{});
}

TEST_F(MultiplaSelecao, CallerMayHideTheSpacerAndSeparator)
{
    TF_PesquisaMultiplaSelecao anomalias;
    anomalias.Panel2->setVisible(false);
    anomalias.ToolButton2->setVisible(false);
    bool ocultos = false;
    script.onModal([&](QDialog* d) {
        // Read while the dialog is on screen, because a widget of a window that isn't shown counts
        // as invisible and the check would prove nothing.
        ocultos = !anomalias.ToolBar1->widgetForAction(anomalias.Panel2)->isVisible();
        EXPECT_TRUE(anomalias.B_Localiza->isVisible());
        EXPECT_FALSE(anomalias.B_Localiza->isEnabled()) << "disabled while the search text is empty";
        ui::saveScreenshot(d, QStringLiteral("multiplaselecao_anomalias"));
        return int(QDialog::Rejected);
    });
    EXPECT_FALSE(anomalias.Open(kMotivos, 1, 2, 3).has_value());
    EXPECT_TRUE(ocultos);
}

} // namespace
