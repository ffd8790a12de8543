#pragma once
#include "framework/C_PesquisaGlobalBase.h"
#include <QVector>

class QLineEdit;
class QRadioButton;

// Oldest lookup dialog: the caller writes the statement (comparing a column
// with the parameter WordSearch when searching is wanted) and reads any
// column of the chosen row through GetResults.
class TF_PesquisaGlobal : public TPesquisaBase {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal(QWidget* parent = nullptr);

    int ResultField = 1;     // 1-based column returned by Open
    bool WordSearch = true;  // show the search panel

    QToolButton* B_Localiza = nullptr;   // "&Pesquisar"
    QWidget* Panel1 = nullptr;
    QLineEdit* Word_Search = nullptr;
    QRadioButton* RadioConteudo = nullptr;
    QRadioButton* RadioIniciado = nullptr;
    QRadioButton* RadioFinalizado = nullptr;

    // The statement is the caller's: it writes it here before Open.
    db::Query& Query() { return consulta(); }

    // Value of column ResultField of the chosen row; null when cancelled.
    QVariant Open();
    // After a confirmed Open: column `index` (1-based) of the chosen row.
    QVariant GetResults(int index) const;

    // The caller's statement reordered on campo: ascending, descending when it
    // already held exactly this ascending order, none when it held the plain field.
    static QString reordena(const QString& sql, const QString& campo);

public slots:
    void B_LocalizaClick();
    void TituloClick(int coluna) override;

protected:
    void teclaEnter(QWidget* origem) override;
    void teclaF3() override;
    void showEvent(QShowEvent* evento) override;

private:
    void mostraColunas();
    QVector<QVariant> m_resultados;
};
