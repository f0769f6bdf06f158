// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "SentReading.h"

#include <QByteArray>

// A reading as one JSON object, flat, for a UDP datagram; PlotJuggler's UDP
// server with its JSON parser plots each number under its key:
//
//   {"timestamp":1734301235.593123,"X":-228,"Y":162,"Z":-286,"Vert":116,
//    "Centr":119,"Far":144,"channel":1,"received":135,"seconds":1.345733}
//
//   timestamp         UTC, seconds since 1970, to the microsecond
//   X ... Far         what the read-outs show; a read-out with no packet yet is left out
//   channel, received the packet's channel (1 to 6) and value byte
//   seconds           since sending started, from the steady clock
//
// Numbers are plain decimals with '.', whatever the locale; the keys never change
// with the language. No line end: a datagram is one object.
namespace JsonDatagram {

// Appends the object to out.
void append(QByteArray &out, const SentReading &reading);

} // namespace JsonDatagram
