/*
 * Shows the pH figures of a period in four tables (day, supplier, lot, chamber) and three charts,
 * and leads from a day to its sessions. The filter controls are read into an analiseph::Filtro;
 * B_AtualizarClick runs one query with it, deals the rows out to the four memory tables and
 * derives the two control charts from the day table. desenhaGraficos draws from those stored
 * results, so a language change redraws without a new query. The first calculation runs when the
 * form is first shown, once the lists are filled. A clicked chart point or a double-clicked day
 * ends in pontoClicado, which opens a modal list of that day's sessions.
 */
#include "ph/U_AnalisePH.h"
#include "framework/C_EntryGrid5.h"
#include "framework/C_Print_Form5.h"
#include "ph/U_AnalisePHFornecedor.h"
#include "ph/U_DigitacaoPH.h"
#include "platform/db/Connection.h"
#include "platform/db/DatasetModel.h"
#include "platform/db/Query.h"
#include "platform/report/XlsxExport.h"
#include "platform/ui/ErrorHandler.h"
#include "platform/ui/Interaction.h"
#include "platform/ui/WaitCursor.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeAxis>
#include <QFileDialog>
#include <QGridLayout>
#include <QHeaderView>
#include <QHorizontalBarSeries>
#include <QLabel>
#include <QLineSeries>
#include <QScatterSeries>
#include <QShowEvent>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QValueAxis>
#include <algorithm>
#include <memory>

