#pragma once
#include "framework/C_Print_Form5.h"
#include "ph/EstatisticaPH.h"

#include <QDateTime>
#include <QImage>
#include <QVariant>
#include <QVector>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
namespace db { class Query; }

// The print dialog of the pH session sheets: the collection sheet or the
// filled sheet of the sessions marked in the list (clause list key 0), as
// the pH map or as the PSO/PHS pH check.
class TF_DigitacaoPHPlanilhaPreenchida : public TF_Print_Form5 {
    Q_OBJECT
public:
    explicit TF_DigitacaoPHPlanilhaPreenchida(QWidget* parent = nullptr);
    ~TF_DigitacaoPHPlanilhaPreenchida() override;

    // The item statement as designed, markers unreplaced.
    static QString SQLRelatorioItem();

    // Set by the list screen before showing.
    QString SQL = SQLRelatorioItem();
    int preenchido = 1;
    QVariant idLinhaProducao;
    QDateTime dataAbate;

    QCheckBox* CheckBox1 = nullptr;
    QCheckBox* chkFrequenciaPadrao = nullptr;
    QGroupBox* rdgOrdenar = nullptr;
    QButtonGroup* rdgOrdenarItens = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* Edit1 = nullptr;

    db::Query* Q_Relatorio = nullptr;
    db::Query* Q_RelatorioItem = nullptr;
    db::Query* Q_Total = nullptr;
    db::Query* Q_TotalChecagem = nullptr;
    db::Query* Q_Lotes = nullptr;
    // Maturation compliance of the session's halves (sessions marked for maturation).
    db::Query* Q_Maturacao = nullptr;

    // The frequency and standard region of the check is printed.
    bool regiaoFrequenciaVisivel = true;

    // Opens the report queries for the current options (steps shared by
    // preview and print); restores Q_Total's statement when the caller ends.
    void AbreConsultas();
    // The two layouts over the open queries.
    report::BandReport ppReport1();
    report::BandReport ppReportChecagem();

public slots:
    void B_VisualizaClick(QObject* Sender) override;
    void B_ImprimeClick(QObject* Sender) override;
    void CheckBox1Click();

private:
    void abreSessao(int grupo);
    // Page, groups and page footer shared by both layouts.
    report::BandReport paginaBase();
    // The figures of the session of the group being printed, by its check's limits.
    EstatisticaPH estatisticaDaSessao(int grupo) const;
    // The maturation counts and the non-compliant halves after the totals; returns where it ended.
    qreal conformidadeMaturacao(report::Context& c, const QPointF& o, qreal y, qreal largura);
    qreal alturaConformidadeMaturacao() const;
    QString usuario;
    QDateTime emissao;
    QImage logotipo;
};

// Opens the print dialog for the sessions already written to the clause
// list (key 0), and releases it afterwards. An empty item statement means
// the one as designed.
void ImprimePlanilhaPH(QWidget* owner, int preenchido, const QVariant& idLinhaProducao, const QDateTime& dataAbate,
                       const QString& sql = {});
