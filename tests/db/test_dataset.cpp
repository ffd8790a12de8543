/*
 * Exercises the dataset layer against a PostgreSQL database: typed reading, parameters, cached and
 * direct updates, events, bookmarks, transactions and login. Each test starts from the same four
 * seeded items. Edits go through a Query on conn, while tdb changes or reads the table directly
 * and so shows what has reached the server. With cached updates, post() changes only the local
 * rows; applyUpdates() sends them, and commitUpdates() or cancelUpdates() settles the cache.
 */
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "tests/support/TestDatabase.h"
#include <gtest/gtest.h>
#include <libpq-fe.h>

using namespace db;

namespace {

// A small table of carcass halves on a fresh database.
class DatasetTest : public ::testing::Test {
protected:
    // The handle comes from tdb and is adopted, not opened, by conn, so the fixture stays
    // responsible for freeing it.
    void SetUp() override
    {
        // numeric(4,2) holds up to 99.99, wider than the 0 to 14 check, so values such as 20 or 99
        // fail on the constraint and not on the column type.
        tdb.exec("create table item (id numeric primary key, banda numeric not null, valor_ph numeric(4,2),"
                 " obs varchar(40), data timestamp(0), check (valor_ph between 0 and 14))");
        tdb.exec("insert into item values (1, 1, 5.60, 'a', '2026-12-01 10:00:00'), (2, 2, null, null, null),"
                 " (3, 1, 6.10, 'Boi', null), (4, 2, 5.90, 'boiada', null)");
        handle = tdb.connect();
        conn.adoptHandle(handle);
    }
    // Datasets close first, while their connection still works; conn.close() leaves an adopted
    // handle alone, so PQfinish is its one release and must come last.
    void TearDown() override
    {
        conn.closeDatasets();
        conn.close();
        PQfinish(handle);
    }

    // :OLD_id is the key as read and :id the current one, which lets an update change the key
    // itself. The statements leave data out, and the update also leaves banda out, so edits to
    // those columns do not reach the table.
    std::unique_ptr<Query> itemQuery()
    {
        auto q = std::make_unique<Query>(&conn);
        q->setSql(QStringList{"select id, banda, valor_ph, obs, data", "from item", "order by id"});
        q->setCachedUpdates(true);
        q->updateSql.modifySql = {"update item set id = :id, valor_ph = :valor_ph, obs = :obs", "where id = :OLD_id"};
        q->updateSql.insertSql = {"insert into item (id, banda, valor_ph, obs) values (:id, :banda, :valor_ph, :obs)"};
        q->updateSql.deleteSql = {"delete from item where id = :OLD_id"};
        return q;
    }

