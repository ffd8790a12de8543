#pragma once
#include "platform/db/Connection.h"
#include <exception>

namespace db {

// After a failed write: rolls back the transaction still open. A rollback that fails too (the
// session is gone with whatever it held open) is not reported: the first error is the one.
inline void desfazTransacao(Connection& conexao) noexcept
{
    try {
        if (conexao.inTransaction()) conexao.rollback();
    } catch (const std::exception&) {
    }
}

} // namespace db
