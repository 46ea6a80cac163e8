#pragma once
// Memory for decoded pictures, kept for the next pictures while a message
// document is open. A newsletter's pictures are decoded one after the other
// into buffers of a quarter of a megabyte and more; given back to the system
// when the previous message's pictures go, every one of them would be paged
// in afresh, and on a virtual machine paging in costs more than decoding.
// What is kept is bounded, and all of it goes back when the last document
// closes, so a tray program with no viewer open keeps none of it.

#include <QImage>
#include <cstddef>

// A picture of 32-bit pixels (RGB32, ARGB32, ...), its pixels not yet set;
// null when the sides are not positive, when it is larger than Qt's readers
// may allocate (QImageReader::allocationLimit) or memory is short. Any
// thread.
QImage PooledPicture(int width, int height, QImage::Format format);

// While one lives, memory of pictures let go is kept for later ones. Any
// thread.
class TPictureMemoryHold {
public:
    TPictureMemoryHold();
    ~TPictureMemoryHold();
    TPictureMemoryHold(const TPictureMemoryHold&) = delete;
    TPictureMemoryHold& operator=(const TPictureMemoryHold&) = delete;
};

// The most memory kept, and what is kept now.
inline constexpr std::size_t PictureMemoryKeptAtMost = std::size_t(16) << 20;
std::size_t PictureMemoryKept();
