#pragma once
// The 256 colours of the spectrogram and of the month's colorgram, from near black through dark
// blue, purple, red, orange and yellow to near white. Index 0 is the weakest level, 255 the
// strongest.

#include <QRgb>
#include <array>

extern const std::array<QRgb, 256> ColorPalette;
