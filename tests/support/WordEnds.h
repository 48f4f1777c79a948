#pragma once
// Where the words of a recording end, as the endpointer finds them in the
// file itself: the live listening tests measure each byte's latency from
// these ends.

#include <string>
#include <vector>

namespace test_support {

// In ms from the recording's start; empty when the file cannot be decoded.
std::vector<double> WordEndsMs(const std::string& wav);

} // namespace test_support
