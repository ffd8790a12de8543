/*
 * Lists the chamber sessions of a production line and slaughter date, and lets the user release
 * them, mark them for printing or open one for its pH values. FormShow loads the lines and
 * B_LocalizaClick reads the sessions, after a procedure has run for that line and date. An edited
 * row passes MainTableBeforePost, which may refuse it, and MainTableAfterPost then sends it to the
 * server. The print mark is a constant 0 in the query, so it lives only in the loaded rows and has
 * to be carried over whenever they are read again. Some helpers for columns, captions and
 * reconnection are free functions.
 */
#include "ph/U_DigitacaoPH.h"
#include "module/U_VORTA.h"
#include "ph/U_DigitacaoPHDetalhe.h"
#include "ph/U_DigitacaoPHPlanilhaPreenchida.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/ui/ErrorHandler.h"
#include "platform/ui/Interaction.h"
#include "platform/ui/WaitCursor.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QSet>
#include <QTableView>
#include <QToolBar>
#include <memory>

namespace {

// The query belongs to parent, which deletes it, and takes its connection from the alias. It is
// only prepared here; the caller opens it.
db::Query* novaConsulta(QObject* parent, const char* name, const QStringList& sql)
{
    auto* q = new db::Query(db::findAlias(QStringLiteral("Data_Base")), parent);
    q->setObjectName(QString::fromLatin1(name));
    q->setSql(sql);
    return q;
}

// A block run on a scratch query of the connection.
void executaBloco(const QStringList& sql, const QVariantMap& params)
{
    db::Query q(&db::dataBase());
    q.setSql(sql);
    for (auto it = params.begin(); it != params.end(); ++it) q.setParam(it.key(), it.value());
    q.execSql();
}

bool alterou(db::Field& f)
{
    // Nullness is compared as well, so that going from null to a value, or back, counts as a
    // change even where the two values compare equal.
    return f.value() != f.oldValue() || f.value().isNull() != f.oldValue().isNull();
}

} // namespace

void larguraDoTexto(QToolButton* comando)
{
    // At least the base's width, growing with the caption (also when it changes).
    comando->setMinimumWidth(70);
    // QWIDGETSIZE_MAX is Qt's way of saying that there is no upper limit, which lets the button
    // follow a longer caption.
    comando->setMaximumWidth(QWIDGETSIZE_MAX);
}

// Sets the columns with captions in the active language and registers a step that replaces the
// captions when the language changes. Titles are matched to columns by position, so the model's
// columns must keep this order afterwards.
void defineColunas(ui::ScreenTranslation& siLang, db::DatasetModel* grade, const QVector<ColunaTraduzida>& colunas)
{
    const int idioma = ui::languageDispatcher().activeLanguage();
    QVector<db::GridColumn> gridColumns;
    QVector<ui::Texts> titulos;
    for (const ColunaTraduzida& c : colunas) {
        gridColumns.push_back({c.field, c.titulo.in(idioma), c.editable, c.checkBox, c.displayFormat, c.width});
        titulos.push_back(c.titulo);
    }
    grade->setColumns(std::move(gridColumns));
    // The language step may outlive the model; the guarded pointer turns null when the model is
    // deleted, and the step then does nothing.
    QPointer<db::DatasetModel> modelo(grade);
    aoTrocarIdioma(siLang, [modelo, titulos](int language) {
        if (!modelo) return;
        for (int c = 0; c < titulos.size(); ++c) modelo->setCaption(c, titulos[c].in(language));
    });
}

// Reads the dataset again without losing the user's marks. The marked rows are remembered by key
// and not by row number, because rows can be added, removed or moved in the meantime. The cursor
// is not restored here; callers locate their row afterwards.
void reabreMantendoMarcas(db::Dataset& ds, const QString& chave, const QString& marca)
{
    const int idCol = ds.fieldIndex(chave), marcaCol = ds.fieldIndex(marca);
    QSet<QString> marcadas;
    // A closed dataset has no marks to save and is simply opened.
    if (ds.active())
        for (int r = 0; r < ds.recordCount(); ++r)
            if (ds.value(r, marcaCol).toInt() == 1) marcadas.insert(ds.value(r, idCol).toString());
    ds.close();
    try {
        ds.open();
    } catch (...) {
        // If the open fails and leaves the dataset closed, one more attempt is made so the screen
        // is not left without rows. The first error is still passed on, unless the second attempt
        // throws its own.
        if (!ds.active()) ds.open();
        throw;
    }
    // Rows whose key was not marked keep the value just read, and with nothing marked the loop
    // ends at once. A marked key that is no longer there is dropped silently.
    for (int r = 0; !marcadas.isEmpty() && r < ds.recordCount(); ++r)
        if (marcadas.contains(ds.value(r, idCol).toString())) ds.setMark(r, marcaCol, 1);
}