namespace {

using analiseph::Agrupamento;

// Asked again at each use rather than kept, so texts built after a language switch come out in the
// new language.
int idioma() { return ui::languageDispatcher().activeLanguage(); }

// Text of the entry at index 0 in the five filter lists, whose key is a null QVariant. The
// language callback in the constructor rewrites that entry by its position, so it has to stay
// first.
const ui::Texts kTodos{QStringLiteral("(Todos)"), QStringLiteral("(Todos)"), QStringLiteral("(All)")};

// A day is plotted at local noon, twelve hours from either neighbour, so a small loss in the axis
// value or a daylight-saving shift cannot turn it into another date on the way back through
// diaDoEixo.
qint64 eixoX(const QDate& dia) { return QDateTime(dia, QTime(12, 0)).toMSecsSinceEpoch(); }
// Inverse of eixoX, in local time as well: a point plotted for 10 March at 12:00 reads back as 10
// March. The cast drops any fraction of a millisecond.
QDate diaDoEixo(qreal x) { return QDateTime::fromMSecsSinceEpoch(qint64(x)).date(); }

// A chooser over the rows of a statement (key, text), "(Todos)" first.
void preencheLista(QComboBox* lista, const QString& sql)
{
    // The selection is remembered by key, not by position, because the rows may differ when the
    // list is filled again.
    const QVariant atual = lista->currentData();
    lista->clear();
    lista->addItem(kTodos.in(idioma()), QVariant());
    db::Query q(&db::dataBase());
    q.setSql(sql);
    q.open();
    // Columns are taken by position, so the statement must select the key first and the text
    // second.
    for (int r = 0; r < q.recordCount(); ++r) lista->addItem(q.value(r, 1).toString(), q.value(r, 0));
    const int i = atual.isNull() ? 0 : lista->findData(atual);
    lista->setCurrentIndex(std::max(0, i));
}

// Columns of every table: the group and its figures.
QVector<ColunaTraduzida> colunasDeFiguras(const ui::Texts& grupo)
{
    // The first entry of each column is the field name looked up in the table, so it must match
    // the fields of the figure tables and of the session query, which share these columns. The
    // description alone asks for a width, 260.
    return {
        {QStringLiteral("descricao"), grupo, false, false, {}, 260},
        {QStringLiteral("sessoes"), {QStringLiteral("Sessões"), QStringLiteral("Sesiones"), QStringLiteral("Sessions")}},
        {QStringLiteral("meias_lidas"),
         {QStringLiteral("Meias lidas"), QStringLiteral("Medias leídas"), QStringLiteral("Halves read")}},
        {QStringLiteral("sem_ph"), {QStringLiteral("Sem pH"), QStringLiteral("Sin pH"), QStringLiteral("Without pH")}},
        {QStringLiteral("media_ph"), {QStringLiteral("Média"), QStringLiteral("Media"), QStringLiteral("Mean")},
         false, false, QStringLiteral("0.00")},
        {QStringLiteral("desvio_padrao"),
         {QStringLiteral("Desvio padrão"), QStringLiteral("Desviación estándar"), QStringLiteral("Std. deviation")},
         false, false, QStringLiteral("0.000")},
        {QStringLiteral("pct_acima_6"),
         {QStringLiteral("% acima de 6,0"), QStringLiteral("% sobre 6,0"), QStringLiteral("% above 6.0")}, false, false,
         QStringLiteral("0.0")},
        {QStringLiteral("pct_dentro_limites"),
         {QStringLiteral("% dentro dos limites"), QStringLiteral("% dentro de los límites"),
          QStringLiteral("% within limits")},
         false, false, QStringLiteral("0.0")},
        {QStringLiteral("pct_conformes"),
         {QStringLiteral("% conformes na maturação"), QStringLiteral("% conformes en la maduración"),
          QStringLiteral("% compliant in maturation")},
         false, false, QStringLiteral("0.0")},
    };
}

// Series of a control chart: the daily values, centre and limits, the days
// inside and outside the limits as points that can be clicked.
QChart* cartaDeControle(const analiseph::CartaControle& carta, const QString& titulo, double escala,
                        const QString& formato, TF_AnalisePH* tela)
{
    // The chart is made without a parent and handed to the caller, whose view takes it over.
    // Values and limits are plotted times `escala`: 1 leaves a mean of 5.80 as it is, 100 turns a
    // share of 0.12 into 12.
    auto* chart = new QChart;
    chart->setTitle(titulo);
    chart->legend()->setAlignment(Qt::AlignBottom);
    auto* valores = new QLineSeries;
    auto* centro = new QLineSeries;
    auto* superior = new QLineSeries;
    auto* inferior = new QLineSeries;
    auto* dentro = new QScatterSeries;
    auto* fora = new QScatterSeries;
    const ui::Texts nomes[] = {
        {QStringLiteral("Valor do dia"), QStringLiteral("Valor del día"), QStringLiteral("Daily value")},
        {QStringLiteral("Centro"), QStringLiteral("Centro"), QStringLiteral("Centre")},
        {QStringLiteral("LSC"), QStringLiteral("LSC"), QStringLiteral("UCL")},
        {QStringLiteral("LIC"), QStringLiteral("LIC"), QStringLiteral("LCL")},
        {QStringLiteral("Dentro dos limites"), QStringLiteral("Dentro de los límites"), QStringLiteral("Within limits")},
        {QStringLiteral("Fora dos limites"), QStringLiteral("Fuera de los límites"), QStringLiteral("Out of limits")}};
    // Names and series are paired by position, so a series added or moved here needs the same
    // change in `nomes`.
    QAbstractSeries* series[] = {valores, centro, superior, inferior, dentro, fora};
    for (int i = 0; i < 6; ++i) series[i]->setName(nomes[i].in(idioma()));
    centro->setPen(QPen(QColor(0x2E, 0x7D, 0x32), 1.5));
    for (QLineSeries* limite : {superior, inferior}) limite->setPen(QPen(QColor(0xC6, 0x28, 0x28), 1.5, Qt::DashLine));
    valores->setPen(QPen(QColor(0x4A, 0x6F, 0xA5), 1.5));
    dentro->setColor(QColor(0x4A, 0x6F, 0xA5));
    dentro->setMarkerSize(8);
    fora->setColor(QColor(0xC6, 0x28, 0x28));
    fora->setMarkerSize(12);
    // The limits are read point by point because they may differ from day to day, as in a p-chart,
    // where they depend on how many halves were read; the centre is one value repeated along the
    // period. Each day also goes into exactly one of the two scatter series, by its `fora` flag.
    for (const analiseph::PontoControle& p : carta.pontos) {
        const qreal x = qreal(eixoX(p.dia));
        valores->append(x, p.valor * escala);
        centro->append(x, carta.centro * escala);
        superior->append(x, p.limiteSuperior * escala);
        inferior->append(x, p.limiteInferior * escala);
        (p.fora ? fora : dentro)->append(x, p.valor * escala);
    }
    // Series and axes must both belong to the chart before attachAxis can join them, hence the two
    // passes over the same array. The chart owns them from here on.
    for (QAbstractSeries* s : series) chart->addSeries(s);
    auto* eixoDias = new QDateTimeAxis;
    eixoDias->setFormat(QStringLiteral("dd/MM"));
    // At least two ticks, the fewest an axis can have, and at most ten so the dates stay legible:
    // 1 day gives 2, 7 days give 7, 30 days give 10.
    eixoDias->setTickCount(std::clamp(int(carta.pontos.size()), 2, 10));
    auto* eixoValores = new QValueAxis;
    eixoValores->setLabelFormat(formato);
    chart->addAxis(eixoDias, Qt::AlignBottom);
    chart->addAxis(eixoValores, Qt::AlignLeft);
    for (QAbstractSeries* s : series) {
        s->attachAxis(eixoDias);
        s->attachAxis(eixoValores);
    }
    // The axis would otherwise follow the first series only and leave the limits off the chart.
    double menor = carta.centro, maior = carta.centro;
    // The search starts from the centre, so a chart without points still has a defined range. It
    // works on unscaled values; the scale is applied once, when the range is set.
    for (const analiseph::PontoControle& p : carta.pontos) {
        menor = std::min({menor, p.valor, p.limiteInferior});
        maior = std::max({maior, p.valor, p.limiteSuperior});
    }
    // A margin of 5% of the span, but no less than 0.01: with 5.50 as lowest and 5.90 as highest
    // it is 0.02 and the axis runs from 5.48 to 5.92. The minimum keeps the axis from collapsing
    // when the values are equal or there are none.
    const double folga = std::max((maior - menor) * 0.05, 0.01);
    eixoValores->setRange((menor - folga) * escala, (maior + folga) * escala);
    // Only the scatter points answer a click, not the lines. `tela` is the context of the
    // connection, so it ends with the form.
    for (QScatterSeries* pontos : {dentro, fora})
        QObject::connect(pontos, &QScatterSeries::clicked, tela, [tela](const QPointF& p) {
            // The clicked point carries the plotted coordinates, so the day is recovered from x
            // and no index into the chart's points is needed.
            ui::runGuarded([&] { tela->pontoClicado(diaDoEixo(p.x())); });
        });
    return chart;
}

} // namespace