    testsupport::TestDatabase tdb;
    PGconn* handle = nullptr;
    Connection conn;
};

// Field names are matched without regard to case, and an unknown name throws.
TEST_F(DatasetTest, OpensWithTypedFieldsAndWalks)
{
    auto q = itemQuery();
    q->open();
    ASSERT_EQ(q->recordCount(), 4);
    EXPECT_EQ(q->fieldByName("VALOR_PH").type(), FieldType::Float);
    EXPECT_EQ(q->fieldByName("Obs").type(), FieldType::String);
    EXPECT_EQ(q->fieldByName("obs").asString(), "a");
    EXPECT_EQ(q->fieldByName("data").asDateTime(), QDateTime(QDate(2026, 12, 1), QTime(10, 0)));
    EXPECT_DOUBLE_EQ(q->fieldByName("valor_ph").asFloat(), 5.6);
    QList<int> ids;
    for (q->first(); !q->eof(); q->next()) ids << int(q->fieldByName("id").asInteger());
    EXPECT_EQ(ids, (QList<int>{1, 2, 3, 4}));
    EXPECT_TRUE(q->fieldByName("valor_ph").isNull() == false);
    // After the loop the cursor still rests on the last row, id 4, so prior() reaches id 3.
    q->prior();
    EXPECT_EQ(q->fieldByName("id").asInteger(), 3);
    EXPECT_THROW(q->fieldByName("nao_existe"), DbError);
}

// Row 9 stores the very text passed as parameter. Spliced into the statement, its quotes would
// close the literal and make the condition true for all five rows; bound, it equals one. Both
// spellings, :texto and :TEXTO, take the one value set.
TEST_F(DatasetTest, ParametersAreBoundNeverSpliced)
{
    tdb.exec("insert into item values (9, 1, null, 'x'' or ''1''=''1', null)");
    Query q(&conn);
    q.setSql("select id from item where obs = :texto or obs = :TEXTO");
    q.setParam("texto", "x' or '1'='1");
    q.open();
    ASSERT_EQ(q.recordCount(), 1);
    EXPECT_EQ(q.fieldByName("id").asInteger(), 9);

    // Empty text binds as null.
    q.close();
    q.setSql("select count(*) n from item where obs is not distinct from :texto");
    q.setParam("texto", "");
    q.open();
    EXPECT_EQ(q.fieldByName("n").asInteger(), 1);   // only item 2 has a null obs
}

// Takes one change of each kind through the cache: 3 becomes 30, 5 is added, 1 is removed, so ids
// 1,2,3,4 end as 2,4,5,30.
TEST_F(DatasetTest, CachedUpdatesUseOldKeysAndApplyInOrder)
{
    auto q = itemQuery();
    q->open();
    ASSERT_TRUE(q->locate("id", 3));
    q->edit();
    q->fieldByName("id").setValue(30);           // the key itself changes
    q->fieldByName("obs").setValue("Trocado");
    q->post();
    // post() keeps the value first read, which :OLD_id needs; with 30 in the where clause the
    // update would find no row.
    EXPECT_EQ(q->fieldByName("id").oldValue().toInt(), 3);
    q->append();
    q->fieldByName("id").setValue(5);
    q->fieldByName("banda").setValue(1);
    q->fieldByName("valor_ph").setValue("5,75");  // decimal comma as typed
    q->post();
    ASSERT_TRUE(q->locate("id", 1));
    q->deleteRecord();

    EXPECT_TRUE(q->updatesPending());
    EXPECT_EQ(tdb.scalar("select string_agg(id::text, ',' order by id) from item"), "1,2,3,4");  // nothing written yet

    q->applyUpdates();
    q->commitUpdates();
    EXPECT_FALSE(q->updatesPending());
    EXPECT_EQ(tdb.scalar("select string_agg(id::text, ',' order by id) from item"), "2,4,5,30");
    EXPECT_EQ(tdb.scalar("select obs from item where id = 30"), "Trocado");
    EXPECT_EQ(tdb.scalar("select valor_ph from item where id = 5"), "5.75");
}

TEST_F(DatasetTest, CancelUpdatesRestoresEveryRow)
{
    auto q = itemQuery();
    q->open();
    q->edit();
    q->fieldByName("obs").setValue("mudou");
    q->post();
    q->append();
    q->fieldByName("id").setValue(7);
    // Row 7 has no banda, which the table requires; post() accepts it since nothing is sent to the
    // server.
    q->post();
    q->locate("id", 4);
    q->deleteRecord();
    q->cancelUpdates();
    EXPECT_FALSE(q->updatesPending());
    EXPECT_EQ(q->recordCount(), 4);
    ASSERT_TRUE(q->locate("id", 1));
    EXPECT_EQ(q->fieldByName("obs").asString(), "a");
    EXPECT_FALSE(q->locate("id", 7));
    EXPECT_TRUE(q->locate("id", 4));
}

// Two edits are pending, a valid one on row 1 and a refused one on row 2, so the failure comes
// after a statement has already succeeded.
TEST_F(DatasetTest, FailedApplyKeepsTheCacheAndRollsBack)
{
    auto q = itemQuery();
    q->open();
    q->edit();
    q->fieldByName("obs").setValue("ok");
    q->post();
    q->next();
    q->edit();
    q->fieldByName("valor_ph").setValue(20);   // violates the check constraint
    q->post();

    // One transaction spans both updates, so rollback() also undoes the one that succeeded; the
    // cached edits are untouched by it.
    conn.startTransaction();
    EXPECT_TRUE(conn.inTransaction());
    try {
        q->applyUpdates();
        FAIL() << "apply should fail";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.message().contains("check", Qt::CaseInsensitive)) << e.what();
        EXPECT_EQ(e.sqlState(), "23514");
    }
    conn.rollback();
    EXPECT_FALSE(conn.inTransaction());
    EXPECT_TRUE(q->updatesPending());
    EXPECT_EQ(tdb.scalar("select obs from item where id = 1"), "a");   // the first change was rolled back too
}

// An update that matches no row is no error to PostgreSQL, so the exception has to come from
// looking at the affected row count.
TEST_F(DatasetTest, LostUpdateIsReported)
{
    auto q = itemQuery();
    q->open();
    q->edit();
    q->fieldByName("obs").setValue("x");
    q->post();
    tdb.exec("delete from item where id = 1");   // another station removed the row
    EXPECT_THROW(q->applyUpdates(), DbError);
}