// Wires a screen so that its dataset recovers after the connection drops. The screen is the
// context of the connections, so they end with it; the dataset is held by reference and must live
// as long as the screen does.
void releAposReconexao(QWidget* tela, db::Dataset& ds, const QString& chave, const QString& marca)
{
    db::Connection* conexao = db::findAlias(QStringLiteral("Data_Base"));
    if (!conexao) return;
    // Followed as the operator moves: a loss in the middle of a re-read finds the rows already gone.
    auto linha = std::make_shared<QVariant>();
    // The key of the current row is kept in a shared value because the reconnection handler, which
    // runs later, needs it too. Moves to no row are ignored, so the last real row stays
    // remembered.
    QObject::connect(&ds, &db::Dataset::currentChanged, tela, [&ds, chave, linha] {
        if (ds.active() && !ds.isEmpty() && ds.recNo() >= 0) *linha = ds.value(ds.recNo(), ds.fieldIndex(chave));
    });
    // A value typed into a row when the session fell is not stored: off the row once the failed save is over.
    QObject::connect(conexao, &db::Connection::connectionLost, tela, [&ds] {
        // The open edit is dropped first, then the posted changes that have not reached the
        // server.
        if (ds.active() && ds.editing()) ds.cancel();
        if (ds.active() && ds.updatesPending()) ds.cancelUpdates();
    }, Qt::QueuedConnection);
    QObject::connect(conexao, &db::Connection::reconnected, tela, [&ds, chave, marca, linha] {
        // A dataset the screen never opened stays closed; one the loss left closed opens again.
        if (!ds.active() && ds.fieldCount() == 0) return;
        // The handler is run by a signal, so an exception from the re-read has to be dealt with
        // here and must not escape into Qt.
        ui::runGuarded([&] {
            // Repeated here because the queued handler of the loss may not have run yet when the
            // session is back.
            if (ds.active() && ds.editing()) ds.cancel();
            if (ds.active() && ds.updatesPending()) ds.cancelUpdates();
            const QVariant volta = *linha;   // the re-read moves to the first row on the way
            reabreMantendoMarcas(ds, chave, marca);
            if (!volta.isNull()) ds.locate(chave, volta);
        });
    });
}

void TF_DigitacaoPH::releSessao()
{
    const QString chave = QStringLiteral("ID_HISTORICO_ABERTURA_CAMARA");
    // The key has to be taken before the re-read, which moves the cursor. Locating it afterwards
    // leaves the user on the same session, with the print marks kept.
    const QVariant id = MainTable->fieldByName(chave).value();
    reabreMantendoMarcas(*MainTable, chave, QStringLiteral("IMPRIMIR"));
    MainTable->locate(chave, id);
}

// Adds a step to the language change without replacing those already there: the former handler is
// moved into the new one and runs first. defineColunas relies on this, so several grids can share
// one translation object.
void aoTrocarIdioma(ui::ScreenTranslation& siLang, std::function<void(int language)> passo)
{
    auto anteriores = std::move(siLang.onLanguageChanged);
    siLang.onLanguageChanged = [anteriores = std::move(anteriores), passo = std::move(passo)](int language) {
        if (anteriores) anteriores(language);
        passo(language);
    };
}