TF_AnalisePH::TF_AnalisePH(QWidget* parent) : TF_Single_Form5(parent)
{
    setObjectName(QStringLiteral("F_AnalisePH"));
    siLang.add({}, "windowTitle",
               {QStringLiteral("Análise de pH"), QStringLiteral("Análisis de pH"), QStringLiteral("pH Analysis")});
    resize(1200, 820);
    // Creates one toolbar button, stores it in the member passed by reference and registers its
    // text and tip for translation under the button's object name. The action is a pointer to a
    // member function, called on this form through ui::runGuarded.
    auto comando = [this](QToolButton*& b, const char* nome, const ui::Texts& texto, const ui::Texts& dica,
                          void (TF_AnalisePH::*acao)()) {
        b = addToolButton(QString::fromLatin1(nome), texto.portuguese, dica.portuguese);
        siLang.add(b->objectName(), "text", texto);
        siLang.add(b->objectName(), "toolTip", dica);
        larguraDoTexto(b);
        connect(b, &QToolButton::clicked, this, [this, acao] { ui::runGuarded([&] { (this->*acao)(); }); });
    };
    comando(B_Atualizar, "B_Atualizar",
            {QStringLiteral("&Atualizar"), QStringLiteral("&Actualizar"), QStringLiteral("&Refresh")},
            {QStringLiteral("Calcular com os filtros"), QStringLiteral("Calcular con los filtros"),
             QStringLiteral("Compute with the filters")},
            &TF_AnalisePH::B_AtualizarClick);
    comando(B_RelatorioFornecedor, "B_RelatorioFornecedor",
            {QStringLiteral("Relatório &Fornecedor"), QStringLiteral("Informe &Proveedor"),
             QStringLiteral("&Supplier Report")},
            {QStringLiteral("Retorno de pH ao fornecedor"), QStringLiteral("Retorno de pH al proveedor"),
             QStringLiteral("pH feedback to the supplier")},
            &TF_AnalisePH::B_RelatorioFornecedorClick);
    comando(B_Exportar, "B_Exportar", {QStringLiteral("E&xportar"), QStringLiteral("E&xportar"), QStringLiteral("E&xport")},
            {QStringLiteral("Exportar as tabelas para planilha"), QStringLiteral("Exportar las tablas a planilla"),
             QStringLiteral("Export the tables to a spreadsheet")},
            &TF_AnalisePH::B_ExportarClick);
    // The order of creation is the layout: filters above the tabs, then the charts page as the
    // first tab and the four tables after it.
    criaFiltros();
    pgcAnalise = new QTabWidget(ClientArea);
    pgcAnalise->setObjectName(QStringLiteral("pgcAnalise"));
    ClientLayout->addWidget(pgcAnalise, 1);
    criaGraficos();
    criaTabelas();
    aoTrocarIdioma(siLang, [this](int language) {
        for (QComboBox* c : {cbEmpresa, cbLinha, cbCamara, cbFornecedor, cbMaturacao})
            if (c->count() > 0) c->setItemText(0, kTodos.in(language));
        desenhaGraficos();
    });
    FormCreate();
}