TEST_F(DatasetTest, EventsCanRefuseAPost)
{
    auto q = itemQuery();
    QStringList seen;
    q->onNewRecord = [&](Dataset& ds) { seen << "new"; ds.fieldByName("banda").setValue(2); };
    q->afterInsert = [&](Dataset&) { seen << "afterInsert"; };
    q->beforePost = [&](Dataset& ds) {
        seen << "beforePost";
        if (ds.fieldByName("valor_ph").asFloat() > 14) throw Abort();
    };
    q->afterPost = [&](Dataset&) { seen << "afterPost"; };
    q->open();
    q->append();
    q->fieldByName("id").setValue(8);
    q->fieldByName("valor_ph").setValue(15);
    EXPECT_THROW(q->post(), Abort);
    EXPECT_EQ(q->state(), DatasetState::Insert);          // the row stays in edit
    EXPECT_EQ(q->fieldByName("banda").asInteger(), 2);
    q->fieldByName("valor_ph").setValue(6);
    q->post();
    EXPECT_EQ(q->state(), DatasetState::Browse);
    // append() gives the first two entries; the refused post adds a beforePost and no afterPost;
    // the second post adds both.
    EXPECT_EQ(seen, (QStringList{"new", "afterInsert", "beforePost", "beforePost", "afterPost"}));
    EXPECT_EQ(q->updateStatus(), UpdateKind::Inserted);

    // Cancel of an insert removes the row; of an edit restores it.
    q->append();
    q->cancel();
    // Four seeded rows plus the posted row 8; the cancelled append leaves none.
    EXPECT_EQ(q->recordCount(), 5);
    q->first();
    q->edit();
    q->fieldByName("obs").setValue("zzz");
    q->cancel();
    EXPECT_EQ(q->fieldByName("obs").asString(), "a");
    EXPECT_THROW(q->fieldByName("obs").setValue("no edit"), DbError);
}

TEST_F(DatasetTest, LocateAndBookmarks)
{
    auto q = itemQuery();
    q->open();
    // Without PartialKey the whole value must match, so "boi" finds Boi and passes over boiada.
    EXPECT_TRUE(q->locate("obs", "boi", Dataset::CaseInsensitive));
    EXPECT_EQ(q->fieldByName("id").asInteger(), 3);
    EXPECT_TRUE(q->locate("obs", "boia", Dataset::CaseInsensitive | Dataset::PartialKey));
    EXPECT_EQ(q->fieldByName("id").asInteger(), 4);
    EXPECT_FALSE(q->locate("obs", "boi"));                     // case matters by default
    EXPECT_TRUE(q->locate("banda;valor_ph", {2, "5.9"}));     // several fields, number given as text
    EXPECT_EQ(q->fieldByName("id").asInteger(), 4);
    EXPECT_TRUE(q->locate("valor_ph", QVariant()));           // null matches null
    EXPECT_EQ(q->fieldByName("id").asInteger(), 2);

    const auto mark = q->bookmark();
    q->last();
    EXPECT_TRUE(q->eof());
    q->gotoBookmark(mark);
    EXPECT_EQ(q->fieldByName("id").asInteger(), 2);
    q->deleteRecord();
    EXPECT_FALSE(q->bookmarkValid(mark));
    EXPECT_THROW(q->gotoBookmark(mark), DbError);
    q->close();
    q->open();
    // The delete was never applied, so the table still holds row 2, yet its old mark stays
    // refused.
    EXPECT_FALSE(q->bookmarkValid(mark));   // a new opening has new bookmarks
}

// With the cache off, post() runs modifySql at once, so a database error surfaces there and not in
// a later applyUpdates().
TEST_F(DatasetTest, DirectPostWritesAtOnceWithoutCache)
{
    auto q = itemQuery();
    q->setCachedUpdates(false);
    q->open();
    q->edit();
    q->fieldByName("obs").setValue("direto");
    q->post();
    EXPECT_EQ(tdb.scalar("select obs from item where id = 1"), "direto");
    EXPECT_FALSE(q->updatesPending());
    q->edit();
    q->fieldByName("valor_ph").setValue(99);
    EXPECT_THROW(q->post(), DbError);
    EXPECT_EQ(q->state(), DatasetState::Edit);   // the user's value is kept for correction
}