TF_DigitacaoPH::TF_DigitacaoPH(QWidget* parent) : TF_EntryGrid5(parent)
{
    setObjectName(QStringLiteral("F_DigitacaoPH"));
    siLang.add({}, "windowTitle",
               {QStringLiteral("Digitação de PH"), QStringLiteral("Registro de pH"), QStringLiteral("pH Entry")});
    resize(980, 600);
    programa = 8010;

    // The computed campo_ordem is 1 for the session's company and 2 for others, which puts the
    // user's own lines first. The list is limited to active lines of companies the user may
    // access, and it brings the setting that decides whether the released column is shown.
    Q_LinhaProducao = novaConsulta(this, "Q_LinhaProducao", {
        QStringLiteral("select /*PRG#8010*/ l.id_linha_producao, l.codigo_empresa, l.descricao,"),
        QStringLiteral("       case when l.codigo_empresa = vorta.pkg_vorta_get_empresa() then 1 else 2 end campo_ordem,"),
        QStringLiteral("       p.utiliza_liberacao_camara, pc.bloqueia_quarteio_pesagem_conf"),
        QStringLiteral("  from vorta_pcp.linha_producao l"),
        QStringLiteral("  join vorta_fis.empresa e on e.codigo_empresa = l.codigo_empresa"),
        QStringLiteral("  join vorta_pec.parametros p on p.codigo_empresa = e.codigo_empresa"),
        QStringLiteral("  join vorta_pcp.parametros pc on pc.codigo_empresa = e.codigo_empresa"),
        QStringLiteral(" where l.ativa = 1"),
        QStringLiteral("   and l.tipo_processo = 'M'"),
        QStringLiteral("   and vorta.permissao_empresa(e.codigo_empresa) = 1"),
        QStringLiteral(" order by campo_ordem, descricao")});

    // The employee is joined with a left join, so sessions without one still appear. The columns
    // from the joined tables and the print mark are for the screen only and are not among those
    // the update below writes.
    MainTable->setSql({
        QStringLiteral("select /*PRG# 8010*/ h.*, l.descricao descricao_linha, c.codigo_camara,"),
        QStringLiteral("       c.descricao descricao_camara, e.codigo_entidade, e.nome nome_entidade, 0 imprimir"),
        QStringLiteral("  from vorta_pec.historico_abertura_camara h"),
        QStringLiteral("  join vorta_pcp.linha_producao l on l.id_linha_producao = h.id_linha_producao"),
        QStringLiteral("  join vorta_mat.camara c on c.id_camara = h.id_camara"),
        QStringLiteral("  left join vorta_ven.entidade e on h.id_entidade_funcionario = e.id_entidade"),
        QStringLiteral(" where h.id_linha_producao = :id_linha_producao"),
        QStringLiteral("   and h.data_abate = :data_abate"),
        QString::fromLatin1(kClausulaWhere),
        QString::fromLatin1(kClausulaOrderBy),
        QStringLiteral(" order by c.codigo_camara")});
    // Only what this screen changed is written: a release, maturation or closing that another
    // user saved meanwhile stays. A value changed here and there too is refused (the row is read
    // again); collection dates set by two stations keep the earliest start and the latest end.
    {
        using C = db::ChangedColumn;
        const QString numero = QStringLiteral("numeric"), data = QStringLiteral("timestamp");
        MainTable->updateSql.modifySql = db::changedColumnsUpdate(
            QStringLiteral("update /*PRG# 8010*/ VORTA_PEC.HISTORICO_ABERTURA_CAMARA set"),
            {{QStringLiteral("ID_LINHA_PRODUCAO"), numero, C::Guard},
             {QStringLiteral("ID_CAMARA"), numero, C::Guard},
             {QStringLiteral("ID_ENTIDADE_FUNCIONARIO"), numero, C::Guard},
             {QStringLiteral("DATA_ABATE"), data, C::Guard},
             {QStringLiteral("DATA_FECHAMENTO_CAMARA"), data, C::Guard},
             {QStringLiteral("DATA_ABERTURA_CAMARA"), data, C::Guard},
             {QStringLiteral("SEQUENCIA_FECHAMENTO"), numero, C::Guard},
             {QStringLiteral("SEQUENCIA_ABERTURA"), numero, C::Guard},
             {QStringLiteral("MATURACAO"), numero, C::Guard},
             {QStringLiteral("DATA_INICIO_COLETA"), data, C::Earliest},
             {QStringLiteral("DATA_FIM_COLETA"), data, C::Latest},
             {QStringLiteral("DATA_LIBERACAO"), data, C::Guard},
             {QStringLiteral("USUARIO_LIBERACAO"), QStringLiteral("varchar"), C::Guard},
             {QStringLiteral("LIBERADA"), numero, C::Guard}},
            QStringLiteral("ID_HISTORICO_ABERTURA_CAMARA"));
    }
    // Runs before a row is posted; an exception from it stops the post, and that is how the checks
    // refuse a change.
    MainTable->beforePost = [this](db::Dataset&) { MainTableBeforePost(); };

    // An item of 0 stands for the whole session: the DECODE then compares the column with itself,
    // which holds for any item. Another value limits the check to that one.
    Q_ValidaRegistroExpedidos = novaConsulta(this, "Q_ValidaRegistroExpedidos", {
        QStringLiteral("select /*PRG# 8010*/ le.expedido, le.cancelado"),
        QStringLiteral("  from vorta_pcp.lote_entrada le"),
        QStringLiteral("  join vorta_pcp.quarteio q on le.id_lote_entrada = q.id_lote_entrada"),
        QStringLiteral("  join vorta_pec.historico_abertura_camara_item i"),
        QStringLiteral("    on i.id_registro_abate = q.id_registro_abate and q.banda = i.banda"),
        QStringLiteral(" where i.id_historico_abertura_camara = :id_historico_abertura_camara"),
        QStringLiteral("   and i.id_hist_abertura_camara_item = DECODE(cast(:id_hist_abertura_camara_item as numeric), 0,"),
        QStringLiteral("       i.id_hist_abertura_camara_item, cast(:id_hist_abertura_camara_item as numeric))")});
    // An animal record has two storage addresses, so the chamber is looked up through both, one in
    // each half of the union. Only whether a row exists matters to the caller, hence the constant
    // 1.
    Q_ValidaRegistrosLiberados = novaConsulta(this, "Q_ValidaRegistrosLiberados", {
        QStringLiteral("SELECT /*PRG# 8010*/ 1"),
        QStringLiteral("  FROM VORTA_PEC.REGISTRO_ABATE R"),
        QStringLiteral("  JOIN VORTA_MAT.ENDERECO_ALMOXARIFADO E ON R.ID_ENDERECO_ALMOXARIFADO = E.ID_ENDERECO_ALMOXARIFADO"),
        QStringLiteral(" WHERE R.DATA_ABATE >= :DATA_ABATE AND E.ID_CAMARA = :ID_CAMARA"),
        QStringLiteral("UNION ALL"),
        QStringLiteral("SELECT 1"),
        QStringLiteral("  FROM VORTA_PEC.REGISTRO_ABATE R"),
        QStringLiteral("  JOIN VORTA_MAT.ENDERECO_ALMOXARIFADO E ON R.ID_ENDERECO_ALMOXARIFADO_B = E.ID_ENDERECO_ALMOXARIFADO"),
        QStringLiteral(" WHERE R.DATA_ABATE >= :DATA_ABATE AND E.ID_CAMARA = :ID_CAMARA")});

    criaComandos();
    criaGrade();
    releAposReconexao(this, *MainTable, QStringLiteral("ID_HISTORICO_ABERTURA_CAMARA"), QStringLiteral("IMPRIMIR"));

}

