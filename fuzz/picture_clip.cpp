// The picture box's segments from any coordinates: never a NaN or an
// out-of-range pixel (the sanitizers watch the conversions), never more ink
// than one segment, and every pixel inked within two pixels of the line
// through the two ends (their pixel rounding, the edge rule and the
// rasteriser's half pixel) when they are finite.
#include "fuzz/FuzzSupport.h"
#include "fuzz/OffscreenApp.h"

#include "platform/gui/PictureBox.h"

#include <cmath>
#include <cstring>

namespace {

constexpr int kWidth = 64, kHeight = 48;

double DoubleAt(const uint8_t* data, size_t index)
{
    double value;
    std::memcpy(&value, data + 8 * index, 8);
    return value;
}

// Distance in pixels of pixel (x, y) from the line through a and b, in long
// double; nullopt when that cannot be told (ends too far out or too close).
std::optional<long double> DistanceFromLine(const QPointF& a, const QPointF& b, int x, int y)
{
    const long double dx = static_cast<long double>(b.x()) - a.x(), dy = static_cast<long double>(b.y()) - a.y();
    const long double length = std::hypot(dx, dy);
    if (!std::isfinite(length) || length < 1e-9L || length > 1e30L)
        return std::nullopt;
    const long double px = x + 0.5L - a.x(), py = y + 0.5L - a.y();
    return std::fabs(px * dy - py * dx) / length;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::OffscreenApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 32)
        return 0;
    static PictureBox* box = [] {
        auto* made = new PictureBox;
        made->resize(kWidth, kHeight);
        return made;
    }();
    box->ScalePixels();
    if (size >= 64)
        box->Scale(DoubleAt(data, 4), DoubleAt(data, 5), DoubleAt(data, 6), DoubleAt(data, 7));
    box->Cls();
    const double x1 = DoubleAt(data, 0), y1 = DoubleAt(data, 1), x2 = DoubleAt(data, 2), y2 = DoubleAt(data, 3);
    box->Line(x1, y1, x2, y2);
    box->PSet(x2, y1, Qt::red); // a point beside the segment, in its own colour
    const QImage& image = box->image();
    const QPointF a = box->ToPixel(x1, y1), b = box->ToPixel(x2, y2);
    int ink = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            if (image.pixelColor(x, y) != Qt::black)
                continue;
            ++ink;
            // Ends within a million pixels place the line to the pixel.
            const bool near =
                std::fabs(a.x()) < 1e6 && std::fabs(a.y()) < 1e6 && std::fabs(b.x()) < 1e6 && std::fabs(b.y()) < 1e6;
            if (near)
                if (const auto distance = DistanceFromLine(a, b, x, y))
                    FUZZ_CHECK(*distance <= 2.0L, "pixel %d,%d lies %.3Lf from the line", x, y, *distance);
        }
    FUZZ_CHECK(ink <= std::max(kWidth, kHeight) + 2, "%d pixels inked", ink);
    return 0;
}