void TF_AnalisePH::criaFiltros()
{
    auto* painel = new QWidget(ClientArea);
    painel->setObjectName(QStringLiteral("pnlFiltros"));
    auto* grade = new QGridLayout(painel);
    grade->setContentsMargins(4, 4, 4, 4);
    int coluna = 0, linha = 0;
    // Places a label and its control in the next two cells and starts a new row at column 8, so
    // four fields fit in a row. The seven calls below give four fields in the first row and three
    // in the second; their order is the order on screen.
    auto campo = [&](const char* rotulo, const ui::Texts& texto, QWidget* controle) {
        auto* l = new QLabel(texto.portuguese, painel);
        l->setObjectName(QString::fromLatin1(rotulo));
        siLang.add(l->objectName(), "text", texto);
        grade->addWidget(l, linha, coluna++);
        grade->addWidget(controle, linha, coluna++);
        if (coluna >= 8) {
            coluna = 0;
            ++linha;
        }
    };
    auto data = [&](QDateEdit*& d, const char* nome) {
        d = new QDateEdit(painel);
        d->setObjectName(QString::fromLatin1(nome));
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    };
    auto lista = [&](QComboBox*& c, const char* nome) {
        c = new QComboBox(painel);
        c->setObjectName(QString::fromLatin1(nome));
        c->setMinimumWidth(180);
    };
    // The controls must be created before the campo calls, which receive the pointers by value.
    data(dtInicio, "dtInicio");
    data(dtFim, "dtFim");
    lista(cbEmpresa, "cbEmpresa");
    lista(cbLinha, "cbLinha");
    lista(cbCamara, "cbCamara");
    lista(cbFornecedor, "cbFornecedor");
    lista(cbMaturacao, "cbMaturacao");
    cbMaturacao->addItem(kTodos.portuguese, QVariant());
    cbMaturacao->addItem(QStringLiteral("1 - Sim"), 1);
    cbMaturacao->addItem(QStringLiteral("0 - Não"), 0);
    campo("lblInicio", {QStringLiteral("De"), QStringLiteral("Desde"), QStringLiteral("From")}, dtInicio);
    campo("lblFim", {QStringLiteral("Até"), QStringLiteral("Hasta"), QStringLiteral("To")}, dtFim);
    campo("lblEmpresa", {QStringLiteral("Empresa"), QStringLiteral("Empresa"), QStringLiteral("Company")}, cbEmpresa);
    campo("lblLinha", {QStringLiteral("Linha Produção"), QStringLiteral("Línea de Producción"),
                       QStringLiteral("Production Line")}, cbLinha);
    campo("lblCamara", {QStringLiteral("Câmara"), QStringLiteral("Cámara"), QStringLiteral("Chamber")}, cbCamara);
    campo("lblFornecedor", {QStringLiteral("Fornecedor"), QStringLiteral("Proveedor"), QStringLiteral("Supplier")},
          cbFornecedor);
    campo("lblMaturacao", {QStringLiteral("Maturação"), QStringLiteral("Maduración"), QStringLiteral("Maturation")},
          cbMaturacao);
    // The period is set while the form is built because the first calculation, on showing, already
    // reads it.
    const analiseph::Filtro inicial = analiseph::ultimos30Dias(QDate::currentDate());
    dtInicio->setDate(inicial.inicio);
    dtFim->setDate(inicial.fim);
    ClientLayout->addWidget(painel);
}

// Hands back two things: the grid as the result and its memory table through `tabela`. The table
// and the model belong to the form; the grid has no parent until criaTabelas adds it as a tab.
QTableView* TF_AnalisePH::novaTabela(const char* nome, db::MemoryTable*& tabela, const ui::Texts& tituloGrupo)
{
    tabela = analiseph::novaTabelaDeFiguras(this);
    // The first three letters of the grid's name are dropped to name its table: "grdDia" gives
    // "Q_Dia". A grid name therefore needs a three-letter prefix.
    tabela->setObjectName(QStringLiteral("Q_") + QString::fromLatin1(nome).mid(3));
    auto* modelo = new db::DatasetModel(tabela, {}, this);
    defineColunas(siLang, modelo, colunasDeFiguras(tituloGrupo));
    auto* grade = new QTableView;
    grade->setObjectName(QString::fromLatin1(nome));
    grade->setModel(modelo);
    grade->setSelectionBehavior(QAbstractItemView::SelectRows);
    grade->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grade->verticalHeader()->hide();
    // Columns without a width of their own keep the grid's default.
    for (int c = 0; c < modelo->columns().size(); ++c)
        if (modelo->columns()[c].width > 0) grade->setColumnWidth(c, modelo->columns()[c].width);
    return grade;
}

