#include "TBComPort.h"

TBComPort::TBComPort(QObject *parent) : QObject(parent) {}

TBComPort::~TBComPort() = default;