void TF_DigitacaoPH::criaComandos()
{
    // The buttons of the base form take on other roles here: the edit button opens the pH sheet,
    // the filter button prints the collection sheet and the print button prints the filled one.
    // The handlers keep the base's names.
    B_Altera->setText(QStringLiteral("&Preencher Planilha"));
    B_Filtro->setText(QStringLiteral("Imprimir Planilha &Coleta"));
    B_Print->setText(QStringLiteral("&Imprimir Planilha Preenchida"));
    for (QToolButton* b : {B_Altera, B_Filtro, B_Print}) larguraDoTexto(b);
    // The commands this screen has no use for are hidden, and the menu actions below go with them,
    // so they cannot be reached that way either.
    for (QToolButton* b : {B_Novo, B_Exclui, B_Localiza, B_Pesquisa_Principal}) setCommandVisible(b, false);
    for (QAction* a : {Novo1, Exclui1, Filtro1, Imprime1}) a->setVisible(false);
    siLang.add(QStringLiteral("B_Altera"), "text",
               {QStringLiteral("&Preencher Planilha"), QStringLiteral("&Llenar Planilla"), QStringLiteral("&Fill Sheet")});
    siLang.add(QStringLiteral("B_Filtro"), "text",
               {QStringLiteral("Imprimir Planilha &Coleta"), QStringLiteral("Imprimir Planilla &Colecta"),
                QStringLiteral("Print &Collection Sheet")});
    siLang.add(QStringLiteral("B_Print"), "text",
               {QStringLiteral("&Imprimir Planilha Preenchida"), QStringLiteral("&Imprimir Planilla Llena"),
                QStringLiteral("&Print Filled Sheet")});
}

void TF_DigitacaoPH::criaGrade()
{
    auto* filtro = new QWidget(ClientArea);
    auto* linha = new QHBoxLayout(filtro);
    linha->setContentsMargins(4, 4, 4, 4);
    auto rotulo = [&](const char* name, const ui::Texts& texto) {
        auto* l = new QLabel(texto.portuguese, filtro);
        l->setObjectName(QString::fromLatin1(name));
        siLang.add(l->objectName(), "text", texto);
        return l;
    };
    auto* lblLinha = rotulo("Label1", {QStringLiteral("Linha Produção"), QStringLiteral("Línea de Producción"),
                                       QStringLiteral("Production Line")});
    DBLookupComboBox1 = new QComboBox(filtro);
    DBLookupComboBox1->setObjectName(QStringLiteral("DBLookupComboBox1"));
    DBLookupComboBox1->setMinimumWidth(260);
    auto* lblData = rotulo("Label2", {QStringLiteral("Data do Abate"), QStringLiteral("Fecha de Faena"),
                                      QStringLiteral("Slaughter Date")});
    cxDateEdit1 = new QDateEdit(filtro);
    cxDateEdit1->setObjectName(QStringLiteral("cxDateEdit1"));
    cxDateEdit1->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    cxDateEdit1->setCalendarPopup(true);
    linha->addWidget(lblLinha);
    linha->addWidget(DBLookupComboBox1);
    linha->addSpacing(16);
    linha->addWidget(lblData);
    linha->addWidget(cxDateEdit1);
    linha->addStretch(1);
    // Creates the three mark buttons; their texts and hints come only from the translation
    // entries, so a new button needs its entries here too.
    auto marcaBotao = [&](const char* name, const ui::Texts& caption, const ui::Texts& hint) {
        auto* b = new QToolButton(filtro);
        b->setObjectName(QString::fromLatin1(name));
        siLang.add(b->objectName(), "text", caption);
        siLang.add(b->objectName(), "toolTip", hint);
        linha->addWidget(b);
        return b;
    };
    b_SelecionarTodos = marcaBotao("b_SelecionarTodos", {QStringLiteral("Todos"), QStringLiteral("Todas"), QStringLiteral("All")},
                                   {QStringLiteral("Selecionar Todos"), QStringLiteral("Seleccionar Todas"),
                                    QStringLiteral("Select All")});
    b_DesmarcarTodos = marcaBotao("b_DesmarcarTodos",
                                  {QStringLiteral("Nenhum"), QStringLiteral("Ninguna"), QStringLiteral("None")},
                                  {QStringLiteral("Desmarcar Todos"), QStringLiteral("Deseleccionar Todas"),
                                   QStringLiteral("Unselect All")});
    b_InverterSelecao = marcaBotao("b_InverterSelecao",
                                   {QStringLiteral("Inverter"), QStringLiteral("Invertir"), QStringLiteral("Invert")},
                                   {QStringLiteral("Inverter Seleção"), QStringLiteral("Invertir Selección"),
                                    QStringLiteral("Invert Selection")});
    ClientLayout->addWidget(filtro);

    // activated is emitted for the user's choice and not for setCurrentIndex, so filling or moving
    // the combo in code starts no re-read.
    connect(DBLookupComboBox1, qOverload<int>(&QComboBox::activated), this, [this](int row) {
        ui::runGuarded([&] {
            // The combo's index is used as a record number. That holds because FormShow adds the
            // entries in the order of the records, so the combo must not be sorted on its own.
            if (Q_LinhaProducao->active() && row >= 0 && row < Q_LinhaProducao->recordCount())
                Q_LinhaProducao->moveTo(row);
            B_LocalizaClick();
        });
    });
    // Reacts to a date picked or typed; the connection below also reads the list again when the
    // field is left or Enter is pressed, even with the same date.
    connect(cxDateEdit1, &QDateEdit::dateChanged, this, [this] { ui::runGuarded([this] { B_LocalizaClick(); }); });
    connect(cxDateEdit1, &QDateEdit::editingFinished, this, [this] { ui::runGuarded([this] { B_LocalizaClick(); }); });
    connect(b_SelecionarTodos, &QToolButton::clicked, this, [this] { ui::runGuarded([this] { b_SelecionarTodosClick(); }); });
    connect(b_DesmarcarTodos, &QToolButton::clicked, this, [this] { ui::runGuarded([this] { b_DesmarcarTodosClick(); }); });
    connect(b_InverterSelecao, &QToolButton::clicked, this, [this] { ui::runGuarded([this] { b_InverterSelecaoClick(); }); });

    // Bands on the first line of the titles, columns on the second.
    defineColunas(siLang, DS_MainTable, {
        {QStringLiteral("DESCRICAO_CAMARA"), {QStringLiteral("Câmara"), QStringLiteral("Cámara"), QStringLiteral("Chamber")},
         false, false, {}, 220},
        {QStringLiteral("DATA_FECHAMENTO_CAMARA"),
         {QStringLiteral("Fechamento\nData/Hora"), QStringLiteral("Cierre\nFecha/Hora"), QStringLiteral("Closing\nDate/Time")},
         false, false, QStringLiteral("dd/MM/yyyy HH:mm:ss"), 150},
        {QStringLiteral("SEQUENCIA_FECHAMENTO"),
         {QStringLiteral("Fechamento\nSequência"), QStringLiteral("Cierre\nSecuencia"), QStringLiteral("Closing\nSequence")},
         false, false, {}, 90},
        {QStringLiteral("DATA_ABERTURA_CAMARA"),
         {QStringLiteral("Abertura\nData/Hora"), QStringLiteral("Apertura\nFecha/Hora"), QStringLiteral("Opening\nDate/Time")},
         false, false, QStringLiteral("dd/MM/yyyy HH:mm:ss"), 150},
        {QStringLiteral("SEQUENCIA_ABERTURA"),
         {QStringLiteral("Abertura\nSequência"), QStringLiteral("Apertura\nSecuencia"), QStringLiteral("Opening\nSequence")},
         false, false, {}, 90},
        {QStringLiteral("IMPRIMIR"), {QStringLiteral("Imprimir"), QStringLiteral("Imprimir"), QStringLiteral("Print")},
         true, true, {}, 70},
        {QStringLiteral("LIBERADA"), {QStringLiteral("Liberada"), QStringLiteral("Liberada"), QStringLiteral("Released")},
         true, true, {}, 70}});
    cxGrid1 = new QTableView(ClientArea);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    cxGrid1->setModel(DS_MainTable);
    cxGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    cxGrid1->verticalHeader()->hide();
    // Several titles have two lines, split by a line break, and need this height to show both.
    cxGrid1->horizontalHeader()->setMinimumHeight(44);
    // The model only stores the widths; the view has to be given them after it has the model.
    for (int c = 0; c < DS_MainTable->columns().size(); ++c)
        cxGrid1->setColumnWidth(c, DS_MainTable->columns()[c].width);
    ClientLayout->addWidget(cxGrid1, 1);
    setGridBandTV(cxGrid1);
    connect(cxGrid1, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        // A double click on a check box only ticks it.
        if (DS_MainTable->columns().value(index.column()).checkBox) return;
        ui::runGuarded([this] { B_AlteraClick(); });
    });
}