void TF_AnalisePH::criaTabelas()
{
    // One query serves the four tables; B_AtualizarClick prepares, opens and closes it at each
    // calculation.
    Q_Tabelas = new db::Query(db::findAlias(QStringLiteral("Data_Base")), this);
    Q_Tabelas->setObjectName(QStringLiteral("Q_Tabelas"));
    // The first two fields are references to the form's members, so the assignments in the loop
    // fill grdDia, Q_Dia and the others directly, even though the array is const.
    const struct {
        QTableView*& grade;
        db::MemoryTable*& figuras;
        const char* nome;
        ui::Texts aba;
        ui::Texts grupo;
    } tabelas[] = {
        {grdDia, Q_Dia, "grdDia", {QStringLiteral("Por dia"), QStringLiteral("Por día"), QStringLiteral("By day")},
         {QStringLiteral("Dia de abate"), QStringLiteral("Día de faena"), QStringLiteral("Slaughter day")}},
        {grdFornecedor, Q_Fornecedor, "grdFornecedor",
         {QStringLiteral("Por fornecedor"), QStringLiteral("Por proveedor"), QStringLiteral("By supplier")},
         {QStringLiteral("Fornecedor"), QStringLiteral("Proveedor"), QStringLiteral("Supplier")}},
        {grdLote, Q_Lote, "grdLote", {QStringLiteral("Por lote"), QStringLiteral("Por lote"), QStringLiteral("By lot")},
         {QStringLiteral("Abate, lote e fornecedor"), QStringLiteral("Faena, lote y proveedor"),
          QStringLiteral("Slaughter, lot and supplier")}},
        {grdCamara, Q_Camara, "grdCamara",
         {QStringLiteral("Por câmara"), QStringLiteral("Por cámara"), QStringLiteral("By chamber")},
         {QStringLiteral("Câmara"), QStringLiteral("Cámara"), QStringLiteral("Chamber")}},
    };
    for (const auto& t : tabelas) {
        t.grade = novaTabela(t.nome, t.figuras, t.grupo);
        const int aba = pgcAnalise->addTab(t.grade, t.aba.portuguese);
        // The language callback outlives this function, so it holds a copy of the texts and a
        // QPointer, which turns null if the tab widget is destroyed first. It also keeps the tab's
        // index, so tabs must not be inserted before it, moved or removed later.
        QPointer<QTabWidget> abas(pgcAnalise);
        const ui::Texts texto = t.aba;
        aoTrocarIdioma(siLang, [abas, aba, texto](int language) {
            if (abas) abas->setTabText(aba, texto.in(language));
        });
    }
    // Same path as a click on a chart point; the date comes from the row's "dia" field, not from
    // the displayed description.
    connect(grdDia, &QTableView::doubleClicked, this, [this](const QModelIndex& i) {
        ui::runGuarded([&] { pontoClicado(Q_Dia->value(i.row(), Q_Dia->fieldIndex(QStringLiteral("dia"))).toDate()); });
    });
}

void TF_AnalisePH::criaGraficos()
{
    auto* pagina = new QWidget;
    pagina->setObjectName(QStringLiteral("tsGraficos"));
    auto* grade = new QGridLayout(pagina);
    // Each view starts with the empty chart Qt gives it; desenhaGraficos replaces it after the
    // first calculation.
    auto vista = [&](QChartView*& v, const char* nome) {
        v = new QChartView(pagina);
        v->setObjectName(QString::fromLatin1(nome));
        v->setRenderHint(QPainter::Antialiasing);
        v->setMinimumHeight(260);
    };
    vista(chtMedias, "chtMedias");
    vista(chtAcima6, "chtAcima6");
    vista(chtFornecedores, "chtFornecedores");
    // The daily means take the full width of the first row; the other two charts share the second.
    grade->addWidget(chtMedias, 0, 0, 1, 2);
    grade->addWidget(chtAcima6, 1, 0);
    grade->addWidget(chtFornecedores, 1, 1);
    const int aba = pgcAnalise->addTab(pagina, QStringLiteral("Gráficos"));
    QPointer<QTabWidget> abas(pgcAnalise);
    aoTrocarIdioma(siLang, [abas, aba](int language) {
        if (abas)
            abas->setTabText(aba, ui::Texts{QStringLiteral("Gráficos"), QStringLiteral("Gráficos"),
                                            QStringLiteral("Charts")}.in(language));
    });
}

void TF_AnalisePH::showEvent(QShowEvent* event)
{
    TF_Single_Form5::showEvent(event);
    // Spontaneous events come from the window system, for instance when a minimised window is
    // restored, and must not recalculate. The flag is set before FormShow, so a second show, even
    // after a failure or during the loading, does not start it again; the user then has the
    // Refresh button.
    if (event->spontaneous() || m_mostrada) return;
    m_mostrada = true;
    ui::runGuarded([this] { FormShow(); });
}

