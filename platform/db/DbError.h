#pragma once
#include <QString>
#include <stdexcept>

namespace db {

// A failure reported by the server or by the data layer. what() carries the
// server's own wording so the error dialog can translate it.
class DbError : public std::runtime_error {
public:
    explicit DbError(const QString& message, QString sqlState = {})
        : std::runtime_error(message.toStdString()), m_message(message), m_sqlState(std::move(sqlState)) {}
    const QString& message() const { return m_message; }
    const QString& sqlState() const { return m_sqlState; }

private:
    QString m_message;
    QString m_sqlState;
};

// Silent abort of an operation (a refused post, a cancelled command): callers
// stop what they were doing and nobody shows a message.
class Abort : public std::exception {
public:
    const char* what() const noexcept override { return "Operation aborted"; }
};

} // namespace db