// ---- line and date

bool TF_DigitacaoPH::selecionaLinha(const QVariant& idLinhaProducao)
{
    // Moves the line and the combo together but does not read the sessions; the caller has to do
    // that with B_LocalizaClick. It returns false, leaving the combo as it is, when the lines are
    // not open or the id is not among them.
    if (!Q_LinhaProducao->active()
        || !Q_LinhaProducao->locate(QStringLiteral("ID_LINHA_PRODUCAO"), idLinhaProducao))
        return false;
    DBLookupComboBox1->setCurrentIndex(Q_LinhaProducao->recNo());
    return true;
}

static int indexOfField(const db::DatasetModel* model, const QString& field)
{
    // Field names are matched without regard to case. The result is the column's position in the
    // model, which the grid's column calls also expect, or -1 when there is none.
    for (int c = 0; c < model->columns().size(); ++c)
        if (model->columns()[c].field.compare(field, Qt::CaseInsensitive) == 0) return c;
    return -1;
}

void TF_DigitacaoPH::setColumnVisible(const QString& field, bool visible)
{
    const int c = indexOfField(DS_MainTable, field);
    // A field that is not in the grid is ignored, so callers need not check for it first.
    if (c >= 0) cxGrid1->setColumnHidden(c, !visible);
}

bool TF_DigitacaoPH::columnVisible(const QString& field) const
{
    const int c = indexOfField(DS_MainTable, field);
    // An unknown field counts as not visible.
    return c >= 0 && !cxGrid1->isColumnHidden(c);
}

