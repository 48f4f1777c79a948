#pragma once
// How loud a piece of the capture's sound is, for a level meter.
#include <QByteArrayView>

namespace capture {

// The loudest sample magnitude (0 to 32768) of 16-bit mono little-endian
// samples; a trailing half sample is left out; 0 for no sample.
int PeakMagnitude(QByteArrayView samples);

} // namespace capture
