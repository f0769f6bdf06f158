// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "SentReading.h"

#include <QByteArray>
#include <QtGlobal>

// OSC 1.0 (opensoundcontrol.org, "The Open Sound Control 1.0 Specification"):
// the few parts the tool sends, written straight into a byte array. Every
// number is big-endian; strings end with a NUL and are padded with NULs to a
// multiple of 4 bytes.
//
// A bundle is "#bundle", its time tag (NTP's form: seconds since 1900 in the
// upper 32 bits, the fraction of a second in the lower), then its elements,
// each a 32-bit size and a message. A message is its address, its type tags
// (",if" for an int32 and a float32) and its arguments.
//
// A reading is one bundle whose time tag is the packet's UTC time:
//   /attitude/X ... /attitude/Far  ,f  what each read-out shows (one with no packet yet left out)
//   /attitude/packet               ,ii the packet's channel (1 to 6) and value byte
//   /attitude/seconds              ,d  since sending started, from the steady clock
// ('d', a 64-bit float, is one of OSC 1.0's optional types: a float32 would lose
// the milliseconds after a few hours).
class OscBundle
{
public:
    // Starts a bundle with its time tag, from UTC microseconds since 1970.
    explicit OscBundle(QByteArray &out, qint64 utcMicroseconds);

    // One message with one float32.
    void addFloat(const char *address, float value);
    // One message with two int32.
    void addIntegers(const char *address, qint32 first, qint32 second);
    // One message with one float64.
    void addDouble(const char *address, double value);

    // The NTP time tag of UTC microseconds since 1970.
    [[nodiscard]] static quint64 timeTag(qint64 utcMicroseconds);
    // Appends the bundle of a reading to out.
    static void appendReading(QByteArray &out, const SentReading &reading);

private:
    // Starts an element: its size is written by finishElement.
    void startElement(const char *address, const char *typeTags);
    void finishElement();

    QByteArray &m_out;
    qsizetype m_elementStart = 0;
};