void TF_DigitacaoPH::FormShow()
{
    TF_EntryGrid5::FormShow();
    // Closed and opened again so that lines changed since the last time the screen was shown are
    // picked up.
    Q_LinhaProducao->close();
    Q_LinhaProducao->open();
    DBLookupComboBox1->clear();
    for (int r = 0; r < Q_LinhaProducao->recordCount(); ++r)
        DBLookupComboBox1->addItem(Q_LinhaProducao->value(r, Q_LinhaProducao->fieldIndex(QStringLiteral("DESCRICAO"))).toString());
    // The record and the combo are set to the first line together; they must agree, since the
    // session list is read from the record and not from the combo.
    Q_LinhaProducao->first();
    DBLookupComboBox1->setCurrentIndex(Q_LinhaProducao->isEmpty() ? -1 : 0);
    {
        // One refresh for the new date, below.
        const QSignalBlocker block(cxDateEdit1);
        cxDateEdit1->setDate(DataHoraServidor().date());
    }
    // Both line and date are set by now, so the sessions are read a single time.
    B_LocalizaClick();
}

void TF_DigitacaoPH::B_LocalizaClick()
{
    TF_EntryGrid5::B_LocalizaClick();
    // Without a line the statement is opened with null parameters. Nothing equals null in SQL, so
    // the grid comes out empty but keeps an open dataset behind it.
    if (!Q_LinhaProducao->active() || Q_LinhaProducao->isEmpty()) {
        MainTable->close();
        MainTable->setParam(QStringLiteral("id_linha_producao"), QVariant());
        MainTable->setParam(QStringLiteral("data_abate"), QVariant());
        MainTable->open();
        return;
    }
    ui::WaitCursor wait;
    // The row being edited is saved before the list is replaced. If a check refuses it, the
    // exception leaves here and the current list stays on screen.
    if (MainTable->editing()) MainTable->post();
    const QVariant linha = Q_LinhaProducao->fieldByName(QStringLiteral("ID_LINHA_PRODUCAO")).value();
    const QDate data = cxDateEdit1->date();
    // The procedure commits on its own, so it runs outside any transaction.
    executaBloco({QStringLiteral("call /*PRG# 8010*/ vorta_pec.pkg_historico_abertura_camara_gera_historico_abertura_camara("),
                  QStringLiteral("  :id_linha_producao, cast(:data_abate as timestamp))")},
                 {{QStringLiteral("id_linha_producao"), linha}, {QStringLiteral("data_abate"), data}});
    // Opened only after the procedure has run, so that what it wrote for this line and date is in
    // the list.
    MainTable->close();
    MainTable->setParam(QStringLiteral("id_linha_producao"), linha);
    MainTable->setParam(QStringLiteral("data_abate"), data);
    MainTable->open();
    // Kept from the line just read, so the company matches the sessions shown.
    empresaLinha = Q_LinhaProducao->fieldByName(QStringLiteral("CODIGO_EMPRESA")).value();
    // The released column makes sense only for companies that use chamber release, and the setting
    // can differ from line to line, so it is applied after each read.
    setColumnVisible(QStringLiteral("LIBERADA"),
                     Q_LinhaProducao->fieldByName(QStringLiteral("UTILIZA_LIBERACAO_CAMARA")).asInteger() == 1);
}

void TF_DigitacaoPH::FormClose()
{
    // The pending edit goes through the same checks as any other; a refusal throws before the
    // base's closing code is reached.
    if (MainTable->editing()) MainTable->post();
    TF_EntryGrid5::FormClose();
}

// ---- opening a session

void TF_DigitacaoPH::B_AlteraClick()
{
    if (!MainTable->active() || MainTable->isEmpty()) return;
    // Saves the header first, so the detail starts from a stored row and the header's checks have
    // passed.
    if (MainTable->editing()) MainTable->post();
    // The procedure for the session's items runs before the detail is created, so the detail finds
    // its results already there.
    executaBloco({QStringLiteral("call /*PRG# 8010*/ vorta_pec.pkg_historico_abertura_camara_gera_hist_abertura_camara_item("),
                  QStringLiteral("  :id_historico_abertura_camara)")},
                 {{QStringLiteral("id_historico_abertura_camara"),
                   MainTable->fieldByName(QStringLiteral("ID_HISTORICO_ABERTURA_CAMARA")).value()}});
    std::unique_ptr<TF_DigitacaoPHDetalhe> detalhe(new TF_DigitacaoPHDetalhe(this));
    // The detail gets a pointer to this screen, which is valid because the detail is destroyed
    // when this function returns.
    detalhe->setListaSessoes(this);
    detalhe->AlteraRegistro(MainTable);
}

// ---- header checks

void TF_DigitacaoPH::abreValidaRegistroExpedidos(const QVariant& idSessao, const QVariant& idItem)
{
    // Closed first so that the new parameters take effect with the open below. An idItem of 0
    // covers the whole session.
    Q_ValidaRegistroExpedidos->close();
    Q_ValidaRegistroExpedidos->setParam(QStringLiteral("id_historico_abertura_camara"), idSessao);
    Q_ValidaRegistroExpedidos->setParam(QStringLiteral("id_hist_abertura_camara_item"), idItem);
    Q_ValidaRegistroExpedidos->open();
}

