#pragma once
// For tests and measurements only: a capture device opened as "open new"
// would open it, holding a sound as if it had just been recorded and stopped,
// without any sound input.
#include <QByteArray>

// Closes any device first. False without a QCoreApplication.
bool CaptureLayer_OpenWithRecordedSound(const QByteArray& sound);