void TF_AnalisePH::FormShow()
{
    readPermissions(programa);
    carregaListas();
    B_AtualizarClick();
}

// Each statement returns key and text, as preencheLista expects. Companies, lines and chambers are
// restricted by vorta.permissao_empresa, and lines also to tipo_processo 'M'.
void TF_AnalisePH::carregaListas()
{
    preencheLista(cbEmpresa, QStringLiteral("select /*PRG# 8010*/ e.codigo_empresa, e.codigo_empresa || ' - ' || "
                                            "e.razao_social from vorta_fis.empresa e "
                                            "where vorta.permissao_empresa(e.codigo_empresa) = 1 order by 1"));
    preencheLista(cbLinha, QStringLiteral("select /*PRG# 8010*/ l.id_linha_producao, l.descricao "
                                          "from vorta_pcp.linha_producao l where l.tipo_processo = 'M' "
                                          "and vorta.permissao_empresa(l.codigo_empresa) = 1 order by 2"));
    preencheLista(cbCamara, QStringLiteral("select /*PRG# 8010*/ c.id_camara, c.descricao from vorta_mat.camara c "
                                           "where vorta.permissao_empresa(c.codigo_empresa) = 1 "
                                           "order by c.codigo_camara"));
    // Not every entity is listed, only those named as supplier in at least one row of
    // ordem_compra_gado; the exists keeps an entity with many orders from being repeated.
    preencheLista(cbFornecedor,
                  QStringLiteral("select /*PRG# 8010*/ e.id_entidade, e.nome from vorta_ven.entidade e "
                                 "where exists (select 1 from vorta_pec.ordem_compra_gado o "
                                 "where o.id_entidade_fornecedor = e.id_entidade) order by 2"));
}

analiseph::Filtro TF_AnalisePH::filtro() const
{
    analiseph::Filtro f;
    f.inicio = dtInicio->date();
    f.fim = dtFim->date();
    f.empresa = cbEmpresa->currentData();
    f.linha = cbLinha->currentData();
    f.camara = cbCamara->currentData();
    f.fornecedor = cbFornecedor->currentData();
    f.maturacao = cbMaturacao->currentData();
    return f;
}

void TF_AnalisePH::B_AtualizarClick()
{
    ui::WaitCursor espera;
    const analiseph::Filtro f = filtro();
    // Pairs each table with its grouping. The groupings asked of the server and the tables filled
    // from the answer both come from this array, so a new table is added in one place.
    const std::pair<db::MemoryTable*, Agrupamento> tabelas[] = {{Q_Dia, Agrupamento::Dia},
                                                                {Q_Fornecedor, Agrupamento::Fornecedor},
                                                                {Q_Lote, Agrupamento::Lote},
                                                                {Q_Camara, Agrupamento::Camara}};
    QVector<Agrupamento> agrupamentos;
    for (const auto& t : tabelas) agrupamentos << t.second;
    analiseph::preparaTabelas(*Q_Tabelas, agrupamentos, f);
    Q_Tabelas->open();
    // The four tables read the same open result, each picking the rows of its own grouping, so the
    // query may be closed only after the last one.
    for (const auto& [tabela, agrupamento] : tabelas) analiseph::preencheTabela(*Q_Tabelas, agrupamento, *tabela);
    Q_Tabelas->close();
    // The control charts are computed from the day table just filled, not from another query, so
    // charts and table show the same days. They are kept in members for later redraws.
    const QVector<analiseph::Figura> dias = analiseph::leFiguras(*Q_Dia);
    cartaMedias = analiseph::cartaMedias(dias);
    cartaAcima6 = analiseph::cartaAcima6(dias);
    desenhaGraficos();
}