void TF_DigitacaoPH::MainTableBeforePost()
{
    // Turns the typed codes into ids, then checks the changes and last the state of a maturation
    // session. A refusal shows its message and throws Abort, so the row is not posted. The order
    // matters for the release check, which uses the chamber id found at the top.
    db::Dataset& t = *MainTable;
    auto campo = [&t](const char* name) -> db::Field& { return t.fieldByName(QString::fromLatin1(name)); };

    QVariant id;
    // The code is what the user sees and the id is what gets stored: an empty code clears the id,
    // so no old chamber stays behind it.
    if (campo("CODIGO_CAMARA").isNull()) {
        campo("ID_CAMARA").clear();
    } else {
        BuscaCampo(QStringLiteral("VORTA_MAT.CAMARA"), QStringLiteral("ID_CAMARA"), QStringLiteral("CODIGO_CAMARA"), id,
                   campo("CODIGO_CAMARA").value());
        campo("ID_CAMARA").setValue(id);
    }
    if (campo("CODIGO_ENTIDADE").isNull()) {
        campo("ID_ENTIDADE_FUNCIONARIO").clear();
    } else {
        // The variable still holds the chamber's id and is emptied so that it cannot end up as the
        // employee.
        id.clear();
        BuscaCampo(QStringLiteral("VORTA_VEN.ENTIDADE"), QStringLiteral("ID_ENTIDADE"), QStringLiteral("CODIGO_ENTIDADE"),
                   id, campo("CODIGO_ENTIDADE").value());
        campo("ID_ENTIDADE_FUNCIONARIO").setValue(id);
    }

    // The two checks below compare with the stored values, so they apply to a change of an
    // existing row and not to a new one.
    const bool editando = t.state() == db::DatasetState::Edit;
    if (editando && alterou(campo("MATURACAO"))) {
        abreValidaRegistroExpedidos(campo("ID_HISTORICO_ABERTURA_CAMARA").value(), 0);
        // Walks the lots until one forbids the change: a shipped or a cancelled one is enough.
        // With no rows, or none of these, the maturation flag may change.
        for (Q_ValidaRegistroExpedidos->first(); !Q_ValidaRegistroExpedidos->eof(); Q_ValidaRegistroExpedidos->next()) {
            if (Q_ValidaRegistroExpedidos->fieldByName(QStringLiteral("expedido")).asInteger() == 1) {
                ui::warning(QStringLiteral("Não é possível alterar o indicativo de Maturação da Câmara, pois já existem "
                                           "carcaças expedidas!"));
                throw db::Abort();
            }
            if (Q_ValidaRegistroExpedidos->fieldByName(QStringLiteral("cancelado")).asInteger() == 1) {
                ui::warning(QStringLiteral("Não é possível alterar o indicativo de Maturação da Câmara, pois já existem "
                                           "carcaças desossadas!"));
                throw db::Abort();
            }
        }
    }

    if (editando && alterou(campo("LIBERADA"))) {
        // Taking a release back is the case that needs a check; granting one only records who did
        // it and when.
        if (campo("LIBERADA").asInteger() != 1) {
            Q_ValidaRegistrosLiberados->close();
            // The comparison date is the server's current day and not the session's slaughter
            // date. Animals slaughtered from today on and stored in this chamber therefore block
            // the undo.
            Q_ValidaRegistrosLiberados->setParam(QStringLiteral("DATA_ABATE"), DataHoraServidor().date());
            Q_ValidaRegistrosLiberados->setParam(QStringLiteral("ID_CAMARA"), campo("ID_CAMARA").value());
            Q_ValidaRegistrosLiberados->open();
            if (!Q_ValidaRegistrosLiberados->isEmpty()) {
                ui::warning(QStringLiteral("Atenção não foi possivel desfazer a liberação da Câmara, pois já existe "
                                           "carcaças endereçadas com data posterior!"));
                // The flag is put back and the edit cancelled, so other changes made to the row in
                // the same edit are given up too.
                campo("LIBERADA").setValue(1);
                t.cancel();
                throw db::Abort();
            }
            // Date and user belong to the flag: they are cleared and filled together with it, so
            // an unreleased chamber shows no releaser.
            campo("DATA_LIBERACAO").clear();
            campo("USUARIO_LIBERACAO").clear();
        } else {
            campo("DATA_LIBERACAO").setValue(DataHoraServidor());
            campo("USUARIO_LIBERACAO").setValue(UsuarioBanco());
        }
    }

    // Depends on the flag's value and not on a change of it, so it runs on any post of a
    // maturation session, also one that only sets the print mark. A single item without pH is
    // enough to refuse, which is why one row is asked for.
    if (campo("MATURACAO").asInteger() == 1) {
        db::Query q(&db::dataBase());
        q.setSql({QStringLiteral("select /*PRG# 8010*/ 1"),
                  QStringLiteral("  from vorta_pec.historico_abertura_camara_item hi"),
                  QStringLiteral("  join vorta_pec.historico_abertura_camara hc"),
                  QStringLiteral("    on hc.id_historico_abertura_camara = hi.id_historico_abertura_camara"),
                  QStringLiteral(" where hi.id_historico_abertura_camara = :id_historico_abertura_camara"),
                  QStringLiteral("   and hi.valor_ph is null"),
                  QStringLiteral(" limit 1")});
        q.setParam(QStringLiteral("id_historico_abertura_camara"), campo("ID_HISTORICO_ABERTURA_CAMARA").value());
        q.open();
        if (!q.isEmpty()) {
            ui::warning(QStringLiteral("Não é possível realizar o fechamento da câmara, pois existem carcaças sem "
                                       "digitação de PH,\ne a câmara está marcada como maturação."));
            throw db::Abort();
        }
    }
}

