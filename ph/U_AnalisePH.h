#pragma once
#include "framework/C_Form5.h"
#include "ph/AnalisePH.h"

class QChart;
class QChartView;
class QComboBox;
class QDateEdit;
class QTabWidget;
class QTableView;
namespace db { class Query; class DatasetModel; }

// The pH analysis over time: the figures of the period's halves by day,
// supplier, lot and chamber, the control charts of the daily mean and of
// the daily high-pH share, the supplier ranking, the sessions behind a
// day, the supplier feedback report and the tables as a spreadsheet.
class TF_AnalisePH : public TF_Single_Form5 {
    Q_OBJECT
public:
    explicit TF_AnalisePH(QWidget* parent = nullptr);

    // Rights are read as for the pH list.
    int programa = 8010;

    QDateEdit* dtInicio = nullptr;
    QDateEdit* dtFim = nullptr;
    QComboBox* cbEmpresa = nullptr;
    QComboBox* cbLinha = nullptr;
    QComboBox* cbCamara = nullptr;
    QComboBox* cbFornecedor = nullptr;
    QComboBox* cbMaturacao = nullptr;
    QTabWidget* pgcAnalise = nullptr;
    QTableView* grdDia = nullptr;
    QTableView* grdFornecedor = nullptr;
    QTableView* grdLote = nullptr;
    QTableView* grdCamara = nullptr;
    QChartView* chtMedias = nullptr;
    QChartView* chtAcima6 = nullptr;
    QChartView* chtFornecedores = nullptr;
    QToolButton* B_Atualizar = nullptr;
    QToolButton* B_RelatorioFornecedor = nullptr;
    QToolButton* B_Exportar = nullptr;

    // The four tables come from one statement, a pass over the period's halves.
    db::Query* Q_Tabelas = nullptr;
    db::MemoryTable* Q_Dia = nullptr;
    db::MemoryTable* Q_Fornecedor = nullptr;
    db::MemoryTable* Q_Lote = nullptr;
    db::MemoryTable* Q_Camara = nullptr;

    // The charts as last drawn.
    analiseph::CartaControle cartaMedias;
    analiseph::CartaControle cartaAcima6;

    analiseph::Filtro filtro() const;

public slots:
    void FormShow();
    void B_AtualizarClick();
    // The four tables into one spreadsheet file, a sheet each; asks for the file.
    void B_ExportarClick();
    void exportaTabelas(const QString& caminho);
    // The feedback report of the supplier chosen (filter or table row).
    void B_RelatorioFornecedorClick();
    // The sessions of a day under the filters; one of them opens in the pH list.
    void pontoClicado(const QDate& dia);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void criaFiltros();
    void criaTabelas();
    void criaGraficos();
    void carregaListas();
    void desenhaGraficos();
    QTableView* novaTabela(const char* nome, db::MemoryTable*& tabela, const ui::Texts& tituloGrupo);
    bool m_mostrada = false;
};

// Lists the sessions of one day under the analysis' filters; "&Abrir" opens
// the chosen one in the pH list and its detail.
void MostraSessoesDoDia(QWidget* owner, const QDate& dia, const analiseph::Filtro& filtro);