void TF_AnalisePH::desenhaGraficos()
{
    // A language switch can call this before the first calculation, when the table is not open yet
    // and there is nothing to draw.
    if (!Q_Fornecedor->active()) return;
    const int l = idioma();
    const ui::Texts tituloMedias{QStringLiteral("Média diária do pH (carta X̄, limites do período)"),
                                 QStringLiteral("Media diaria del pH (carta X̄, límites del período)"),
                                 QStringLiteral("Daily mean pH (X̄ chart, limits from the period)")};
    const ui::Texts tituloAcima6{QStringLiteral("% de meias acima de 6,0 por dia (carta p)"),
                                 QStringLiteral("% de medias sobre 6,0 por día (carta p)"),
                                 QStringLiteral("% of halves above 6.0 per day (p-chart)")};
    const ui::Texts tituloRanking{QStringLiteral("Fornecedores: % acima de 6,0"),
                                  QStringLiteral("Proveedores: % sobre 6,0"),
                                  QStringLiteral("Suppliers: % above 6.0")};
    // setChart gives the new chart to the view and releases the old one to the caller, so the old
    // one is deleted here, after it has been replaced; without this each refresh would leak a
    // chart.
    auto troca = [](QChartView* v, QChart* novo) {
        QChart* velho = v->chart();
        v->setChart(novo);
        delete velho;
    };
    troca(chtMedias, cartaDeControle(cartaMedias, tituloMedias.in(l), 1, QStringLiteral("%.2f"), this));
    // The share is held as a fraction, so it is scaled by 100 here, limits included; the supplier
    // ranking below plots pctAcima6 unscaled.
    troca(chtAcima6, cartaDeControle(cartaAcima6, tituloAcima6.in(l), 100, QStringLiteral("%.1f"), this));

    // The suppliers with the highest share first (the server's order), at most fifteen.
    auto* chart = new QChart;
    chart->setTitle(tituloRanking.in(l));
    chart->legend()->hide();
    auto* barras = new QBarSet(tituloRanking.in(l));
    barras->setColor(QColor(0x4A, 0x6F, 0xA5));
    QStringList nomes;
    const QVector<analiseph::Figura> fornecedores = analiseph::leFiguras(*Q_Fornecedor);
    // With 20 suppliers n is 15, with 4 it is 4, and with none the loop does not run and the chart
    // stays empty.
    const int n = std::min<int>(15, int(fornecedores.size()));
    // A horizontal bar chart draws its first category at the bottom, so the suppliers are added
    // from the last to the first and the highest share ends at the top. Bar and name are added in
    // the same pass because they are matched by position.
    for (int i = n - 1; i >= 0; --i) {
        *barras << fornecedores[i].pctAcima6;
        nomes << fornecedores[i].descricao;
    }
    auto* serie = new QHorizontalBarSeries;
    serie->append(barras);
    chart->addSeries(serie);
    auto* eixoNomes = new QBarCategoryAxis;
    eixoNomes->append(nomes);
    auto* eixoPct = new QValueAxis;
    eixoPct->setLabelFormat(QStringLiteral("%.0f%%"));
    eixoPct->setMin(0);
    chart->addAxis(eixoNomes, Qt::AlignLeft);
    chart->addAxis(eixoPct, Qt::AlignBottom);
    serie->attachAxis(eixoNomes);
    serie->attachAxis(eixoPct);
    troca(chtFornecedores, chart);
}

void TF_AnalisePH::B_ExportarClick()
{
    const QString caminho = QFileDialog::getSaveFileName(this, B_Exportar->toolTip(), QString(),
                                                         QStringLiteral("Excel (*.xlsx)"));
    // An empty path means the dialog was cancelled.
    if (caminho.isEmpty()) return;
    // The extension is added when missing, whatever its case: "ph" becomes "ph.xlsx", "PH.XLSX"
    // stays as typed.
    exportaTabelas(caminho.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive) ? caminho
                                                                                  : caminho + QStringLiteral(".xlsx"));
}

// Kept apart from the file dialog, so it can run with a path already known. It writes the tables
// as last calculated and does not query again, even if the filters have changed since.
void TF_AnalisePH::exportaTabelas(const QString& caminho)
{
    // Declared outside the block so that the wait cursor is gone before avisaExportado addresses
    // the user.
    int cortados = 0;
    {
        ui::WaitCursor espera;
        cortados = report::exportarXlsxFolhas({{QStringLiteral("Por dia"), Q_Dia},
                                               {QStringLiteral("Por fornecedor"), Q_Fornecedor},
                                               {QStringLiteral("Por lote"), Q_Lote},
                                               {QStringLiteral("Por câmara"), Q_Camara}},
                                              caminho, analiseph::kColunasDeFiguras);
    }
    avisaExportado(cortados);
}

void TF_AnalisePH::B_RelatorioFornecedorClick()
{
    // The supplier of the filter, else the one on the supplier table's current row.
    QVariant fornecedor = cbFornecedor->currentData();
    const QModelIndex linha = grdFornecedor->currentIndex();
    if (fornecedor.isNull() && linha.isValid())
        fornecedor = Q_Fornecedor->value(linha.row(), Q_Fornecedor->fieldIndex(QStringLiteral("chave")));
    ImprimeRetornoFornecedor(this, filtro(), fornecedor);
}

// Common end of the chart clicks and the double click on the day table; an invalid date, such as
// an empty field gives, opens nothing.
void TF_AnalisePH::pontoClicado(const QDate& dia)
{
    if (dia.isValid()) MostraSessoesDoDia(this, dia, filtro());
}

// ---- Sessions of a day