void TF_DigitacaoPH::MainTableAfterPost()
{
    // By now the row is posted locally, and this sends it to the server. The pending changes are
    // marked as done only after the server has taken them, and the procedure at the end reads the
    // session as stored, so the order must stay.
    TF_EntryGrid5::MainTableAfterPost();
    try {
        MainTable->applyUpdates();
    } catch (...) {
        // Refused (changed by another user meanwhile): show the row as the server holds it.
        releSessao();
        // Passed on after the re-read, so the user sees the error and a caller such as
        // marcaSessoes stops.
        throw;
    }
    // Clears the list of pending changes; without it the same change would still count as waiting
    // and could be sent again.
    MainTable->commitUpdates();
    executaBloco({QStringLiteral("select /*PRG# 8010*/"),
                  QStringLiteral("  vorta_pec.pkg_historico_abertura_camara_desclass_ph_tempo_maturacao(:id_historico_abertura_camara)")},
                 {{QStringLiteral("id_historico_abertura_camara"),
                   MainTable->fieldByName(QStringLiteral("ID_HISTORICO_ABERTURA_CAMARA")).value()}});
}

// ---- marks for printing

void TF_DigitacaoPH::marcaSessoes(Marca marca)
{
    if (!MainTable->active() || MainTable->isEmpty()) return;
    // An open edit is saved first, because the walk below moves to other rows.
    if (MainTable->editing()) MainTable->post();
    // The keys are gathered before anything is posted. Saving a row can lead to a re-read, which
    // would upset a walk by row number.
    QVariantList ids;
    const int idCol = MainTable->fieldIndex(QStringLiteral("ID_HISTORICO_ABERTURA_CAMARA"));
    for (int r = 0; r < MainTable->recordCount(); ++r) ids << MainTable->value(r, idCol);
    QVariant anterior;
    for (const QVariant& id : ids) {
        // A session that fills two neighbouring rows has its key in the list twice, and locate
        // would lead to the same row both times. Flipping it twice would undo the change: keys 7,
        // 7, 8 flip 7 once and 8 once. Setting or clearing twice does no harm.
        if (marca == Marca::Inverter && id == anterior) continue;
        anterior = id;
        // A session that has left the list since the keys were gathered is skipped.
        if (!MainTable->locate(QStringLiteral("ID_HISTORICO_ABERTURA_CAMARA"), id)) continue;
        db::Field& imprimir = MainTable->fieldByName(QStringLiteral("IMPRIMIR"));
        MainTable->edit();
        // Inverting turns 1 into 0 and anything else, null included, into 1.
        imprimir.setValue(marca == Marca::Marcar ? 1 : marca == Marca::Desmarcar ? 0 : (imprimir.asInteger() == 1 ? 0 : 1));
        try {
            // A mark takes the same path as any other edit, with the checks before it and the
            // write after it, so it can be refused.
            MainTable->post();
        } catch (...) {
            // A refused mark stops the walk; the row goes back to its mark.
            if (MainTable->editing()) MainTable->cancel();
            throw;
        }
    }
}

void TF_DigitacaoPH::b_SelecionarTodosClick() { marcaSessoes(Marca::Marcar); }
void TF_DigitacaoPH::b_DesmarcarTodosClick() { marcaSessoes(Marca::Desmarcar); }
void TF_DigitacaoPH::b_InverterSelecaoClick() { marcaSessoes(Marca::Inverter); }

// ---- printing

void TF_DigitacaoPH::B_FiltroClick() { ImprimirPlanilha(0); }
// The argument tells the two printouts apart: 0 for the blank collection sheet, 1 for the filled
// one.
void TF_DigitacaoPH::B_PrintClick() { ImprimirPlanilha(1); }

void TF_DigitacaoPH::ImprimirPlanilha(int preenchidoPlanilha)
{
    // The base's generic listing of the grid is not this screen's print.
    if (MainTable->editing()) MainTable->post();
    // Kept in a member and handed on when printing starts.
    preenchido = preenchidoPlanilha;
    // The list of ids is emptied first, or sessions from an earlier printout would be printed
    // again.
    ApagaClausulaIn(0);
    int marcados = 0;
    if (MainTable->active()) {
        const int idCol = MainTable->fieldIndex(QStringLiteral("ID_HISTORICO_ABERTURA_CAMARA"));
        const int marcaCol = MainTable->fieldIndex(QStringLiteral("IMPRIMIR"));
        for (int r = 0; r < MainTable->recordCount(); ++r) {
            // The marks are read straight from the loaded rows, without moving the cursor, so the
            // user's current session stays selected.
            if (MainTable->value(r, marcaCol).toInt() != 1) continue;
            GravaClausulaIn(0, MainTable->value(r, idCol));
            ++marcados;
        }
    }
    // Covers a closed list, an empty one and one without marks. Printing stops here, and the focus
    // goes to the grid where the marks are set.
    if (marcados == 0) {
        ui::interaction().message(ui::MessageKind::Error, QStringLiteral("Erro"),
                                  QStringLiteral("É necessário selecionar o(s) histórico(s) que deseja Imprimir."));
        cxGrid1->setFocus();
        return;
    }
    // Line and date come from the filter at the top of the screen, while the sessions to print are
    // those gathered above.
    ImprimePlanilhaPH(this, preenchido, Q_LinhaProducao->fieldByName(QStringLiteral("ID_LINHA_PRODUCAO")).value(),
                      cxDateEdit1->date().startOfDay(), bkpSQL);
}
