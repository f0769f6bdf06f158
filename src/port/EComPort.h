#pragma once

#include <QString>

#include <stdexcept>

// A failure of the serial port. The message is for the operator, in Russian,
// and is carried as UTF-8 in what().
class EComPort : public std::runtime_error
{
public:
    explicit EComPort(const QString &message) : std::runtime_error(message.toStdString()) {}

    [[nodiscard]] QString message() const { return QString::fromUtf8(what()); }
};