namespace {

// Opens a session as the pH list does, on its line and date, then closes the list.
void abreSessao(QWidget* owner, const QVariant& sessao)
{
    // The session's line and date are read first because the list has to be placed on both before
    // the session can be looked up in it.
    db::Query q(&db::dataBase());
    q.setSql(QStringLiteral("select /*PRG# 8010*/ h.id_linha_producao, h.data_abate "
                            "from vorta_pec.historico_abertura_camara h where h.id_historico_abertura_camara = :id"));
    q.setParam(QStringLiteral("id"), sessao);
    q.open();
    // A session no longer on the server opens nothing.
    if (q.isEmpty()) return;
    // The list window lives for this call only: the unique_ptr destroys it on each way out,
    // whether the line cannot be selected, the session is not found or an exception passes
    // through.
    auto lista = std::make_unique<TF_DigitacaoPH>(owner);
    lista->show();
    if (!lista->selecionaLinha(q.fieldByName(QStringLiteral("id_linha_producao")).value())) return;
    // The date is set before the locate, which searches the list's MainTable by the session's key;
    // without a match the edit is not started.
    lista->cxDateEdit1->setDate(q.fieldByName(QStringLiteral("data_abate")).asDateTime().date());
    if (lista->MainTable->locate(QStringLiteral("ID_HISTORICO_ABERTURA_CAMARA"), sessao)) lista->B_AlteraClick();
}

} // namespace

void MostraSessoesDoDia(QWidget* owner, const QDate& dia, const analiseph::Filtro& filtro)
{
    // The window is built anew for each call and owned by this function; the query and the model
    // are its children and go with it.
    auto janela = std::make_unique<TF_Single_Form5>(owner);
    janela->setObjectName(QStringLiteral("F_AnalisePHSessoes"));
    const ui::Texts titulo{QStringLiteral("Sessões de pH do dia %1"), QStringLiteral("Sesiones de pH del día %1"),
                           QStringLiteral("pH sessions of %1")};
    janela->setWindowTitle(titulo.in(idioma()).arg(dia.toString(QStringLiteral("dd/MM/yyyy"))));
    janela->resize(900, 360);
    const ui::Texts abrir{QStringLiteral("&Abrir"), QStringLiteral("&Abrir"), QStringLiteral("&Open")};
    QToolButton* B_Abrir = janela->addToolButton(QStringLiteral("B_Abrir"), abrir.in(idioma()), abrir.in(idioma()));
    auto* sessoes = new db::Query(&db::dataBase(), janela.get());
    sessoes->setObjectName(QStringLiteral("Q_Sessoes"));
    // A copy of the filter with the period narrowed to the day and the other choices kept: for a
    // period of 1 to 30 March and a click on the 10th, both ends become 10 March.
    analiseph::Filtro doDia = filtro;
    doDia.inicio = doDia.fim = dia;
    // Grouped by session the query gives the same figures as the tables, which is why
    // colunasDeFiguras serves here too, with another title for the first column.
    analiseph::preparaConsulta(*sessoes, Agrupamento::Sessao, doDia);
    sessoes->open();
    auto* modelo = new db::DatasetModel(sessoes, {}, janela.get());
    defineColunas(janela->siLang, modelo,
                  colunasDeFiguras({QStringLiteral("Sessão"), QStringLiteral("Sesión"), QStringLiteral("Session")}));
    auto* grade = new QTableView(janela->ClientArea);
    grade->setObjectName(QStringLiteral("grdSessoes"));
    grade->setModel(modelo);
    grade->setSelectionBehavior(QAbstractItemView::SelectRows);
    grade->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Widths are applied by novaTabela, which is not used here, so the description column gets its
    // own.
    grade->setColumnWidth(0, 300);
    janela->ClientLayout->addWidget(grade);
    // The first session is made current so that the Open button works at once; with no sessions
    // there is no current row and abreAtual does nothing.
    if (!sessoes->isEmpty()) grade->setCurrentIndex(modelo->index(0, 0));
    TF_Single_Form5* tela = janela.get();
    // Shared by the button and the double click. It copies plain pointers, which stay valid
    // because the window and its children live until runModal has returned. In this grouping
    // "chave" holds the session's id, the one abreSessao searches by.
    auto abreAtual = [tela, grade, sessoes] {
        ui::runGuarded([&] {
            const QModelIndex i = grade->currentIndex();
            if (i.isValid()) abreSessao(tela, sessoes->value(i.row(), sessoes->fieldIndex(QStringLiteral("chave"))));
        });
    };
    QObject::connect(B_Abrir, &QToolButton::clicked, tela, abreAtual);
    QObject::connect(grade, &QTableView::doubleClicked, tela, abreAtual);
    // Has to hold until the user closes the window, since `janela` destroys it as soon as this
    // function returns.
    ui::interaction().runModal(tela);
}
