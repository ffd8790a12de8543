/*
 * Runs a table of SQL texts through parseNamedParameters and compares the rewritten text and the
 * names found. Parameters become $1, $2 and so on in order of first use, while strings, quoted
 * identifiers, comments, dollar-quoted bodies and :: casts stay untouched.
 */
#include "platform/db/SqlText.h"
#include <gtest/gtest.h>

using db::parseNamedParameters;

struct ParamCase {
    const char* sql;
    const char* text;
    // Upper-case names in placeholder order: the entry at index 0 belongs to $1. A repeated name
    // appears once, so the list can be shorter than the number of uses.
    QStringList names;
};

class NamedParameters : public ::testing::TestWithParam<ParamCase> {};

TEST_P(NamedParameters, RewritesToPositional)
{
    const auto& c = GetParam();
    const auto parsed = parseNamedParameters(QString::fromUtf8(c.sql));
    EXPECT_EQ(parsed.text.toStdString(), std::string(c.text));
    EXPECT_EQ(parsed.names, c.names);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NamedParameters,
    ::testing::Values(
        ParamCase{"select * from t where a = :a and b = :B", "select * from t where a = $1 and b = $2", {"A", "B"}},
        // A name used twice, in any case, is one parameter.
        ParamCase{"where x = :Empresa or y = :EMPRESA", "where x = $1 or y = $1", {"EMPRESA"}},
        ParamCase{"select 1::numeric, :v::text", "select 1::numeric, $1::text", {"V"}},
        ParamCase{"select ':no', \"col:x\" from t where c = :yes", "select ':no', \"col:x\" from t where c = $1", {"YES"}},
        ParamCase{"select 'it''s :no' from t -- :no\nwhere a = :a", "select 'it''s :no' from t -- :no\nwhere a = $1", {"A"}},
        ParamCase{"/* :no */ select :1, :2", "/* :no */ select $1, $2", {"1", "2"}},
        ParamCase{"do $$ begin x := :no; end $$", "do $$ begin x := :no; end $$", {}},
        ParamCase{"update t set a = :a where a = :OLD_a", "update t set a = $1 where a = $2", {"A", "OLD_A"}}));