TEST_F(DatasetTest, MemoryTableStartsEmptyOnEveryOpen)
{
    MemoryTable t({{"conector", FieldType::String, 2}, {"campo", FieldType::String, 30}});
    t.open();
    t.append();
    t.fieldByName("campo").setValue(padRight("VALOR_PH", 30));
    t.post();
    EXPECT_EQ(t.recordCount(), 1);
    // The name has 8 characters and was padded to 30; reading 30 back shows that the padding is
    // kept.
    EXPECT_EQ(t.fieldByName("campo").asString().size(), 30);
    t.close();
    t.open();
    EXPECT_TRUE(t.isEmpty());
}

TEST_F(DatasetTest, TransactionsCommitAndRollBack)
{
    Query q(&conn);
    q.setSql("update item set obs = :o where id = 1");
    q.setParam("o", "rolled");
    conn.startTransaction();
    q.execSql();
    EXPECT_EQ(q.rowsAffected(), 1);
    // Transactions do not nest. The refused second start leaves the first open, so the rollback
    // below still undoes its update.
    EXPECT_THROW(conn.startTransaction(), DbError);
    conn.rollback();
    EXPECT_EQ(tdb.scalar("select obs from item where id = 1"), "a");
    conn.startTransaction();
    q.setParam("o", "kept");
    q.execSql();
    conn.commit();
    EXPECT_EQ(tdb.scalar("select obs from item where id = 1"), "kept");
}

// Two connections share one handle here; the query through conn proves that closing the other did
// not end the session.
TEST_F(DatasetTest, AdoptedHandleIsNeverClosed)
{
    Connection other;
    other.adoptHandle(handle);
    other.close();
    EXPECT_EQ(PQstatus(handle), CONNECTION_OK);
    Query q(&conn);
    q.setSql("select 1 as um");
    q.open();
    EXPECT_EQ(q.fieldByName("UM").asInteger(), 1);
}

// The connection is not opened explicitly: q.open() brings it up, and afterConnect fires once. The
// quote in the password must survive the way into the connection string.
TEST_F(DatasetTest, OwnConnectionLogsInWithParametersAndRunsAfterConnect)
{
    tdb.createLoginRole("DS_TESTER", "s3cr3t'pw");
    tdb.exec("grant select on item to \"DS_TESTER\"");
    Connection own;
    int afterConnects = 0;
    own.afterConnect = [&](Connection&) { ++afterConnects; };
    own.setParams({"SERVER NAME=" + tdb.conninfo(), "USER NAME=DS_TESTER", "PASSWORD=s3cr3t'pw"});
    Query q(&own);
    q.setSql("select user as usuario, count(*) n from item");
    q.open();
    EXPECT_EQ(q.fieldByName("usuario").asString(), "DS_TESTER");
    EXPECT_EQ(afterConnects, 1);
    EXPECT_FALSE(own.conninfoWithoutSecrets().contains("s3cr3t"));

    Connection wrong;
    wrong.setParams({"SERVER NAME=" + tdb.conninfo(), "USER NAME=DS_TESTER", "PASSWORD=nope"});
    EXPECT_THROW(wrong.open(), DbError);
    EXPECT_FALSE(wrong.connected());
}

} // namespace

namespace {

// Dates that repeat from row to row, and those that do not, read back as stored.
TEST_F(DatasetTest, RepeatedAndChangingDatesReadBackAsStored)
{
    tdb.exec("update item set data = case id when 1 then timestamp '2026-12-01 10:00:00'"
             " when 2 then timestamp '2026-12-01 10:00:00' when 3 then timestamp '2026-12-02 00:00:00' end");
    tdb.exec("insert into item values (5, 1, 5.5, 'x', '2026-12-01 10:00:00'), (6, 2, 5.5, 'y', '2026-12-01 10:00:00')");
    auto q = itemQuery();
    q->open();
    const QDateTime dez(QDate(2026, 12, 1), QTime(10, 0)), dois(QDate(2026, 12, 2), QTime(0, 0));
    // Equal dates stand next to each other and again after a different date and a null, so a value
    // wrongly carried over from an earlier row would show.
    const QList<QVariant> esperado{dez, dez, dois, QVariant(), dez, dez};
    QList<QVariant> lido;
    for (q->first(); !q->eof(); q->next()) lido << q->fieldByName("data").value();
    EXPECT_EQ(lido, esperado);
    // Read in another order (the grid paints from the bottom), still the same.
    for (int row = q->recordCount() - 1; row >= 0; --row)
        EXPECT_EQ(q->value(row, q->fieldIndex("data")), esperado[row]) << row;
    // A value set on one row does not leak into the rows that share its text.
    q->moveTo(0);
    q->edit();
    q->fieldByName("data").setValue(dois);
    q->post();
    EXPECT_EQ(q->value(1, q->fieldIndex("data")), QVariant(dez));
}

} // namespace
