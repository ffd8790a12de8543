/*
 * Drives TF_PesquisaGlobal2 against a seeded t_camara table. A handler registered with
 * script.onModal runs while Open shows the dialog, types and clicks in it and returns its result;
 * Open then gives back the chosen column of the current row. The handler has to be registered
 * before Open is called, and checks on focus, visibility or rows belong inside it.
 */
#include "framework/C_PesquisaGlobal2.h"
#include "platform/ui/Interaction.h"
#include "platform/ui/Screenshot.h"
#include "tests/framework/test_pesquisa_apoio.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class PesquisaGlobal2 : public ::testing::Test {
protected:
    void SetUp() override { apoio::criaCamaras(modulo.banco()); }
    QStringList codigos(int coluna = 0) { return apoio::coluna(dialogo.Query(), coluna); }

    apoio::BancoModulo modulo;
    ui::ScriptedInteraction script;
    TF_PesquisaGlobal2 dialogo;
};

TEST_F(PesquisaGlobal2, SearchesFromAnySearchControlAndNeverConfirmsOnItsOwn)
{
    const QString sql = QStringLiteral(
        "SELECT c.ctid::text \"ROWID\", c.codigo \"Código\", c.descricao \"Descrição\" FROM t_camara c");
    QStringList colunasBusca;
    script.onModal([&](QDialog* d) {
        EXPECT_EQ(dialogo.B_Localiza->text(), QStringLiteral("&Pesquisar"));
        EXPECT_TRUE(dialogo.B_Localiza->isEnabled()) << "always enabled";
        EXPECT_EQ(dialogo.ComboBox2->currentText(), QStringLiteral("Contendo"));
        EXPECT_EQ(dialogo.modelo()->columnCount(), 3) << "a ROWID column is an ordinary column here";
        for (int i = 0; i < dialogo.ComboBox1->count(); ++i) colunasBusca << dialogo.ComboBox1->itemText(i);

        dialogo.Word_Search->setText(QStringLiteral("o'brien"));
        QTest::keyClick(dialogo.ComboBox1, Qt::Key_Return);   // Enter in a search control searches
        EXPECT_EQ(codigos(1), QStringList{"4"});
        EXPECT_TRUE(d->isVisible()) << "one row does not confirm";
        EXPECT_EQ(d->focusWidget(), dialogo.DBGrid1);

        dialogo.Word_Search->setText(QStringLiteral("camara"));
        QTest::keyClick(dialogo.Word_Search, Qt::Key_Return);
        // ROWID takes grid column 0 here, so Descrição is column 2, and codigos needs index 1 to
        // read Código.
        dialogo.TituloClick(2);
        EXPECT_EQ(codigos(1), (QStringList{"6", "5", "7", "1", "2"}));
        // Rows count from 0: moveTo(1) selects the second code of 6, 5, 7, 1, 2, so Open, asked
        // for column 2 (Código), returns 5.
        dialogo.Query().moveTo(1);
        ui::saveScreenshot(d, QStringLiteral("pesquisaglobal2"));
        QTest::keyClick(dialogo.DBGrid1, Qt::Key_Return);    // Enter on the grid confirms
        return d->result();
    });

    EXPECT_EQ(dialogo.Open(sql, 2, 3, 1, pgWordSearch).toInt(), 5);
    EXPECT_EQ(colunasBusca, (QStringList{"ROWID", "Código", "Descrição"}));
    EXPECT_EQ(dialogo.ComboBox2->itemText(1), QStringLiteral("Iniciado"));
}

} // namespace
