#pragma once
// A quick reader of the PNG pictures most messages and web pages carry:
// 8-bit RGB or RGBA, not interlaced, whose zlib stream libdeflate inflates far
// faster than Qt's reader (libpng over zlib) does.
//
// It gives exactly the QImage that QImageReader gives for the same bytes
// (format, pixels, dots per meter, colour space, offset, texts), or nothing at
// all: anything it does not know to give the same answer for is left to
// QImageReader, whatever its fault or rarity. The one known exception is a
// zlib stream no encoder writes: a dynamic block declaring more
// literal/length or distance codes than exist (287-288, 31-32) without using
// them, which libdeflate inflates and zlib refuses; such a file shows here
// and not in Qt.

#include <QImage>
#include <optional>
#include <string_view>

// std::nullopt: declined, read the bytes with QImageReader. Any thread.
std::optional<QImage> FastDecodePng(std::string_view content);
